#include "app/funcoes.h"

#include "app/uBotDAO.h"
#include "platform/Exceptions.h"
#include "platform/Waits.h"

QString VersaoExe()
{
    return QStringLiteral(TALVECAST_VERSION);
}

void Delay(quint32 ms)
{
    WaitProcessingEvents(qint64(ms));
}

QString RetornaValor(const QString &sql, const QString &tipo, const QVariantMap &params)
{
    if (!BotDAO)
        throw Exception(QStringLiteral("Erro na execução do SQL: \r \"") + sql +
                        QStringLiteral("\" \r ERRO: ") + QStringLiteral("o módulo de dados não foi criado"));
    return BotDAO->RetornaValor(sql, tipo, params);
}

QString CaminhoImagemCampanha(const QString &diretorio, const QString &arquivo)
{
    // The colon rules out drive prefixes, and a zero character could end the name early in a
    // system call.
    const bool unsafe = arquivo.trimmed().isEmpty() || arquivo == QLatin1String(".") ||
                        arquivo == QLatin1String("..") || arquivo.contains(QLatin1Char('/')) ||
                        arquivo.contains(QLatin1Char('\\')) || arquivo.contains(QLatin1Char(':')) ||
                        arquivo.contains(QChar(0));
    if (unsafe)
        throw Exception(QStringLiteral("Nome de arquivo de imagem inválido: \"%1\"").arg(arquivo));
    // A separator is added only where missing: "img" and "img/" both give "img/a.png". An empty
    // folder leaves the bare file name.
    QString folder = diretorio;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    return folder + arquivo;
}

QString DataHora(const QDateTime &quando)
{
    return quando.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

QString Agora()
{
    return DataHora(QDateTime::currentDateTime());
}

QString MensagemDe(const std::exception &e)
{
    if (const auto *ex = dynamic_cast<const Exception *>(&e))
        return ex->Message();
    return QString::fromUtf8(e.what());
}
