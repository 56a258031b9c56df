#include "platform/DbFailureText.h"

namespace {

// MariaDB Connector/C (2xxx) and server (1xxx and up) error numbers.
enum : int {
    ErDbAccessDenied = 1044,
    ErAccessDenied = 1045,
    ErBadDb = 1049,
    ErNoSuchTable = 1146,
    ErLockWaitTimeout = 1205,
    ErLockDeadlock = 1213,
    ErConnectionKilled = 1927,
    ErStatementTimeout = 1969, // MariaDB max_statement_time
    ErQueryTimeout = 3024,     // MySQL max_execution_time
    ErClientInteractionTimeout = 4031,
    CrConnectionError = 2002,
    CrConnHostError = 2003,
    CrUnknownHost = 2005,
    CrServerGoneError = 2006,
    CrServerLost = 2013,
    CrSslConnectionError = 2026,
    CrServerLostExtended = 2055,
};

// Why the client library refused the server's certificate, from its (OpenSSL's) text.
QString CertificateReason(const QString &driverText, const QString &host)
{
    // Lowercased once, so the fragments below must be written in lower case to match.
    const QString t = driverText.toLower();
    // The tests run from specific to general and the first match wins. A text such as "certificate
    // verify failed: certificate has expired" also contains "verify", so the expiry test has to
    // come before the issuer test or the operator would be sent to TLS_CA.
    if (t.contains(QLatin1String("validation of ssl server certificate failed")) ||
        t.contains(QLatin1String("hostname mismatch")) || t.contains(QLatin1String("host name")))
        return QStringLiteral("ele não traz o nome \"%1\" (HOST no ERP.INI)").arg(host);
    if (t.contains(QLatin1String("expired")))
        return QStringLiteral("ele expirou");
    if (t.contains(QLatin1String("not yet valid")))
        return QStringLiteral("ele ainda não é válido (confira também a data deste computador)");
    if (t.contains(QLatin1String("issuer")) || t.contains(QLatin1String("self-signed")) ||
        t.contains(QLatin1String("self signed")) || t.contains(QLatin1String("verify")))
        return QStringLiteral("ele não foi emitido pela autoridade certificadora de TLS_CA no ERP.INI");
    // Reached when no known fragment is found, for instance with an empty driver text; it names no
    // cause.
    return QStringLiteral("a negociação TLS falhou");
}

} // namespace

QString DatabaseFailureText(const TDbFailure &f)
{
    const QString where = QStringLiteral("%1:%2").arg(f.Host).arg(f.Port);
    const QString detail = f.DriverText.trimmed().isEmpty()
                               ? (f.Code ? QStringLiteral(" (erro %1)").arg(f.Code) : QString())
                               : QStringLiteral(" (%1)").arg(f.DriverText.trimmed());
    // A connection lost while connecting means the server could not be reached; later, that it went away.
    const int code = f.Code == CrServerLost && !f.Connecting ? CrServerGoneError : f.Code;
    QString text;
    switch (code) {
    case CrConnectionError:
    case CrConnHostError:
    case CrServerLost:
        text = QStringLiteral(
                   "Não foi possível conectar ao servidor de banco de dados %1: ele não respondeu "
                   "nesse endereço. Verifique se o servidor MariaDB/MySQL está ligado e se \"Servidor\" "
                   "e \"Porta\" em \"Configurações\" (HOST e PORT no ERP.INI) estão certos; se ele "
                   "está em outra máquina, verifique também a rede e o firewall.")
                   .arg(where);
        break;
    case CrUnknownHost:
        text = QStringLiteral(
                   "O servidor de banco de dados \"%1\" não foi encontrado na rede. Confira \"Servidor\" "
                   "em \"Configurações\" (HOST no ERP.INI).")
                   .arg(f.Host);
        break;
    case ErAccessDenied:
        text = QStringLiteral("O servidor de banco de dados %1 recusou o usuário \"%2\" ou a senha. Confira "
                              "\"Usuário\" e \"Senha\" em \"Configurações\" (USER e PASSWORD no ERP.INI).")
                   .arg(where, f.User);
        break;
    case ErDbAccessDenied:
        text = QStringLiteral(
                   "O usuário \"%1\" não tem acesso ao banco de dados \"%2\" no servidor %3. Confira "
                   "\"Usuário\" e \"Banco de dados\" em \"Configurações\" (USER e DATABASE no ERP.INI), "
                   "ou peça ao "
                   "administrador do banco essa permissão.")
                   .arg(f.User, f.Database, where);
        break;
    case ErBadDb:
        text =
            QStringLiteral("O banco de dados \"%1\" não existe no servidor %2. Confira \"Banco de dados\" em "
                           "\"Configurações\" (DATABASE no ERP.INI); num servidor novo, crie-o com "
                           "db/schema.sql.")
                .arg(f.Database, where);
        break;
    case ErNoSuchTable:
        text = QStringLiteral(
                   "Falta uma tabela do programa no banco de dados \"%1\": ele não foi criado com "
                   "db/schema.sql, ou \"Banco de dados\" em \"Configurações\" (DATABASE no ERP.INI) aponta "
                   "para outro banco.")
                   .arg(f.Database);
        break;
    case CrSslConnectionError:
        if (f.DriverText.contains(QLatin1String("does not support"), Qt::CaseInsensitive))
            text =
                QStringLiteral("O servidor de banco de dados %1 não oferece conexão criptografada (TLS), e o "
                               "ERP.INI exige TLS=required. Conexão recusada. Peça ao administrador do "
                               "servidor que ative o TLS nele (ssl_cert e ssl_key).")
                    .arg(where);
        else
            text =
                QStringLiteral("O certificado do servidor de banco de dados %1 não foi aceito: %2. Conexão "
                               "recusada, antes de enviar usuário e senha. Confira com o administrador do "
                               "servidor o arquivo TLS_CA e o nome em HOST no ERP.INI.")
                    .arg(where, CertificateReason(f.DriverText, f.Host));
        break;
    case ErLockWaitTimeout:
        text = QStringLiteral("Outro usuário ou programa está com estes dados bloqueados há tempo demais; o "
                              "comando não foi feito. Tente de novo em instantes.");
        break;
    case ErLockDeadlock:
        text = QStringLiteral("O comando colidiu com outro que alterava os mesmos dados ao mesmo tempo, e o "
                              "servidor desfez a transação: nada dela foi gravado. Tente de novo.");
        break;
    case ErStatementTimeout:
    case ErQueryTimeout:
        text =
            QStringLiteral("O servidor de banco de dados %1 interrompeu o comando por passar do tempo máximo "
                           "que ele permite a um comando; o comando não foi concluído. Tente de novo; se "
                           "repetir, peça ao administrador do banco que reveja esse limite "
                           "(max_statement_time).")
                .arg(where);
        break;
    case CrServerGoneError:
    case CrServerLostExtended:
    case ErConnectionKilled:
    case ErClientInteractionTimeout:
        text = QStringLiteral(
                   "A conexão com o servidor de banco de dados %1 caiu (o servidor foi reiniciado, ou "
                   "a rede a interrompeu). A próxima operação conecta de novo; se isso se repetir, "
                   "verifique a rede e o servidor.")
                   .arg(where);
        break;
    default:
        text = f.Connecting
                   ? QStringLiteral(
                         "Não foi possível conectar ao banco de dados %1. Confira \"Servidor\", \"Porta\", "
                         "\"Banco de dados\", \"Usuário\" e \"Senha\" em \"Configurações\" (ERP.INI).")
                         .arg(where)
                   : QStringLiteral("O servidor de banco de dados %1 recusou o comando. Se isso se repetir, "
                                    "informe o suporte com o texto entre parênteses.")
                         .arg(where);
        break;
    }
    return text + detail;
}
