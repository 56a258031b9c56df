#include "app/uDisparo.h"

#include "app/funcoes.h"
#include "app/uBotDAO.h"
#include "app/uEnviosEmCurso.h"
#include "app/uPainelPrincipal.h"
#include "engine/uZUduvuz.h"
#include "platform/ApplicationState.h"
#include "platform/DialogService.h"
#include "platform/Exceptions.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStringDecoder>

namespace {

const QString Assunto = QStringLiteral("DISPARO WHATSAP");
constexpr qint64 UmDiaSegundos = 24 * 60 * 60;

QString Agora()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

void Executa(TQuery &q, const QString &sql, const QVariantMap &params = {})
{
    q.Close();
    q.SQL = QStringList{sql};
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.ParamByName(it.key()).SetValue(it.value());
    q.ExecSQL();
}

QString MensagemDe(const std::exception &e)
{
    if (const auto *ex = dynamic_cast<const Exception *>(&e))
        return ex->Message();
    return QString::fromUtf8(e.what());
}

} // namespace

QString IdDestinatario(const QString &telefone)
{
    QString digitos = SoNumero(telefone);
    if (digitos.size() >= 3 && digitos.at(2) == QLatin1Char('9'))
        digitos.remove(2, 1);
    return QStringLiteral("55") + digitos + QStringLiteral("@c.us");
}

QString TextoMensagem(const QString &nome, const QString &titulo, const QString &texto,
                      const QString &linkVendedor)
{
    // CR LF: the page host hands a CR LF to the page as a bare line break, a lone LF as a space and
    // a line break.
    QString mensagem = QStringLiteral("*Olá ") + nome + QStringLiteral("!*\r\n") + QLatin1Char('*') + titulo +
                       QStringLiteral("*\r\n\r\n") + QLatin1Char('*') + texto + QStringLiteral("*\r\n\r\n") +
                       linkVendedor;
    static const QRegularExpression br(QStringLiteral("<br>"), QRegularExpression::CaseInsensitiveOption);
    mensagem.remove(br);
    return mensagem;
}

QString FormataRelogio(const QString &texto)
{
    static const QString relogio = QString::fromUcs4(U"\U0001F552");
    QString saida;
    saida.reserve(texto.size() + 8);
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const QChar c = texto.at(i);
        if (c == QLatin1Char('%') && i + 1 < texto.size()) {
            const QChar next = texto.at(i + 1);
            if (next == QLatin1Char('s')) {
                saida += relogio;
                ++i;
                continue;
            }
            if (next == QLatin1Char('%')) {
                saida += QLatin1Char('%');
                ++i;
                continue;
            }
        }
        saida += c;
    }
    return saida;
}

QString ReparaNomeArquivo(const QString &nome)
{
    // Only a name made of single-byte characters, some of them beyond ASCII, can be mis-decoded
    // UTF-8; it is repaired only when its bytes are valid UTF-8, which an accented name typed right
    // practically never is.
    bool naoAscii = false;
    for (const QChar c : nome) {
        if (c.unicode() > 0xFF)
            return nome;
        if (c.unicode() > 0x7F)
            naoAscii = true;
    }
    if (!naoAscii)
        return nome;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decodificado = utf8.decode(nome.toLatin1());
    if (utf8.hasError())
        return nome;
    return decodificado;
}

QString CaminhoImagemSegura(const QString &diretorio, const QString &nomeArquivo, QString *erro)
{
    QString caminho;
    try {
        caminho = CaminhoImagemCampanha(diretorio, nomeArquivo);
    } catch (const Exception &e) {
        *erro = e.Message();
        return QString();
    }
    const QFileInfo pasta(diretorio);
    const QString pastaReal = pasta.canonicalFilePath();
    if (diretorio.trimmed().isEmpty() || pastaReal.isEmpty() || !pasta.isDir()) {
        *erro = QStringLiteral("A pasta das imagens \"%1\" não existe.").arg(diretorio);
        return QString();
    }
    const QFileInfo arquivo(caminho);
    const QString arquivoReal = arquivo.canonicalFilePath();
    if (arquivoReal.isEmpty()) {
        *erro = QStringLiteral("A imagem \"%1\" não foi encontrada.").arg(caminho);
        return QString();
    }
    if (!arquivoReal.startsWith(QDir(pastaReal).path() + QLatin1Char('/')) ||
        !QFileInfo(arquivoReal).isFile()) {
        *erro = QStringLiteral("A imagem \"%1\" não é um arquivo da pasta das imagens.").arg(caminho);
        return QString();
    }
    return caminho;
}

bool LerRitmo(TQuery &qconfiguracao, TRitmoDisparo &ritmo, QString *erro)
{
    auto valor = [&](const char *campo) -> qint64 {
        if (!qconfiguracao.Active() || qconfiguracao.IsEmpty())
            return 0;
        return qconfiguracao.FieldByName(QString::fromLatin1(campo)).AsLargeInt();
    };
    ritmo.TempoSegundos = valor("disparos_tempo");
    ritmo.Quebra = valor("disparos_quebra");
    ritmo.TempoQuebraMinutos = valor("disparos_tempo_quebra");
    return ValidaRitmo(ritmo, erro);
}

bool ValidaRitmo(const TRitmoDisparo &ritmo, QString *erro)
{
    if (ritmo.TempoSegundos < 0 || ritmo.TempoSegundos > UmDiaSegundos) {
        *erro = QStringLiteral("Tempo entre disparos inválido (disparos_tempo = %1 segundos): use de 0 a %2.")
                    .arg(ritmo.TempoSegundos)
                    .arg(UmDiaSegundos);
        return false;
    }
    if (ritmo.TempoQuebraMinutos < 0 || ritmo.TempoQuebraMinutos * 60 > UmDiaSegundos) {
        *erro = QStringLiteral(
                    "Tempo da pausa longa inválido (disparos_tempo_quebra = %1 minutos): use de 0 a %2.")
                    .arg(ritmo.TempoQuebraMinutos)
                    .arg(UmDiaSegundos / 60);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

TDisparo::TDisparo(TPainelPrincipal &Painel, ZUduvuz &Inject, TBotDAO &Dao, TEnviosEmCurso &Envios,
                   const bool &Pausar)
    : FPainel(Painel), FInject(Inject), FDao(Dao), FEnvios(Envios), FPausar(Pausar)
{}

void TDisparo::RecusaDoEngine(const QString &erro)
{
    if (FEmChamada && FRecusa.isEmpty())
        FRecusa = erro;
}

QString TDisparo::LinkVendedor()
{
    TQuery &q = *FDao.qaux2;
    q.Close();
    q.SQL = QStringList{
        QStringLiteral(
            "select v.telefone  from whatsap_disparo d left outer join whatsap_disparo_vendedores dv "
            "on dv.disparo = d.campanha  left outer join whatsap_vendedores v on v.codigo = "
            "dv.vendedor  where d.campanha = ") +
        QString::number(FCampanha) + QStringLiteral(" and coalesce(d.texto_link,\"\") <> \"\" limit 1")};
    q.Open();
    QString link;
    if (!q.IsEmpty()) {
        if (PrefixoLink.isEmpty())
            FPainel.LogAdd(Agora() + QStringLiteral(" - A campanha pede o link do vendedor, mas o prefixo do "
                                                    "link (LINKWHATSAPP no ERP.INI) não está configurado: "
                                                    "as mensagens seguem sem o link."));
        else
            link = PrefixoLink + SoNumero(q.Field(0).AsString());
    }
    q.Close();
    return link;
}

void TDisparo::DisparaMensagens(int campanha)
{
    FCampanha = campanha;
    FDao.disparo_em_curso = campanha;
    const auto fim = qScopeGuard([this] { FDao.disparo_em_curso = 0; });
    TRitmoDisparo ritmo;
    QString erro;
    if (!LerRitmo(*FDao.qconfiguracao, ritmo, &erro)) {
        Dialogs::ShowMessage(erro);
        return;
    }

    TQuery &clientes = *FDao.qdisparo_clientes;
    clientes.Close();
    clientes.Open();
    if (clientes.IsEmpty()) {
        FPainel.Aviso(QStringLiteral("Nenhum disparo a ser efetuado!"), Assunto);
        clientes.Close();
        return;
    }
    clientes.First();
    TQuery &mensagens = *FDao.qdisparos;
    mensagens.Close();
    mensagens.Open();
    mensagens.First();
    const QString link = LinkVendedor();

    FPainel.ProgressSetPos(0);
    FPainel.ProgressSetMax(clientes.RecordCount());
    FPainel.LogClear();
    qint64 tempoQuebraLista = 0;

    while (!clientes.Eof()) {
        if (FPausar || ApplicationTerminating())
            return;
        if (!FInject.Authenticated()) {
            FPainel.LogAdd(Agora() + QStringLiteral(" - A sessão do WhatsApp não está conectada: disparo "
                                                    "interrompido. Inicie o serviço e o disparo novamente."));
            // Messages still waiting in the engine cannot reach the page any more.
            FEnvios.AguardaEReverte(EsperaEntregaMs);
            return;
        }
        if (FPainel.LogCount() >= 500)
            FPainel.LogClear();
        FPainel.ProcessMessages();
        if (FPausar || ApplicationTerminating())
            return;
        if (!LerRitmo(*FDao.qconfiguracao, ritmo, &erro)) {
            FPainel.LogAdd(Agora() + QStringLiteral(" - ") + erro + QStringLiteral(" Disparo interrompido."));
            return;
        }

        const QString nome = clientes.FieldByName(QStringLiteral("nome")).AsString();
        const QString telefone = clientes.FieldByName(QStringLiteral("telefone")).AsString();
        const int codigoDisparo = clientes.FieldByName(QStringLiteral("disparo")).AsInteger();
        const int contato = clientes.FieldByName(QStringLiteral("contato")).AsInteger();
        const QString titulo =
            mensagens.IsEmpty() ? QString() : mensagens.FieldByName(QStringLiteral("titulo")).AsString();
        const QString texto =
            mensagens.IsEmpty() ? QString() : mensagens.FieldByName(QStringLiteral("texto")).AsString();
        const QString arquivo =
            mensagens.IsEmpty() ? QString() : mensagens.FieldByName(QStringLiteral("nomearquivo")).AsString();
        const QString mensagem = FormataRelogio(TextoMensagem(nome, titulo, texto, link));

        QString id, motivo;
        try {
            id = IdDestinatario(telefone);
            FPainel.LogAdd(Agora() + QStringLiteral(" - ") + nome + QLatin1Char('[') + telefone +
                           QStringLiteral("] ID: ") + id + QLatin1Char(' ') + titulo);
            Executa(*FDao.qaux2,
                    QStringLiteral("update whatsap_contatos set id_whatsap = :id where codigo = ") +
                        QString::number(contato),
                    {{QStringLiteral("id"), id}});
            QString caminho;
            if (!arquivo.isEmpty()) {
                const QString diretorio =
                    FDao.qconfiguracao->Active() && !FDao.qconfiguracao->IsEmpty()
                        ? FDao.qconfiguracao->FieldByName(QStringLiteral("diretorio_imagem")).AsString()
                        : QString();
                caminho = CaminhoImagemSegura(diretorio, ReparaNomeArquivo(arquivo), &motivo);
            }
            if (motivo.isEmpty() && EnviaContato(mensagem, caminho, id, motivo)) {
                Executa(*FDao.qaux2,
                        QStringLiteral("update whatsap_disparo_contatos set enviado = \"S\",  data = "
                                       "current_date(), hora = current_time()  where disparo = ") +
                            QString::number(codigoDisparo) + QStringLiteral("   and contato = ") +
                            QString::number(contato));
                FEnvios.Registra(id, codigoDisparo, contato, nome, !caminho.isEmpty());
            }
        } catch (const std::exception &e) {
            motivo = MensagemDe(e);
        }
        if (!motivo.isEmpty())
            FPainel.LogAdd(Agora() + QStringLiteral(" - Não enviado a ") + nome + QLatin1Char('[') +
                           telefone + QStringLiteral("]: ") + motivo +
                           QStringLiteral(" O contato continua pendente."));

        ++tempoQuebraLista;
        Delay(quint32(ritmo.TempoSegundos * 1000));
        if (ritmo.Quebra == tempoQuebraLista) {
            Delay(quint32(ritmo.TempoQuebraMinutos * 60000));
            tempoQuebraLista = 0;
        }
        FPainel.ProgressSetPos(FPainel.ProgressPos() + 1);
        if (!mensagens.IsEmpty()) {
            mensagens.Next();
            if (mensagens.Eof())
                mensagens.First();
        }
        clientes.Next();
    }
    if (FPausar || ApplicationTerminating())
        return;
    Finaliza();
}

bool TDisparo::EnviaContato(const QString &texto, const QString &caminho, const QString &id, QString &motivo)
{
    // The engine reports a refused call through its error event, from inside the call.
    const quint64 antes = FInject.AcceptedSends();
    FRecusa.clear();
    FEmChamada = true;
    try {
        if (!caminho.isEmpty())
            FInject.SendFile(id, caminho, texto);
        else
            FInject.Send(id, texto, QString());
    } catch (...) {
        FEmChamada = false;
        throw;
    }
    FEmChamada = false;
    if (FInject.AcceptedSends() > antes)
        return true;
    motivo = FRecusa.isEmpty() ? QStringLiteral("o WhatsApp não aceitou o envio (sessão encerrada?).")
                               : QStringLiteral("o envio foi recusado: ") + FRecusa;
    return false;
}

void TDisparo::Finaliza()
{
    TQuery &clientes = *FDao.qdisparo_clientes;
    TQuery &mensagens = *FDao.qdisparos;
    mensagens.Close();
    clientes.Close();
    // Sends still on their way may yet fail to reach the page; they go back to pending first.
    FEnvios.AguardaEReverte(EsperaEntregaMs);
    if (ApplicationTerminating())
        return;
    clientes.Open();
    const int pendentes = clientes.RecordCount();
    clientes.Close();
    if (pendentes > 0) {
        FPainel.LogAdd(Agora() + QStringLiteral(" - Disparo terminado com %1 contato(s) ainda pendente(s) "
                                                "(veja os motivos acima). A campanha continua aberta: "
                                                "corrija e inicie o disparo novamente.")
                                     .arg(pendentes));
        return;
    }
    FPainel.Aviso(QStringLiteral("Disparos efetuados com sucesso!"), Assunto);
    Executa(*FDao.qaux2, QStringLiteral("update whatsap_disparo set status = \"E\" where campanha = ") +
                             QString::number(FCampanha));
    FPainel.Aviso(QStringLiteral("Apagando disparos ....."), QStringLiteral("EXCLUINDO DISPAROS DO WHATSAP"));
    LimpaConversas();
    FPainel.Aviso(QStringLiteral("Disparos excluídos com sucesso!"),
                  QStringLiteral("EXCLUSAO DISPARO WHATSAP"));
}

void TDisparo::LimpaConversas()
{
    TQuery &q = *FDao.qapagaconversa;
    q.Close();
    q.ParamByName(QStringLiteral("campanha")).SetAsInteger(FCampanha);
    q.Open();
    q.First();
    FPainel.ProgressSetPos(0);
    FPainel.ProgressSetMax(q.RecordCount());
    while (!q.Eof()) {
        FPainel.ProcessMessages();
        if (ApplicationTerminating())
            break;
        FPainel.ProgressSetPos(FPainel.ProgressPos() + 1);
        try {
            FInject.deleteConversation(IdDestinatario(q.FieldByName(QStringLiteral("telefone")).AsString()));
            Delay(500);
        } catch (const std::exception &) {
            // One chat that cannot be deleted does not keep the others.
        }
        q.Next();
    }
    q.Close();
}
