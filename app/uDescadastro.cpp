#include "app/uDescadastro.h"

namespace {

bool Margem(QChar c)
{
    return c.isSpace() || c.isPunct() || c.category() == QChar::Other_Format;
}

} // namespace

QStringList PalavrasDescadastroPadrao()
{
    return {QStringLiteral("SAIR"), QStringLiteral("PARAR"), QStringLiteral("STOP"),
            QStringLiteral("CANCELAR")};
}

QString ConfirmacaoDescadastroPadrao()
{
    return QStringLiteral("Você não receberá mais nossas mensagens. Para voltar a receber, fale com a loja.");
}

TConfigDescadastro ConfigDescadastroPadrao()
{
    return {PalavrasDescadastroPadrao(), ConfirmacaoDescadastroPadrao()};
}

QString NormalizaDescadastro(const QString &texto)
{
    // Compatibility decomposition splits "Á" into "A" and its accent, and full-width letters into
    // plain ones; the marks are then dropped.
    const QString decomposto = texto.normalized(QString::NormalizationForm_KD);
    QString semMarcas;
    semMarcas.reserve(decomposto.size());
    for (const QChar c : decomposto) {
        const QChar::Category cat = c.category();
        if (cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining ||
            cat == QChar::Mark_Enclosing)
            continue;
        semMarcas += c;
    }
    qsizetype inicio = 0, fim = semMarcas.size();
    while (inicio < fim && Margem(semMarcas.at(inicio)))
        ++inicio;
    while (fim > inicio && Margem(semMarcas.at(fim - 1)))
        --fim;
    return semMarcas.mid(inicio, fim - inicio).toUpper();
}

bool PedeDescadastro(const QString &mensagem, const QStringList &palavras)
{
    const QString m = NormalizaDescadastro(mensagem);
    if (m.isEmpty())
        return false;
    for (const QString &p : palavras)
        if (NormalizaDescadastro(p) == m)
            return true;
    return false;
}

QStringList LePalavrasDescadastro(const QString &texto)
{
    QStringList palavras;
    QStringList vistas;
    QString t = texto;
    t.replace(QLatin1Char(';'), QLatin1Char(',')).replace(QLatin1Char('\n'), QLatin1Char(','));
    for (const QString &parte : t.split(QLatin1Char(','))) {
        const QString p = parte.trimmed();
        if (p.isEmpty())
            continue;
        const QString n = NormalizaDescadastro(p);
        if (!n.isEmpty() && vistas.contains(n))
            continue;
        vistas << n;
        palavras << p;
    }
    return palavras;
}

QString TextoPalavrasDescadastro(const QStringList &palavras)
{
    return palavras.join(QStringLiteral(", "));
}

bool ValidaConfigDescadastro(const TConfigDescadastro &config, QString *erro)
{
    if (config.Palavras.isEmpty()) {
        *erro = QStringLiteral("Informe ao menos uma palavra de descadastro (por exemplo SAIR).");
        return false;
    }
    for (const QString &p : config.Palavras) {
        const QString n = NormalizaDescadastro(p);
        if (n.isEmpty()) {
            *erro = QStringLiteral("A palavra de descadastro \"%1\" não tem letras nem números.").arg(p);
            return false;
        }
        for (const QChar c : n) {
            if (c.isSpace()) {
                *erro = QStringLiteral("\"%1\" tem mais de uma palavra: cada palavra de descadastro deve "
                                       "ser uma só palavra (separe as palavras por vírgula).")
                            .arg(p);
                return false;
            }
        }
        if (p.size() > 40) {
            *erro = QStringLiteral("A palavra de descadastro \"%1\" é longa demais (até 40 letras).").arg(p);
            return false;
        }
    }
    if (TextoPalavrasDescadastro(config.Palavras).size() > 1000) {
        *erro = QStringLiteral("A lista de palavras de descadastro é longa demais (até 1000 caracteres).");
        return false;
    }
    if (config.Confirmacao.trimmed().isEmpty()) {
        *erro = QStringLiteral("Informe a mensagem de confirmação do descadastro.");
        return false;
    }
    if (config.Confirmacao.size() > MaxConfirmacaoDescadastro) {
        *erro = QStringLiteral("A mensagem de confirmação do descadastro é longa demais (até %1 caracteres).")
                    .arg(MaxConfirmacaoDescadastro);
        return false;
    }
    return true;
}
