#include "app/uGovernador.h"

#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

constexpr int MaiorLimite = 100000;
constexpr int MaisDiasDeAquecimento = 60;
constexpr qint64 UmaHoraSegundos = 60 * 60;

QString Hora(const QTime &t)
{
    return t.toString(t.second() != 0 ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
}

bool LeHora(const QString &texto, const QString &nome, QTime *hora, QString *erro)
{
    const QString t = texto.trimmed();
    if (t.isEmpty()) {
        *hora = QTime();
        return true;
    }
    for (const QString &formato : {QStringLiteral("H:mm"), QStringLiteral("H:mm:ss")}) {
        const QTime lida = QTime::fromString(t, formato);
        if (lida.isValid()) {
            *hora = lida;
            return true;
        }
    }
    *erro = QStringLiteral("Horário de silêncio inválido (%1 \"%2\"): use horas e minutos, como 21:00.")
                .arg(nome, t);
    return false;
}

} // namespace

QString TextoAquecimento(const QList<int> &dias)
{
    QStringList partes;
    for (int d : dias)
        partes << QString::number(d);
    return partes.join(QStringLiteral(", "));
}

bool LeAquecimento(const QString &texto, QList<int> *dias, QString *erro)
{
    dias->clear();
    static const QRegularExpression separador(QStringLiteral("[,;\\s]+"));
    const QStringList partes = texto.trimmed().split(separador, Qt::SkipEmptyParts);
    for (int i = 0; i < partes.size(); ++i) {
        bool ok = false;
        const int valor = partes.at(i).toInt(&ok);
        if (!ok || valor < 1 || valor > MaiorLimite) {
            *erro = QStringLiteral("Aquecimento inválido: \"%1\" (dia %2) não é um limite de 1 a %3. Escreva "
                                   "o limite de cada dia separado por vírgulas, como 20, 40, 80.")
                        .arg(partes.at(i))
                        .arg(i + 1)
                        .arg(MaiorLimite);
            dias->clear();
            return false;
        }
        dias->append(valor);
    }
    if (dias->size() > MaisDiasDeAquecimento) {
        *erro = QStringLiteral("Aquecimento inválido: %1 dias; use no máximo %2.")
                    .arg(dias->size())
                    .arg(MaisDiasDeAquecimento);
        dias->clear();
        return false;
    }
    return true;
}

bool MesmoGovernador(const TTextoGovernador &a, const TTextoGovernador &b)
{
    return a.Ligado == b.Ligado && a.LimiteDiario == b.LimiteDiario && a.LimiteHora == b.LimiteHora &&
           a.Aquecimento.trimmed() == b.Aquecimento.trimmed() && a.VariacaoSegundos == b.VariacaoSegundos &&
           a.SilencioInicio.trimmed() == b.SilencioInicio.trimmed() &&
           a.SilencioFim.trimmed() == b.SilencioFim.trimmed() && a.RecusasSeguidas == b.RecusasSeguidas;
}

TTextoGovernador TextoDoGovernador(const TConfigGovernador &config)
{
    TTextoGovernador t;
    t.Ligado = config.Ligado;
    t.LimiteDiario = config.LimiteDiario;
    t.LimiteHora = config.LimiteHora;
    t.Aquecimento = TextoAquecimento(config.Aquecimento);
    t.VariacaoSegundos = config.VariacaoSegundos;
    t.SilencioInicio = config.SilencioInicio.isValid() ? Hora(config.SilencioInicio) : QString();
    t.SilencioFim = config.SilencioFim.isValid() ? Hora(config.SilencioFim) : QString();
    t.RecusasSeguidas = config.RecusasSeguidas;
    return t;
}

bool LeTextoGovernador(const TTextoGovernador &texto, TConfigGovernador *config, QString *erro)
{
    TConfigGovernador c;
    c.Ligado = texto.Ligado;
    c.LimiteDiario = texto.LimiteDiario;
    c.LimiteHora = texto.LimiteHora;
    c.VariacaoSegundos = texto.VariacaoSegundos;
    c.RecusasSeguidas = texto.RecusasSeguidas;
    if (!LeAquecimento(texto.Aquecimento, &c.Aquecimento, erro) ||
        !LeHora(texto.SilencioInicio, QStringLiteral("início"), &c.SilencioInicio, erro) ||
        !LeHora(texto.SilencioFim, QStringLiteral("fim"), &c.SilencioFim, erro))
        return false;
    *config = c;
    return true;
}

bool ValidaGovernador(const TConfigGovernador &c, const TRitmoDisparo &ritmo, QString *erro)
{
    if (!c.Ligado)
        return true;
    auto limite = [&](int valor, const QString &nome) {
        if (valor >= 1 && valor <= MaiorLimite)
            return true;
        *erro = QStringLiteral("%1 inválido (%2) com a proteção do número ligada: use de 1 a %3.")
                    .arg(nome)
                    .arg(valor)
                    .arg(MaiorLimite);
        return false;
    };
    if (!limite(c.LimiteDiario, QStringLiteral("Limite por dia")) ||
        !limite(c.LimiteHora, QStringLiteral("Limite por hora")) ||
        !limite(c.RecusasSeguidas, QStringLiteral("Número de recusas seguidas para pausar")))
        return false;
    for (int i = 0; i < c.Aquecimento.size(); ++i) {
        const int dia = c.Aquecimento.at(i);
        if (dia < 1 || dia > c.LimiteDiario) {
            *erro = QStringLiteral("Aquecimento inválido: o limite do dia %1 (%2) deve ficar entre 1 e o "
                                   "limite por dia (%3).")
                        .arg(i + 1)
                        .arg(dia)
                        .arg(c.LimiteDiario);
            return false;
        }
    }
    if (c.VariacaoSegundos < 0 || c.VariacaoSegundos > ritmo.TempoSegundos) {
        *erro = QStringLiteral("Variação do intervalo inválida (± %1 s): ela não pode passar do intervalo "
                               "entre mensagens (%2 s), e não pode ser negativa.")
                    .arg(c.VariacaoSegundos)
                    .arg(ritmo.TempoSegundos);
        return false;
    }
    if (c.SilencioInicio.isValid() != c.SilencioFim.isValid()) {
        *erro = QStringLiteral("Horário de silêncio incompleto: informe o início e o fim, ou deixe os dois "
                               "vazios.");
        return false;
    }
    if (c.SilencioInicio.isValid() && c.SilencioInicio == c.SilencioFim) {
        *erro = QStringLiteral("Horário de silêncio vazio: o início e o fim são iguais (%1). Um silêncio que "
                               "passa da meia-noite vai, por exemplo, das 21:00 às 08:00.")
                    .arg(Hora(c.SilencioInicio));
        return false;
    }
    return true;
}

TConfigGovernador GovernadorRecomendado(const TRitmoDisparo &ritmo)
{
    TConfigGovernador c;
    c.LimiteDiario = 200;
    c.LimiteHora = 30;
    c.Aquecimento = {10, 20, 40, 80, 150};
    c.VariacaoSegundos = int(qBound<qint64>(qint64(0), ritmo.TempoSegundos / 2, qint64(20)));
    c.SilencioInicio = QTime(21, 0);
    c.SilencioFim = QTime(8, 0);
    c.RecusasSeguidas = 3;
    return c;
}

bool EmSilencio(const TConfigGovernador &c, const QTime &hora)
{
    if (!c.SilencioInicio.isValid() || !c.SilencioFim.isValid() || c.SilencioInicio == c.SilencioFim)
        return false;
    if (c.SilencioInicio < c.SilencioFim)
        return hora >= c.SilencioInicio && hora < c.SilencioFim;
    return hora >= c.SilencioInicio || hora < c.SilencioFim; // across midnight
}

QDateTime FimDoSilencio(const TConfigGovernador &c, const QDateTime &quando)
{
    if (!EmSilencio(c, quando.time()))
        return quando;
    // Past the start on the evening side of a window that crosses midnight: it ends tomorrow.
    const bool amanha = c.SilencioInicio > c.SilencioFim && quando.time() >= c.SilencioInicio;
    return QDateTime(quando.date().addDays(amanha ? 1 : 0), c.SilencioFim);
}

QString TextoMotivo(TMotivoEspera motivo)
{
    switch (motivo) {
    case TMotivoEspera::Nenhum:
        return QStringLiteral("liberado");
    case TMotivoEspera::Ritmo:
        return QStringLiteral("intervalo entre mensagens");
    case TMotivoEspera::Quebra:
        return QStringLiteral("pausa entre lotes");
    case TMotivoEspera::LimiteDiario:
        return QStringLiteral("limite diário");
    case TMotivoEspera::LimiteHora:
        return QStringLiteral("limite por hora");
    case TMotivoEspera::Aquecimento:
        return QStringLiteral("aquecimento do número");
    case TMotivoEspera::Silencio:
        return QStringLiteral("horário de silêncio");
    case TMotivoEspera::Pausado:
        return QStringLiteral("pausado por sinal de restrição");
    }
    return QString();
}

// ---------------------------------------------------------------------------------------------

TGovernador::TGovernador(const TConfigGovernador &config, TRelogio relogio, TSorteio sorteio)
    : FConfig(config), FRelogio(std::move(relogio)), FSorteio(std::move(sorteio))
{
    if (!FRelogio)
        FRelogio = [] { return QDateTime::currentDateTime(); };
    if (!FSorteio)
        FSorteio = [](qint64 minimo, qint64 maximo) {
            return minimo + qint64(QRandomGenerator::global()->bounded(quint64(maximo - minimo) + 1));
        };
}

int TGovernador::LimiteDoDia(const QDate &primeiroDia, const QDate &dia) const
{
    const QDate primeiro = primeiroDia.isValid() ? primeiroDia : FRelogio().date();
    const qint64 n = primeiro.daysTo(dia); // 0: day 1
    if (n >= 0 && n < FConfig.Aquecimento.size())
        return qMin(FConfig.Aquecimento.at(int(n)), FConfig.LimiteDiario);
    return FConfig.LimiteDiario;
}

TDecisaoGovernador TGovernador::Decide(const TContagemEnvios &contagem) const
{
    TDecisaoGovernador d;
    const QDateTime agora = FRelogio();
    d.LimiteHoje = LimiteDoDia(contagem.PrimeiroDia, agora.date());
    if (FPausado) {
        d.Motivo = TMotivoEspera::Pausado;
        d.Texto = QStringLiteral("envios pausados automaticamente: %1 Inicie o disparo novamente para "
                                 "retomar.")
                      .arg(FMotivoPausa);
        return d;
    }
    QDateTime t = agora;
    if (FProximoRitmo.isValid() && FProximoRitmo > t) {
        t = FProximoRitmo;
        d.Motivo = FMotivoRitmo;
    }
    QString detalhe;
    // Each rule may move the time on, and a later time may meet another rule (the cap ends at
    // midnight, inside the quiet hours): applied again until none moves it.
    for (int volta = 0; volta < 8; ++volta) {
        bool mudou = false;
        if (t.date() == agora.date() && contagem.Hoje >= d.LimiteHoje) {
            t = QDateTime(t.date().addDays(1), QTime(0, 0));
            const bool aquecendo = d.LimiteHoje < FConfig.LimiteDiario;
            d.Motivo = aquecendo ? TMotivoEspera::Aquecimento : TMotivoEspera::LimiteDiario;
            const QDate primeiro = contagem.PrimeiroDia.isValid() ? contagem.PrimeiroDia : agora.date();
            detalhe =
                aquecendo
                    ? QStringLiteral("aquecimento do número, dia %1: %2 de %3 hoje")
                          .arg(primeiro.daysTo(agora.date()) + 1)
                          .arg(contagem.Hoje)
                          .arg(d.LimiteHoje)
                    : QStringLiteral("limite diário: %1 de %2 hoje").arg(contagem.Hoje).arg(d.LimiteHoje);
            mudou = true;
        }
        QList<QDateTime> naJanela;
        for (const QDateTime &e : contagem.UltimaHora)
            if (e > t.addSecs(-UmaHoraSegundos))
                naJanela << e;
        if (naJanela.size() >= FConfig.LimiteHora && FConfig.LimiteHora > 0) {
            const QDateTime livre =
                naJanela.at(naJanela.size() - FConfig.LimiteHora).addSecs(UmaHoraSegundos);
            if (livre > t) {
                t = livre;
                d.Motivo = TMotivoEspera::LimiteHora;
                detalhe = QStringLiteral("limite por hora: %1 de %2 nos últimos 60 minutos")
                              .arg(naJanela.size())
                              .arg(FConfig.LimiteHora);
                mudou = true;
            }
        }
        if (EmSilencio(FConfig, t.time())) {
            t = FimDoSilencio(FConfig, t);
            d.Motivo = TMotivoEspera::Silencio;
            detalhe = QStringLiteral("horário de silêncio das %1 às %2")
                          .arg(Hora(FConfig.SilencioInicio), Hora(FConfig.SilencioFim));
            mudou = true;
        }
        if (!mudou)
            break;
    }
    d.Quando = t;
    if (d.Motivo == TMotivoEspera::Ritmo || d.Motivo == TMotivoEspera::Quebra)
        detalhe = TextoMotivo(d.Motivo);
    const QString quando =
        t.date() == agora.date()
            ? QStringLiteral("às ") + t.toString(QStringLiteral("HH:mm:ss"))
            : QStringLiteral("em ") + t.toString(QStringLiteral("dd/MM/yyyy 'às' HH:mm:ss"));
    d.Texto = d.Motivo == TMotivoEspera::Nenhum
                  ? QStringLiteral("próximo envio agora")
                  : QStringLiteral("próximo envio %1 (%2)").arg(quando, detalhe);
    return d;
}

void TGovernador::ContatoProcessado(const TRitmoDisparo &ritmo)
{
    ++FLote;
    const qint64 base = ritmo.TempoSegundos * 1000;
    const qint64 variacao = qMin<qint64>(FConfig.VariacaoSegundos, ritmo.TempoSegundos) * 1000;
    // Drawn in milliseconds: two sends are never a whole number of seconds apart by rule.
    qint64 espera = qMax<qint64>(0, base + (variacao > 0 ? FSorteio(-variacao, variacao) : 0));
    FMotivoRitmo = TMotivoEspera::Ritmo;
    if (ritmo.Quebra > 0 && FLote >= ritmo.Quebra) {
        FLote = 0;
        if (ritmo.TempoQuebraMinutos > 0) {
            espera += ritmo.TempoQuebraMinutos * 60000;
            FMotivoRitmo = TMotivoEspera::Quebra;
        }
    }
    FUltimaEspera = espera;
    FProximoRitmo = FRelogio().addMSecs(espera);
}

void TGovernador::UltimoEnvio(const QDateTime &quando, const TRitmoDisparo &ritmo)
{
    const QDateTime depois = quando.addSecs(ritmo.TempoSegundos);
    if (!FProximoRitmo.isValid() || depois > FProximoRitmo) {
        FProximoRitmo = depois;
        FMotivoRitmo = TMotivoEspera::Ritmo;
    }
}

bool TGovernador::Registra(TResultadoEnvio resultado, const QString &motivo)
{
    if (FPausado)
        return false;
    switch (resultado) {
    case TResultadoEnvio::Confirmado:
        FRecusas = 0;
        return false;
    case TResultadoEnvio::RecusadoPeloServico:
        if (++FRecusas < FConfig.RecusasSeguidas)
            return false;
        Pausa(QStringLiteral("%1 envio(s) seguido(s) recusado(s) pelo WhatsApp (o último: %2)")
                  .arg(FRecusas)
                  .arg(motivo));
        return true;
    case TResultadoEnvio::SessaoPerdida:
        Pausa(motivo.isEmpty() ? QStringLiteral("a sessão do WhatsApp terminou durante o disparo.") : motivo);
        return true;
    }
    return false;
}

void TGovernador::Pausa(const QString &motivo)
{
    FPausado = true;
    FMotivoPausa = motivo;
}

void TGovernador::Libera()
{
    FPausado = false;
    FMotivoPausa.clear();
    FRecusas = 0;
}
