#include "platform/Exceptions.h"
#include "platform/Waits.h"
#include "platform/WorkerHandBack.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include <cstdlib>

class TestWorkerHandBack : public QObject
{
    Q_OBJECT

    static bool InChild() { return qEnvironmentVariableIsSet("TALVECAST_EXIT_WITH_WORKERS"); }

private slots:
    void cleanup()
    {
        if (InChild())
            return; // the child leaves its workers to the application's end
        WorkerHandBack::ShutDown();
        QCOMPARE(WorkerHandBack::Running(), 0);
    }

    void runsOnUiThreadAfterThePause_data()
    {
        QTest::addColumn<int>("pauseMs");
        QTest::newRow("no pause") << 0;
        QTest::newRow("negative means no pause") << -5;
        QTest::newRow("short pause") << 30;
        QTest::newRow("longer pause") << 150;
    }
    void runsOnUiThreadAfterThePause()
    {
        QFETCH(int, pauseMs);
        QElapsedTimer clock;
        clock.start();
        qint64 ranAt = -1;
        bool onUiThread = false;
        int workersDuringHandBack = -1;
        WorkerHandBack::Start(pauseMs, [&] {
            ranAt = clock.elapsed();
            onUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            workersDuringHandBack = WorkerHandBack::Running();
        });
        QCOMPARE(ranAt, -1); // Start returns at once
        QTRY_VERIFY(ranAt >= 0);
        QVERIFY(ranAt >= qMax(pauseMs, 0));
        QVERIFY(onUiThread);
        QCOMPARE(workersDuringHandBack, 1); // the worker waits for its hand-back
        QTRY_COMPARE(WorkerHandBack::Running(), 0);
    }

    void workersSleepSideBySide()
    {
        QStringList order;
        WorkerHandBack::Start(120, [&] { order << "c"; });
        WorkerHandBack::Start(10, [&] { order << "a"; });
        WorkerHandBack::Start(60, [&] { order << "b"; });
        QCOMPARE(WorkerHandBack::Running(), 3);
        // The UI thread is free in the meantime: a wait of its own runs while they sleep.
        QVERIFY(WaitProcessingEvents(30));
        QTRY_COMPARE(order, QStringList({"a", "b", "c"}));
    }

    void exceptionInHandBackGoesNoFurther()
    {
        bool nextRan = false;
        WorkerHandBack::Start(0, [] { throw Exception(QStringLiteral("Não conectado")); });
        WorkerHandBack::Start(20, [&] { nextRan = true; });
        QTRY_VERIFY(nextRan);
        QTRY_COMPARE(WorkerHandBack::Running(), 0);
    }

    void shutDownWakesSleepingWorkers()
    {
        bool ran = false;
        for (int i = 0; i < 3; ++i)
            WorkerHandBack::Start(20000, [&] { ran = true; });
        QCOMPARE(WorkerHandBack::Running(), 3);
        QElapsedTimer clock;
        clock.start();
        WorkerHandBack::ShutDown();
        QVERIFY2(clock.elapsed() < 20000, "workers must not sleep their pause out");
        QCOMPARE(WorkerHandBack::Running(), 0);
        QCoreApplication::processEvents();
        QVERIFY(!ran);

        // Work started afterwards runs as usual.
        WorkerHandBack::Start(0, [&] { ran = true; });
        QTRY_VERIFY(ran);
    }

    void shutDownDropsAHandBackThatHasNotRun()
    {
        // The worker has handed back and is blocked waiting, but the UI thread never got to it:
        // shutting down must release the worker, not deadlock on it, and not run the closure.
        bool ran = false;
        WorkerHandBack::Start(0, [&] { ran = true; });
        QThread::msleep(100);
        WorkerHandBack::ShutDown();
        QCOMPARE(WorkerHandBack::Running(), 0);
        QCoreApplication::processEvents();
        QVERIFY(!ran);
    }

    void shutDownInsideAHandBack()
    {
        bool laterRan = false;
        WorkerHandBack::Start(0, [] { WorkerHandBack::ShutDown(); });
        WorkerHandBack::Start(20000, [&] { laterRan = true; });
        QTRY_COMPARE(WorkerHandBack::Running(), 0);
        QVERIFY(!laterRan);
    }

    void exitWithSleepingWorkers()
    {
        // A program that ends while workers still sleep must end promptly and cleanly.
        if (InChild()) {
            // Destroyed after main() has returned, i.e. after the application object is gone.
            struct TCheckAtExit
            {
                ~TCheckAtExit()
                {
                    if (WorkerHandBack::Running() != 0)
                        std::_Exit(3);
                }
            };
            static TCheckAtExit check;
            // One worker blocked in its hand-back, the others asleep; then main() returns and
            // the application object goes away.
            for (int i = 0; i < 4; ++i)
                WorkerHandBack::Start(i == 0 ? 0 : 60000, [] { QThread::msleep(1); });
            QThread::msleep(50);
            return;
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TALVECAST_EXIT_WITH_WORKERS"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("exitWithSleepingWorkers")});
        QVERIFY(child.waitForFinished(50000));
        QVERIFY2(clock.elapsed() < 50000, "the child waited for its sleeping workers");
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestWorkerHandBack)
#include "tst_workerhandback.moc"
