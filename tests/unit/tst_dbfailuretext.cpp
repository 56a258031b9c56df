// Database failures in the operator's words: each kind says what happened, names what fixes it
// (a field of "Configurações", an ERP.INI key, or what to do) and keeps the driver's own text last.
// The driver texts are the ones MariaDB 10.11 and Connector/C 3.3 give.
#include "platform/DbFailureText.h"
#include "platform/TDbConnection.h"

#include <QTemporaryDir>
#include <QtTest>

class TestDbFailureText : public QObject
{
    Q_OBJECT
private slots:
    void failureInTheOperatorsWords_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("connecting");
        QTest::addColumn<QString>("driverText");
        QTest::addColumn<QStringList>("expected"); // parts of the text, in this order

        const auto row = [](const char *name, int code, bool connecting, const char *driverText,
                            const QStringList &expected) {
            QTest::newRow(name) << code << connecting << QString::fromUtf8(driverText) << expected;
        };
        const QStringList unreachable{
            "Não foi possível conectar ao servidor de banco de dados db.empresa:3307",
            "\"Servidor\" e \"Porta\" em \"Configurações\" (HOST e PORT no ERP.INI)"};
        row("2002 refused", 2002, true, "Can't connect to server on 'db.empresa' (115)", unreachable);
        row("2003 no route", 2003, true, "Can't connect to MySQL server on 'db.empresa' (113)", unreachable);
        row("2013 while connecting", 2013, true,
            "Lost connection to server at 'handshake: reading initial communication packet', system error: 0",
            unreachable);
        row("2005 unknown host", 2005, true, "Unknown server host 'db.empresa' (-2)",
            {"O servidor de banco de dados \"db.empresa\" não foi encontrado na rede",
             "\"Servidor\" em \"Configurações\" (HOST no ERP.INI)"});
        row("1045 access denied", 1045, true, "Access denied for user 'bot'@'10.0.0.5' (using password: YES)",
            {"recusou o usuário \"bot\" ou a senha",
             "\"Usuário\" e \"Senha\" em \"Configurações\" (USER e PASSWORD no ERP.INI)"});
        row("1044 no access to the database", 1044, true,
            "Access denied for user 'bot'@'%' to database 'chatbot'",
            {"O usuário \"bot\" não tem acesso ao banco de dados \"chatbot\"",
             "\"Usuário\" e \"Banco de dados\" em \"Configurações\" (USER e DATABASE no ERP.INI)"});
        row("1049 unknown database", 1049, true, "Unknown database 'chatbot'",
            {"O banco de dados \"chatbot\" não existe no servidor db.empresa:3307",
             "\"Banco de dados\" em \"Configurações\" (DATABASE no ERP.INI)", "db/schema.sql"});
        row("1146 missing table", 1146, false, "Table 'chatbot.campanhas' doesn't exist",
            {"Falta uma tabela do programa no banco de dados \"chatbot\"", "db/schema.sql",
             "(DATABASE no ERP.INI)"});
        row("2026 server without TLS", 2026, true,
            "TLS/SSL error: SSL is required, but the server does not support it",
            {"O servidor de banco de dados db.empresa:3307 não oferece conexão criptografada (TLS), e o "
             "ERP.INI "
             "exige TLS=required. Conexão recusada."});
        row("2026 wrong host name", 2026, true, "TLS/SSL error: Validation of SSL server certificate failed",
            {"O certificado do servidor de banco de dados db.empresa:3307 não foi aceito",
             "não traz o nome \"db.empresa\" (HOST no ERP.INI)", "antes de enviar usuário e senha",
             "TLS_CA"});
        row("2026 unknown CA", 2026, true, "TLS/SSL error: unable to get local issuer certificate",
            {"não foi aceito", "não foi emitido pela autoridade certificadora de TLS_CA"});
        row("2026 expired", 2026, true, "TLS/SSL error: certificate has expired",
            {"não foi aceito", "expirou"});
        row("1205 lock wait", 1205, false, "Lock wait timeout exceeded; try restarting transaction",
            {"bloqueados", "não foi feito", "Tente de novo"});
        row("1213 deadlock", 1213, false,
            "Deadlock found when trying to get lock; try restarting transaction",
            {"desfez a transação", "nada dela foi gravado", "Tente de novo"});
        const QStringList goneAway{"A conexão com o servidor de banco de dados db.empresa:3307 caiu",
                                   "A próxima operação conecta de novo"};
        row("2006 gone away", 2006, false, "Server has gone away", goneAway);
        row("2013 during a statement", 2013, false, "Lost connection to server during query", goneAway);
        row("1969 statement time limit", 1969, false,
            "Query execution was interrupted (max_statement_time exceeded)",
            {"interrompeu o comando por passar do tempo máximo", "max_statement_time"});
        row("3024 statement time limit (MySQL)", 3024, false,
            "Query execution was interrupted, maximum statement execution time exceeded",
            {"interrompeu o comando por passar do tempo máximo"});
        row("other statement error", 1064, false, "You have an error in your SQL syntax",
            {"recusou o comando", "informe o suporte"});
        row("other error while connecting", 1040, true, "Too many connections",
            {"Não foi possível conectar ao banco de dados db.empresa:3307", "\"Configurações\""});
    }
    void failureInTheOperatorsWords()
    {
        QFETCH(int, code);
        QFETCH(bool, connecting);
        QFETCH(QString, driverText);
        QFETCH(QStringList, expected);
        TDbFailure failure;
        failure.Code = code;
        failure.DriverText = driverText;
        failure.Connecting = connecting;
        failure.Host = QStringLiteral("db.empresa");
        failure.Port = 3307;
        failure.Database = QStringLiteral("chatbot");
        failure.User = QStringLiteral("bot");
        const QString text = DatabaseFailureText(failure);
        qsizetype at = 0;
        for (const QString &part : expected) {
            const qsizetype found = text.indexOf(part, at);
            QVERIFY2(found >= 0, qPrintable(QStringLiteral("\"%1\" not in order in: %2").arg(part, text)));
            at = found + part.size();
        }
        // The driver's text closes the message, for support.
        QVERIFY2(text.endsWith(QStringLiteral(" (%1)").arg(driverText)), qPrintable(text));
    }

    // Without the driver's text the error number still reaches support.
    void withoutDriverTextTheNumberIsKept()
    {
        // DriverText is left unset, so the error number takes its place in the closing brackets:
        // (erro 1045).
        TDbFailure failure;
        failure.Code = 1045;
        failure.Connecting = true;
        failure.Host = QStringLiteral("localhost");
        failure.Port = 3306;
        failure.User = QStringLiteral("bot");
        const QString text = DatabaseFailureText(failure);
        QVERIFY2(text.endsWith(QStringLiteral(" (erro 1045)")), qPrintable(text));
    }

    // A machine without Qt's MySQL driver: the operator is told which package to install. Qt finds
    // no plugin in an empty folder, as on a system without libqt6sql6-mysql.
    void missingDriverNamesItsPackage()
    {
        QTemporaryDir noPlugins;
        QVERIFY(noPlugins.isValid());
        const QStringList paths = QCoreApplication::libraryPaths();
        QCoreApplication::setLibraryPaths({noPlugins.path()});
        QString text;
        {
            TDbConnection con;
            con.HostName = QStringLiteral("127.0.0.1");
            con.Port = 3306;
            try {
                con.Connect();
            } catch (const EDatabaseError &e) {
                text = e.Message();
            }
        }
        QCoreApplication::setLibraryPaths(paths);
        QVERIFY2(text.startsWith(QStringLiteral("O programa não encontrou o módulo do Qt que conversa com "
                                                "o MySQL/MariaDB (QMYSQL). Instale o pacote "
                                                "libqt6sql6-mysql")),
                 qPrintable(text));
    }
};

QTEST_GUILESS_MAIN(TestDbFailureText)
#include "tst_dbfailuretext.moc"
