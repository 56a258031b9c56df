// A dispatch whose database fails under it, against the real MariaDB of the test run and the
// simulated web client in real Chromium: another program holds a contact's row past the lock
// wait time-out, and the server is stopped and started again in the middle of a run. Nothing is
// sent twice, nothing is lost, and the log says what happened.

#include "app/uBotDAO.h"
#include "app/uServicoPrincipal.h"
#include "engine/uZUduvuz.Config.h"
#include "engine/uZUduvuz.h"
#include "host/uZUduvuz.Console.h"
#include "host/uZUduvuz.Desktop.h"
#include "platform/DialogService.h"
#include "platform/TApplication.h"
#include "tests/db/DbFixture.h"
#include "tests/support/ConsolePageEval.h"
#include "tests/support/PainelTexto.h"
#include "tests/support/SimulatedClientRun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <unistd.h>

namespace {

QVariant Eval(const QString &code)
{
    return EvalInConsolePage(code, 10000);
}

// Chat ids the simulated phone sent to since the last clearLogs, with how many messages each.
QHash<QString, int> Enviados()
{
    QHash<QString, int> out;
    const QString text = Eval(QStringLiteral("JSON.stringify(SimHooks.sent())")).toString();
    for (const QJsonValue &v : QJsonDocument::fromJson(text.toUtf8()).array()) {
        const QJsonObject o = v.toObject();
        if (o.value(QStringLiteral("op")).toString() == QLatin1String("sendMessage"))
            ++out[o.value(QStringLiteral("args")).toObject().value(QStringLiteral("chatId")).toString()];
    }
    return out;
}

// Runs a function of scripts/mariadb-common.sh on the test run's server.
bool Servidor(const QString &comando)
{
    const QString dir = qEnvironmentVariable("TALVECAST_DB_DIR");
    QProcess p;
    // The server started here must not hold this process's descriptors (the browser's links to its
    // helper processes, the test runner's output): it outlives the test.
    p.setChildProcessModifier([] { closefrom(3); });
    p.start(QStringLiteral("bash"),
            {QStringLiteral("-c"), QStringLiteral(". '%1/scripts/mariadb-common.sh'; %2")
                                       .arg(QStringLiteral(TALVECAST_SOURCE_DIR), comando.arg(dir))});
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

} // namespace

class TstDisparoBanco : public QObject
{
    Q_OBJECT

public:
    explicit TstDisparoBanco(const QTemporaryDir &appDir) : FAppDir(appDir) {}

private:
    const QTemporaryDir &FAppDir;
    TTestServer FServer = TTestServer::FromEnvironment();
    TTestDatabase FDb{FServer};
    TPainelTexto FPainel;
    std::unique_ptr<TBotDAO> FDao;
    std::unique_ptr<TServicoPrincipal> FServico;

    QString Scalar(const QString &sql) { return FDb.Scalar(sql).toString(); }

    void Campanha(int campanha, int contatos)
    {
        FDb.Exec(
            QStringLiteral("insert into whatsap_disparo (codigo, campanha, imagem, titulo, texto, status, "
                           "empresa, lista) values (%1, %2, '', 'T', 'Texto %2', 'A', 1, 'L')")
                .arg(campanha * 10)
                .arg(campanha));
        for (int i = 0; i < contatos; ++i) {
            FDb.Exec(QStringLiteral(
                         "insert into whatsap_contatos (codigo, nome, telefone, whatsapp, validado, ativo) "
                         "values (%1, 'Pessoa %2', '11 9666%3-%4', 'S', 'S', 'S')")
                         .arg(campanha * 100 + i)
                         .arg(i)
                         .arg(campanha % 10)
                         .arg(1000 + i));
            FDb.Exec(QStringLiteral(
                         "insert into whatsap_disparo_contatos (disparo, contato, enviado) values (%1, %2, "
                         "'N')")
                         .arg(campanha * 10)
                         .arg(campanha * 100 + i));
        }
        FDao->disparo_atual = campanha;
    }
    // Every assignment of the campaign sent exactly once, each confirmed once in the journal.
    void CadaUmUmaVez(int campanha, int contatos)
    {
        QTRY_COMPARE_WITH_TIMEOUT(Scalar(QStringLiteral("select count(*) from whatsap_disparo_contatos where "
                                                        "disparo = %1 and enviado = 'S'")
                                             .arg(campanha * 10)),
                                  QString::number(contatos), 30000);
        const QHash<QString, int> enviados = Enviados();
        QCOMPARE(enviados.size(), contatos);
        for (auto it = enviados.cbegin(); it != enviados.cend(); ++it)
            QVERIFY2(it.value() == 1, qPrintable(it.key()));
        QCOMPARE(
            Scalar(QStringLiteral("select count(*) from talvecast_envios where campanha = %1 and estado = "
                                  "'confirmado'")
                       .arg(campanha)),
            QString::number(contatos));
        QCOMPARE(
            Scalar(
                QStringLiteral("select max(status) from whatsap_disparo where campanha = %1").arg(campanha)),
            QStringLiteral("E"));
    }

private slots:
    void initTestCase()
    {
        Dialogs::SetNonInteractive(true);
        TALVECAST_REQUIRE_DB(FServer);
        FDb.Create(QStringLiteral("tst_disparo_banco"), true, true);
        FDb.Exec(QStringLiteral(
            "update cliente set disparos_tempo = 0, disparos_quebra = 0, disparos_tempo_quebra = 0 "
            "where codigo = 1"));
        // The program's link waits 2 s for a row lock instead of 50 s.
        FDb.Exec(QStringLiteral("set global innodb_lock_wait_timeout = 2"));
        const QString ini = FAppDir.filePath(QStringLiteral("ERP.INI"));
        WriteErpConnection(ini, FServer, FDb.Name(), FServer.Port);
        FPainel.Ecoa = false;
        FDao = std::make_unique<TBotDAO>(nullptr, ini);
        FDao->codigo_cliente = 1;
        FServico = std::make_unique<TServicoPrincipal>(FPainel, *FDao);
        FServico->Inject1->Config()->SetAutoDelay(100);
        FServico->espera.PrimeiraPausaMs = 200;
        FServico->espera.MaiorPausaMs = 1000;
        FServico->Inject1->FormQrCodeStart(false);
        QTRY_VERIFY_WITH_TIMEOUT(Eval(QStringLiteral("window.SimHooks ? SimHooks.phase() : ''")).toString() ==
                                     QLatin1String("qr"),
                                 60000);
        QVERIFY(Eval(QStringLiteral("SimHooks.pair()")).toBool());
        QTRY_VERIFY_WITH_TIMEOUT(FServico->Inject1->Authenticated(), 30000);
    }

    void cleanupTestCase()
    {
        if (FServer.Available())
            FDb.Exec(QStringLiteral("set global innodb_lock_wait_timeout = 50"));
        if (FServico && FrmConsole) {
            FServico->Inject1->Disconnect();
            QTRY_VERIFY_WITH_TIMEOUT(FrmConsole == nullptr, 30000);
        }
        FServico.reset();
        FDao.reset();
    }

    // Another program holds the third contact's row: marking it sent waits past the lock time-out,
    // the run waits with it and goes on once the row is free.
    void rowLockedByAnotherProgram()
    {
        Campanha(801, 5);
        Eval(QStringLiteral("SimHooks.clearLogs(); true"));
        QSqlDatabase outro = QSqlDatabase::cloneDatabase(
            QSqlDatabase::database(QStringLiteral("fixture-%1").arg(FDb.Name())), QStringLiteral("outro"));
        QVERIFY(outro.open());
        QSqlQuery trava(outro);
        QVERIFY(trava.exec(QStringLiteral("use `%1`").arg(FDb.Name())));
        QVERIFY(trava.exec(QStringLiteral("start transaction")));
        QVERIFY(trava.exec(
            QStringLiteral("select * from whatsap_disparo_contatos where disparo = 8010 and contato = "
                           "80102 for update")));
        QTimer solta;
        solta.setInterval(50);
        connect(&solta, &QTimer::timeout, this, [&] {
            if (!FPainel.Contem(QStringLiteral("O banco de dados não aceitou a gravação")))
                return;
            solta.stop();
            // Held a while longer, so that the write fails more than once.
            QTimer::singleShot(3000, this, [&] { QSqlQuery(outro).exec(QStringLiteral("commit")); });
        });
        solta.start();
        FServico->IniciaDisparo();
        CadaUmUmaVez(801, 5);
        QVERIFY(FPainel.Contem(QStringLiteral("Lock wait timeout")) ||
                FPainel.Contem(QStringLiteral("lock wait")) || FPainel.Contem(QStringLiteral("1205")));
        QVERIFY(FPainel.Contem(QStringLiteral("Banco de dados de volta")));
        trava = QSqlQuery();
        outro.close();
    }

    // The server goes away after the second contact and comes back a few seconds later.
    void serverStoppedAndStarted()
    {
        if (!qEnvironmentVariableIsSet("TALVECAST_DB_DIR"))
            QSKIP("The server is not the test run's own (TALVECAST_DB_DIR is not set).");
        Campanha(802, 6);
        FDb.Exec(QStringLiteral("update cliente set disparos_tempo = 1 where codigo = 1"));
        FServico->_pausar = false;
        Eval(QStringLiteral("SimHooks.clearLogs(); true"));
        FPainel.Linhas.clear();
        bool parado = false;
        QTimer derruba;
        derruba.setInterval(50);
        connect(&derruba, &QTimer::timeout, this, [&] {
            int ids = 0;
            for (const QString &l : std::as_const(FPainel.Linhas))
                ids += l.contains(QStringLiteral("] ID: ")) ? 1 : 0;
            if (ids < 2)
                return;
            derruba.stop();
            parado = Servidor(QStringLiteral("mariadb_shutdown '%1'"));
            QTimer::singleShot(4000, this, [this] {
                QVERIFY(Servidor(QStringLiteral("mariadb_launch '%1' ") + QString::number(FServer.Port)));
            });
        });
        derruba.start();
        FServico->IniciaDisparo();
        QVERIFY(parado);
        FDb.Reconnect();
        CadaUmUmaVez(802, 6);
        // The operator's words for the lost server, and the wait shown while it lasts.
        QString falha;
        for (const QString &l : std::as_const(FPainel.Linhas))
            if (falha.isEmpty() && l.contains(QStringLiteral("O banco de dados não aceitou a gravação")))
                falha = l;
        QVERIFY2(falha.contains(QStringLiteral("servidor de banco de dados")), qPrintable(falha));
        QVERIFY(FPainel.Contem(QStringLiteral("SITUACAO Aguardando o banco de dados para gravar")));
        QVERIFY(FPainel.Contem(QStringLiteral("Banco de dados de volta")));
        FDb.Exec(QStringLiteral("update cliente set disparos_tempo = 0 where codigo = 1"));
    }
};

int main(int argc, char **argv)
{
    QTemporaryDir appDir;
    if (!StartSimulatedClientRun(appDir, 2000))
        return 1;
    TApplication app(argc, argv);
    InstallZUduvuzDesktop();
    TstDisparoBanco tc(appDir);
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_disparo_banco.moc"
