// A second start of the program against a copy already running for this user. The running copy
// is this test program started again in "running" mode: it records itself, answers on the channel
// (busy or idle, as told) and closes in order on SIGTERM. Both use a runtime folder of the test's
// own, so no real instance of the user is touched.

#include "app/uBotDAO.h"
#include "platform/DialogService.h"
#include "platform/InstanceChannel.h"
#include "platform/InstanceRecord.h"
#include "platform/TerminationSignals.h"

#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <cstdio>

namespace {

// The running copy: prints "pronto" once it listens, "mostrar" when asked to come to the front,
// and "encerrado" when a termination request ended it.
int RunAsRunningInstance(bool busy)
{
    InstanceRecord::Register();
    TTerminationSignals pedidos;
    pedidos.Install({SIGTERM}, [](int) {
        std::printf("encerrado\n");
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    TInstanceChannelServer canal([busy] { return busy; },
                                 [] {
                                     std::printf("mostrar\n");
                                     std::fflush(stdout);
                                 });
    if (!canal.Listen())
        return 2;
    std::printf("pronto\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

} // namespace

class TstSecondStart : public QObject
{
    Q_OBJECT
    QTemporaryDir FRuntime;
    std::unique_ptr<QProcess> FRunning;
    QByteArray FOut;

    void StartRunning(bool busy)
    {
        FRunning = std::make_unique<QProcess>();
        FRunning->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FRunning->start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--em-execucao"), busy ? QStringLiteral("ocupado") : QStringLiteral("livre")});
        QVERIFY(FRunning->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(FRunning->canReadLine(), 10000);
        QCOMPARE(FRunning->readLine().trimmed(), QByteArray("pronto"));
    }

    QByteArray RunningOutput()
    {
        FRunning->waitForReadyRead(200);
        FOut += FRunning->readAll();
        return FOut;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(FRuntime.isValid());
        Dialogs::SetNonInteractive(true);
    }

    void cleanup()
    {
        if (FRunning && FRunning->state() != QProcess::NotRunning) {
            FRunning->kill();
            FRunning->waitForFinished();
        }
        FRunning.reset();
        FOut.clear();
        QFile::remove(InstanceRecord::RecordFile());
    }

    void channelWithoutServerAnswersNothing()
    {
        QCOMPARE(InstanceChannel::AskState(500), InstanceChannel::TState::NoAnswer);
        QVERIFY(!InstanceChannel::AskShow(500));
    }

    // A socket left behind by a copy that was killed does not keep the next one from listening.
    void staleSocketReplaced()
    {
        QLocalServer stale;
        QVERIFY(stale.listen(InstanceChannel::ServerPath()));
        TInstanceChannelServer canal([] { return true; }, [] {});
        QVERIFY2(canal.Listen(), qPrintable(canal.ErrorString()));
        InstanceChannel::TState answer = InstanceChannel::TState::NoAnswer;
        // The asking side blocks; the server answers from this thread's event loop.
        QThread *asker = QThread::create([&answer] { answer = InstanceChannel::AskState(5000); });
        asker->start();
        QTRY_VERIFY_WITH_TIMEOUT(asker->isFinished(), 10000);
        delete asker;
        QCOMPARE(answer, InstanceChannel::TState::Busy);
    }

    void secondStart_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<int>("answer"); // to the question; mrNone: no question expected
        QTest::addColumn<bool>("runningEnded");
        QTest::newRow("idle: ended without a question") << false << int(mrNone) << true;
        QTest::newRow("busy, Yes: ended") << true << int(mrYes) << true;
        QTest::newRow("busy, No: shown, this start gives way") << true << int(mrNo) << false;
    }
    void secondStart()
    {
        QFETCH(bool, busy);
        QFETCH(int, answer);
        QFETCH(bool, runningEnded);
        StartRunning(busy);
        InstanceRecord::TInstance running;
        QVERIFY(InstanceRecord::Read(&running));
        QCOMPARE(running.Pid, FRunning->processId());

        Dialogs::ClearShown();
        if (answer != mrNone)
            Dialogs::QueueAnswer(answer);
        TBotDAO dao(nullptr, FRuntime.filePath(QStringLiteral("ERP.INI")));
        dao.finalizaProcessos();

        const QList<TShownDialog> shown = Dialogs::Shown();
        QCOMPARE(shown.size(), answer == mrNone ? 0 : 1);
        if (!shown.isEmpty()) {
            QVERIFY(shown.first().Text.contains(QStringLiteral("disparo ou uma validação em andamento")));
            QVERIFY(shown.first().Text.contains(QStringLiteral("Encerrar o Talvecast em execução")));
            QVERIFY(shown.first().Text.contains(QStringLiteral("Deixar e mostrar o que está em execução")));
        }
        InstanceRecord::TInstance recorded;
        QVERIFY(InstanceRecord::Read(&recorded));
        if (runningEnded) {
            // Ended by its orderly close, not killed; this process holds the record now.
            QVERIFY(FRunning->waitForFinished(10000));
            QCOMPARE(FRunning->exitStatus(), QProcess::NormalExit);
            QCOMPARE(FRunning->exitCode(), 0);
            QVERIFY(RunningOutput().contains("encerrado"));
            QCOMPARE(recorded.Pid, QCoreApplication::applicationPid());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(RunningOutput().contains("mostrar"), 10000);
            QCOMPARE(FRunning->state(), QProcess::Running);
            QCOMPARE(recorded.Pid, running.Pid);
        }
    }
};

int main(int argc, char **argv)
{
    // A runtime folder of the test's own, inherited by the running copy.
    QTemporaryDir runtime;
    if (!qEnvironmentVariableIsSet("TALVECAST_TEST_RUNTIME")) {
        qputenv("TALVECAST_TEST_RUNTIME", runtime.path().toUtf8());
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    }
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--em-execucao") == 0)
        return RunAsRunningInstance(qstrcmp(argv[2], "ocupado") == 0);
    TstSecondStart test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_secondstart.moc"
