/*
 * Checks that the blocking waits keep the calling thread's events running, last at least the time
 * asked and end early once the application exits. Posted events, queued calls and timers serve as
 * probes, since they can run only while a wait processes events. The basic checks run the same
 * body for SleepNoFreeze and Delay, picked by name from the data rows; the nested, worker thread
 * and exit cases call a wait directly.
 */
#include "app/funcoes.h"
#include "platform/Waits.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Registering reserves a number that no other registered event type in the process has.
const QEvent::Type PingEvent = QEvent::Type(QEvent::registerEventType());

class TPingTarget : public QObject
{
public:
    int Pings = 0;

protected:
    // QObject::event passes types from QEvent::User upwards to this method, and registered types
    // lie in that range.
    void customEvent(QEvent *event) override
    {
        if (event->type() == PingEvent)
            ++Pings;
    }
};

using TWait = std::function<void(int)>;

// Any name other than "Delay" gives SleepNoFreeze. The cast to quint32 needs a time that is not
// negative.
TWait WaitNamed(const QString &name)
{
    if (name == QLatin1String("Delay"))
        return [](int ms) { Delay(quint32(ms)); };
    return [](int ms) { SleepNoFreeze(ms); };
}

} // namespace

class TestWaits : public QObject
{
    Q_OBJECT

    static void addWaits()
    {
        QTest::addColumn<QString>("wait");
        QTest::newRow("SleepNoFreeze") << "SleepNoFreeze";
        QTest::newRow("Delay") << "Delay";
    }

private slots:
    void eventsRunDuringTheWait_data() { addWaits(); }
    void eventsRunDuringTheWait()
    {
        QFETCH(QString, wait);
        TPingTarget target;
        QCoreApplication::postEvent(&target, new QEvent(PingEvent));
        bool queuedCallRan = false;
        // Without the queued connection the call would run at once, as target lives on this
        // thread, and would prove nothing about the wait.
        QMetaObject::invokeMethod(
            &target, [&] { queuedCallRan = true; }, Qt::QueuedConnection);
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(10);
        qint64 singleShotAt = -1;
        QElapsedTimer clock;
        clock.start();
        QTimer::singleShot(60, [&] { singleShotAt = clock.elapsed(); });
        // Posted during the wait, by a handler that runs inside it.
        QTimer::singleShot(30, [&] { QCoreApplication::postEvent(&target, new QEvent(PingEvent)); });

        WaitNamed(wait)(200);

        QVERIFY(clock.elapsed() >= 200);
        // One ping was posted before the wait and one by the timer at 30 ms.
        QCOMPARE(target.Pings, 2);
        QVERIFY(queuedCallRan);
        // About 20 ticks of 10 ms fit into 200 ms. Asking for only 5 leaves room for a loaded
        // machine.
        QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
        QVERIFY(singleShotAt >= 60);
    }

    void waitLastsAtLeastTheTimeAsked_data()
    {
        QTest::addColumn<QString>("wait");
        QTest::addColumn<int>("ms");
        // Two waits and four times give eight rows, with names such as "Delay 15 ms".
        for (const char *wait : {"SleepNoFreeze", "Delay"})
            for (int ms : {0, 1, 15, 120})
                QTest::addRow("%s %d ms", wait, ms) << wait << ms;
    }
    void waitLastsAtLeastTheTimeAsked()
    {
        QFETCH(QString, wait);
        QFETCH(int, ms);
        bool pendingRan = false;
        QMetaObject::invokeMethod(
            this, [&] { pendingRan = true; }, Qt::QueuedConnection);
        QElapsedTimer clock;
        clock.start();
        WaitNamed(wait)(ms);
        // The 64-bit cast keeps the product from overflowing an int, which would happen from 2148
        // ms upwards.
        QVERIFY2(clock.nsecsElapsed() >= qint64(ms) * 1000000,
                 qPrintable(QString::number(clock.nsecsElapsed())));
        QVERIFY(pendingRan); // even a zero wait lets what is pending run once
    }

    void nestedWaits_data()
    {
        QTest::addColumn<int>("outerMs");
        QTest::addColumn<int>("innerStartMs");
        QTest::addColumn<int>("innerMs");
        // The inner wait runs from about 20 to 170 ms. The outer one asked for 100 ms but lies
        // below it on the stack, so it cannot return before 170.
        QTest::newRow("inner ends after outer's time") << 100 << 20 << 150;
        // Here the inner wait is over at about 70 ms and the outer one must carry on to 200.
        QTest::newRow("inner ends before outer's time") << 200 << 20 << 50;
        QTest::newRow("inner with zero time") << 80 << 10 << 0;
    }
    void nestedWaits()
    {
        QFETCH(int, outerMs);
        QFETCH(int, innerStartMs);
        QFETCH(int, innerMs);
        QElapsedTimer clock;
        clock.start();
        qint64 innerStarted = -1;
        qint64 innerEnded = -1;
        int ticksDuringInner = 0;
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(5);
        // The timer fires while Delay processes events, so this wait starts inside the other one.
        QTimer::singleShot(innerStartMs, [&] {
            innerStarted = clock.elapsed();
            const int before = ticks;
            SleepNoFreeze(innerMs);
            ticksDuringInner = ticks - before;
            innerEnded = clock.elapsed();
        });

        Delay(quint32(outerMs));

        const qint64 outerEnded = clock.elapsed();
        QVERIFY(innerStarted >= innerStartMs);
        QVERIFY(innerEnded - innerStarted >= innerMs);
        QVERIFY(outerEnded >= outerMs);
        QVERIFY(outerEnded >= innerEnded);
        // With a zero inner wait the 5 ms ticker may not come due, so the row with innerMs 0 is
        // left out.
        if (innerMs >= 50)
            QVERIFY2(ticksDuringInner > 0, "events must run inside the inner wait too");
    }

    void waitOnAWorkerThread()
    {
        // A thread with its own event loop may wait too; its events run, the UI thread is not involved.
        QThread thread;
        QObject onThread;
        onThread.moveToThread(&thread);
        thread.start();
        bool timerRan = false;
        qint64 waited = -1;
        // onThread lives on the worker thread, so the call is queued there and runs in that
        // thread's event loop.
        QMetaObject::invokeMethod(&onThread, [&] {
            // Started on the worker, the timer belongs to that thread and can fire at 10 ms only
            // if SleepNoFreeze processes its events.
            QTimer::singleShot(10, [&] { timerRan = true; });
            QElapsedTimer clock;
            clock.start();
            SleepNoFreeze(60);
            waited = clock.elapsed();
        });
        QTRY_VERIFY(waited >= 0);
        // The thread must be finished before its QThread object is destroyed, as Qt aborts the
        // program otherwise.
        thread.quit();
        thread.wait();
        QVERIFY(timerRan);
        QVERIFY(waited >= 60);
    }

    // Must stay last: once the application has been told to exit, Qt ends every event loop at once.
    void exitEndsRunningAndLaterWaits()
    {
        QElapsedTimer clock;
        clock.start();
        QTimer::singleShot(30, [] { QCoreApplication::exit(0); });
        // The result is false when the exit cut the wait short. The exit itself comes from a timer
        // that runs inside this wait.
        QVERIFY(!WaitProcessingEvents(20000));
        QVERIFY2(clock.elapsed() < 20000, "the wait must end when the application exits");
        clock.restart();
        // Later waits must not spin or hang either.
        QVERIFY(!WaitProcessingEvents(20000));
        QVERIFY(clock.elapsed() < 20000);
    }
};

QTEST_GUILESS_MAIN(TestWaits)
#include "tst_waits.moc"
