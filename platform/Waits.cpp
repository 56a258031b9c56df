#include "platform/Waits.h"

#include "platform/ApplicationState.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <climits>

bool WaitProcessingEvents(qint64 ms)
{
    if (!QCoreApplication::instance()) {
        // No event loop to keep alive (a tool or early start-up): a plain sleep does.
        if (ms > 0)
            QThread::msleep(static_cast<unsigned long>(ms));
        return true;
    }
    if (ApplicationTerminating())
        return false;
    if (ms <= 0) {
        QCoreApplication::processEvents();
        return !ApplicationTerminating();
    }

    QElapsedTimer elapsed;
    elapsed.start();
    const qint64 totalNs = ms * 1000000;
    for (;;) {
        const qint64 leftNs = totalNs - elapsed.nsecsElapsed();
        if (leftNs <= 0)
            return true;
        // A nested event loop sleeps in the dispatcher until an event or the timer arrives.
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(int(qMin<qint64>((leftNs + 999999) / 1000000, INT_MAX)));
        loop.exec();
        // The timer still running means someone else ended the loop: QCoreApplication::exit()
        // ends every loop of the thread, and every later loop returns at once until the main loop
        // restarts. Going round again would spin, so give up.
        if (timer.isActive() || ApplicationTerminating())
            return false;
    }
}

void SleepNoFreeze(int PTimeOut)
{
    WaitProcessingEvents(PTimeOut);
}
