// The built program ended by the system: SIGTERM closes it in order (exit status 0, the request in
// the operator's log file), and a second start ends an idle first one the same way and takes its
// place. Each program runs from a folder of its own (its settings and log there) against the test
// database, with a runtime folder of the test's own for the instance record and channel.

#include "platform/InstanceChannel.h"
#include "tests/db/DbFixture.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

class TstFimPorSinal : public QObject
{
    Q_OBJECT
    TTestServer FServer = TTestServer::FromEnvironment();
    TTestDatabase FDb{FServer};
    QTemporaryDir FProgramDir;

    QString Program() const { return FProgramDir.filePath(QStringLiteral("talvecast")); }

    std::unique_ptr<QProcess> Start()
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(Program(), {});
        return p;
    }

    // Up once it answers on the channel.
    static bool Answering() { return InstanceChannel::AskState(500) == InstanceChannel::TState::Idle; }

    QString OperatorLog() const
    {
        QString all;
        QDirIterator it(FProgramDir.filePath(QStringLiteral("Log")), {QStringLiteral("operador-*.log")});
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(f.readAll());
        }
        return all;
    }

private slots:
    void initTestCase()
    {
        TALVECAST_REQUIRE_DB(FServer);
        FDb.Create(QStringLiteral("tst_fim_por_sinal"), true, true);
        // A copy of the program keeps its files beside it.
        QVERIFY(QFile::copy(QStringLiteral(TALVECAST_BINARY_DIR "/talvecast"), Program()));
        WriteErpConnection(FProgramDir.filePath(QStringLiteral("ERP.INI")), FServer, FDb.Name(),
                           FServer.Port);
    }

    void sigtermClosesInOrder()
    {
        auto running = Start();
        QVERIFY(running->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(Answering(), 30000);
        QElapsedTimer closing;
        closing.start();
        QCOMPARE(::kill(pid_t(running->processId()), SIGTERM), 0);
        QVERIFY(running->waitForFinished(60000));
        qInfo("closed %lld ms after SIGTERM", closing.elapsed());
        QCOMPARE(running->exitStatus(), QProcess::NormalExit);
        QCOMPARE(running->exitCode(), 0);
        QVERIFY2(OperatorLog().contains(
                     QStringLiteral(" - Encerramento pedido pelo sistema (sinal %1).").arg(SIGTERM)),
                 qPrintable(OperatorLog()));
        QCOMPARE(InstanceChannel::AskState(500), InstanceChannel::TState::NoAnswer);
    }

    void secondStartEndsAnIdleFirst()
    {
        auto first = Start();
        QVERIFY(first->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(Answering(), 30000);
        auto second = Start();
        QVERIFY(second->waitForStarted());
        // The first closes in order, as on SIGTERM; the second takes over the channel.
        QVERIFY(first->waitForFinished(60000));
        QCOMPARE(first->exitStatus(), QProcess::NormalExit);
        QCOMPARE(first->exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(Answering(), 30000);
        QCOMPARE(second->state(), QProcess::Running);
        ::kill(pid_t(second->processId()), SIGTERM);
        QVERIFY(second->waitForFinished(60000));
        QCOMPARE(second->exitCode(), 0);
    }
};

int main(int argc, char **argv)
{
    // The programs started here inherit the runtime folder and the headless settings.
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    TstFimPorSinal test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fim_por_sinal.moc"
