// How much processor time a 5-second Delay costs, compared with a wait that polls the event
// queue without sleeping. Target: the Delay uses below 2 % of its wall time.
//
// Usage: bench_delay [milliseconds] [--no-spin]

#include "app/funcoes.h"
#include "platform/TApplication.h"

#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/resource.h>
#endif

namespace {

// User plus system time of the whole process, in microseconds.
qint64 ProcessCpuMicroseconds()
{
#ifdef Q_OS_WIN
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto toUs = [](const FILETIME &t) {
        return ((qint64(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10;
    };
    return toUs(kernel) + toUs(user);
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (qint64(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000000 + usage.ru_utime.tv_usec +
           usage.ru_stime.tv_usec;
#endif
}

// The wait as a plain polling loop would do it: process events again and again, never sleeping.
void BusySpin(quint32 ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < qint64(ms))
        QCoreApplication::processEvents();
}

template <typename Wait> void Measure(const char *name, quint32 ms, Wait wait)
{
    // A timer like the ones the program keeps running (connect and monitor timers), to show
    // that events are handled while waiting.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(100);

    QElapsedTimer wall;
    const qint64 cpuBefore = ProcessCpuMicroseconds();
    wall.start();
    wait(ms);
    const qint64 wallUs = wall.nsecsElapsed() / 1000;
    const qint64 cpuUs = ProcessCpuMicroseconds() - cpuBefore;
    std::printf("%-10s wall %8.1f ms   cpu %8.1f ms   cpu/wall %6.2f %%   timer ticks %d\n", name,
                wallUs / 1000.0, cpuUs / 1000.0, 100.0 * double(cpuUs) / double(wallUs), ticks);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    quint32 ms = 5000;
    for (const QString &arg : args)
        if (arg.toUInt() > 0)
            ms = arg.toUInt();

    Measure("Delay", ms, [](quint32 wait) { Delay(wait); });
    if (!args.contains(QStringLiteral("--no-spin")))
        Measure("busy-spin", ms, BusySpin);
    return 0;
}
