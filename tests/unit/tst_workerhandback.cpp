/*
 * Tests handing a closure to the UI thread after a pause slept on a worker. A worker counts in
 * Running until its closure has run or been dropped, and ShutDown wakes the sleeping ones and
 * drops what has not run. TInOrder queues items on top of this: Later gives an item a turn through
 * a hand-back, Now runs it at once unless another item is running, and items run one at a time in
 * the order handed in. The count covers the whole process, so each test must leave it at zero for
 * the next.
 */
#include "platform/Exceptions.h"
#include "platform/Waits.h"
#include "platform/WorkerHandBack.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include <cstdlib>
#include <memory>
#include <stdexcept>

class TestWorkerHandBack : public QObject
{
    Q_OBJECT

    static bool InChild() { return qEnvironmentVariableIsSet("TALVECAST_EXIT_WITH_WORKERS"); }

private slots:
    // Runs after each data row too, so a failed test cannot leave workers behind whose closures
    // refer to its dead locals.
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
        // A pause of -5 counts as 0 here, in line with the row that treats negative values as no
        // pause.
        QVERIFY(ranAt >= qMax(pauseMs, 0));
        QVERIFY(onUiThread);
        QCOMPARE(workersDuringHandBack, 1); // the worker waits for its hand-back
        QTRY_COMPARE(WorkerHandBack::Running(), 0);
    }

    void workersSleepSideBySide()
    {
        QStringList order;
        // Started as c, a, b with 120, 10 and 60 ms. Workers sleeping one after another would
        // finish in the order of starting, with c first.
        WorkerHandBack::Start(120, [&] { order << "c"; });
        WorkerHandBack::Start(10, [&] { order << "a"; });
        WorkerHandBack::Start(60, [&] { order << "b"; });
        // Exact even if the 10 ms have passed, because no closure can run before this thread
        // processes events.
        QCOMPARE(WorkerHandBack::Running(), 3);
        // The UI thread is free in the meantime: a wait of its own runs while they sleep.
        QVERIFY(WaitProcessingEvents(30));
        QTRY_COMPARE(order, QStringList({"a", "b", "c"}));
    }

    void exceptionInHandBackGoesNoFurther()
    {
        bool nextRan = false;
        // Qt does not support exceptions thrown through its event loop, so this one has to be
        // caught around the closure. The second worker starts 20 ms later to show that hand-backs
        // still work after it.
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
        // Gives a call left in the event queue its chance to run, so the check that follows proves
        // the closures were dropped and not just late.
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
        // Blocks this thread without processing events, which gives the worker time to hand back
        // while its closure stays queued.
        QThread::msleep(100);
        WorkerHandBack::ShutDown();
        QCOMPARE(WorkerHandBack::Running(), 0);
        QCoreApplication::processEvents();
        QVERIFY(!ran);
    }

    void shutDownInsideAHandBack()
    {
        bool laterRan = false;
        // The worker of this closure is itself waiting for the closure to return, so a ShutDown
        // that simply waited for every worker would never end.
        WorkerHandBack::Start(0, [] { WorkerHandBack::ShutDown(); });
        WorkerHandBack::Start(20000, [&] { laterRan = true; });
        // Both workers exist before the first closure can run. The macro waits 5 seconds by
        // default, so the worker with a 20 second pause must be woken for this to pass.
        QTRY_COMPARE(WorkerHandBack::Running(), 0);
        QVERIFY(!laterRan);
    }

    // ---- work handed back in order ----

    void inOrderKeepsTheOrder_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("one") << 1;
        QTest::newRow("many, handed back in any order") << 40;
    }
    void inOrderKeepsTheOrder()
    {
        QFETCH(int, count);
        WorkerHandBack::TInOrder queue;
        QList<int> ran;
        // i is captured by value, because the loop has ended by the time the items run.
        for (int i = 0; i < count; ++i)
            queue.Later([&ran, i] { ran << i; });
        QVERIFY(ran.isEmpty()); // never inside the caller's stack
        QCOMPARE(queue.Waiting(), count);
        // The workers may hand back in any order, so a turn has to take the oldest waiting item
        // and not the one it was started for.
        QTRY_COMPARE(ran.size(), count);
        for (int i = 0; i < count; ++i)
            QCOMPARE(ran.at(i), i);
        // The last item has run, but its worker may still be finishing, so the count needs a wait
        // of its own.
        QTRY_COMPARE(WorkerHandBack::Running(), 0);
        QCOMPARE(queue.Waiting(), 0);
    }

    void inOrderItemHandedInByAnotherRunsAfterIt_data()
    {
        QTest::addColumn<bool>("now");
        QTest::newRow("handed in for later") << false;
        QTest::newRow("handed in to run now") << true;
    }
    void inOrderItemHandedInByAnotherRunsAfterIt()
    {
        QFETCH(bool, now);
        WorkerHandBack::TInOrder queue;
        QStringList ran;
        queue.Later([&] {
            ran << "a:start";
            const auto inner = [&] { ran << "c"; };
            if (now)
                queue.Now(inner);
            else
                queue.Later(inner);
            ran << "a:end";
        });
        queue.Later([&] { ran << "b"; });
        // Both rows expect the same order: when a hands in c, b is already waiting, and Now must
        // neither interrupt a nor overtake b.
        QTRY_COMPARE(ran, QStringList({"a:start", "a:end", "b", "c"}));
        QTRY_COMPARE(WorkerHandBack::Running(), 0);
    }

    void inOrderNotReenteredFromANestedEventLoop()
    {
        WorkerHandBack::TInOrder queue;
        QStringList ran;
        bool nestedTurnCame = false;
        queue.Later([&] {
            ran << "a:start";
            // Every other hand-back reaches the UI thread during this wait; only this item's own
            // worker still waits for it.
            QVERIFY(QTest::qWaitFor([] { return WorkerHandBack::Running() == 1; }, 5000));
            // Waiting counts b and c but not the running item, hence 2. Their turns came during
            // the nested loop and had to leave them alone, so b and c must still be run once a
            // ends, without turns of their own.
            nestedTurnCame = queue.Waiting() == 2 && queue.Busy();
            ran << "a:end";
        });
        queue.Later([&] { ran << "b"; });
        queue.Later([&] { ran << "c"; });
        QTRY_COMPARE(ran, QStringList({"a:start", "a:end", "b", "c"}));
        QVERIFY(nestedTurnCame);
        QVERIFY(!queue.Busy());
    }

    void inOrderRunAllTakesTheWaitingNow()
    {
        WorkerHandBack::TInOrder queue;
        QStringList ran;
        queue.Later([&] { ran << "a"; });
        queue.Later([&] { ran << "b"; });
        // Runs both items on the caller's stack, so the result can be compared at once without
        // processing events.
        queue.RunAll();
        QCOMPARE(ran, QStringList({"a", "b"}));
        // Their turns come afterwards and find nothing; a later item gets a turn of its own.
        queue.Later([&] { ran << "c"; });
        QTRY_COMPARE(WorkerHandBack::Running(), 0);
        QCOMPARE(ran, QStringList({"a", "b", "c"}));
    }

    void inOrderNowWaitsForTheRunningItem()
    {
        WorkerHandBack::TInOrder queue;
        QStringList ran;
        // The queue is idle, so Now runs the item before it returns. The inner call finds the
        // queue busy, so b is put off until a:end and still runs before the outer Now returns.
        queue.Now([&] {
            ran << "a:start";
            queue.Now([&] { ran << "b"; });
            ran << "a:end";
        });
        QCOMPARE(ran, QStringList({"a:start", "a:end", "b"}));
    }

    void inOrderExceptionGoesNoFurther()
    {
        WorkerHandBack::TInOrder queue;
        QStringList ran;
        // Thrown straight into the caller's stack, while the next one is thrown in a hand-back and
        // is a standard exception. The queue must also stop being busy after a throw, or "after"
        // would never run.
        queue.Now([] { throw Exception(QStringLiteral("Não conectado")); });
        queue.Later([] { throw std::runtime_error("lost"); });
        queue.Later([&] { ran << "after"; });
        QTRY_COMPARE(ran, QStringList({"after"}));
        QVERIFY(!queue.Busy());
    }

    void inOrderOwnerGoneDropsTheRest_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("destroyed before any turn") << "before";
        QTest::newRow("destroyed by its own item") << "inside";
        QTest::newRow("cleared by its own item") << "clear";
    }
    void inOrderOwnerGoneDropsTheRest()
    {
        QFETCH(QString, how);
        // Held by pointer so that an item can destroy the queue it is running from.
        auto queue = std::make_unique<WorkerHandBack::TInOrder>();
        QStringList ran;
        // With "inside", the queue goes away while its own item is still on the stack, so the code
        // that runs items must not touch the queue's members after the item returns.
        const auto end = [&] {
            ran << "a";
            if (how == QLatin1String("clear"))
                queue->Clear();
            else
                queue.reset();
        };
        queue->Later(end);
        queue->Later([&] { ran << "b"; });
        queue->Later([&] { ran << "c"; });
        // The three workers are already started, and their turns arrive after the queue is gone.
        // They must find nothing to run, and Running must still fall to 0.
        if (how == QLatin1String("before"))
            queue.reset();
        QTRY_COMPARE(WorkerHandBack::Running(), 0);
        QCoreApplication::processEvents();
        // With "before" not even a runs; in the other two cases a runs and takes b and c with it.
        QCOMPARE(ran, how == QLatin1String("before") ? QStringList() : QStringList({"a"}));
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
                    // A worker still counted at this point becomes exit code 3, which the parent's
                    // check for 0 catches. _Exit is used because the program is already running
                    // its exit handlers.
                    if (WorkerHandBack::Running() != 0)
                        std::_Exit(3);
                }
            };
            static TCheckAtExit check;
            // One worker blocked in its hand-back, the others asleep; then main() returns and
            // the application object goes away.
            for (int i = 0; i < 4; ++i)
                WorkerHandBack::Start(i == 0 ? 0 : 60000, [] { QThread::msleep(1); });
            // Long enough for the worker without a pause to reach its hand-back. This thread
            // processes no events meanwhile, so that worker stays blocked.
            QThread::msleep(50);
            return;
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The variable makes the new process take the child branch, and the function name passed
        // as argument keeps it from running the other tests.
        env.insert(QStringLiteral("TALVECAST_EXIT_WITH_WORKERS"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("exitWithSleepingWorkers")});
        // The limit of 50 seconds is below the 60 second pause, so a child that sleeps its workers
        // out is caught as a timeout.
        QVERIFY(child.waitForFinished(50000));
        QVERIFY2(clock.elapsed() < 50000, "the child waited for its sleeping workers");
        // Tells a crash during the shutdown from an exit with a failure code.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestWorkerHandBack)
#include "tst_workerhandback.moc"
