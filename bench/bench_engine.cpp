// The engine's costs against the simulated web client, with AutoDelay 0:
//  1. time from Send to the call arriving in the page (median and 99th percentile);
//  2. SendFile of a large file: peak memory of this process above its level before the send, as a
//     multiple of the file size (the browser's own processes are not counted);
//  3. CPU of this process while the paired engine idles.
//
// Usage (offscreen): bench_engine [SENDS=1000] [FILE_MB=16] [IDLE_SECONDS=60]

#include "engine/uZUduvuz.ConfigCEF.h"
#include "engine/uZUduvuz.h"
#include "host/uZUduvuz.Console.h"
#include "host/uZUduvuz.Desktop.h"
#include "platform/DialogService.h"
#include "platform/ProcessMemory.h"
#include "platform/TApplication.h"
#include "platform/TChromium.h"
#include "platform/Waits.h"
#include "tests/support/ConsolePageEval.h"
#include "tests/support/SimulatedClientRun.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

QVariant Eval(const QString &PCode)
{
    return EvalInConsolePage(PCode, 30000);
}

// Tests first and then pauses, so a time measured through it is coarse by about one 20 ms step
// plus the cost of the condition itself.
bool WaitFor(const std::function<bool()> &PCondition, int PMs)
{
    QElapsedTimer t;
    t.start();
    while (!PCondition()) {
        if (t.elapsed() > PMs)
            return false;
        // Events must be handled during the pause, since the engine's state and the page's answers
        // change through them.
        SleepNoFreeze(20);
    }
    return true;
}

// User plus system time, to be used as the difference of two readings. RUSAGE_SELF leaves out
// child processes, so the browser's work is not included.
double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    const int sends = argc > 1 ? atoi(argv[1]) : 1000;
    const int fileMb = argc > 2 ? atoi(argv[2]) : 16;
    const int idleSeconds = argc > 3 ? atoi(argv[3]) : 60;

    QTemporaryDir appDir;
    // Runs before the application object is created, so the prepared surroundings are in place
    // when it and the engine start.
    if (!StartSimulatedClientRun(appDir, 600000))
        return 1;
    TApplication app(argc, argv);
    InstallZUduvuzDesktop();
    Dialogs::SetNonInteractive(true);

    auto engine = std::make_unique<ZUduvuz>();
    engine->Config()->SetAutoDelay(0);
    engine->FormQrCodeStart(false);
    // Each stage that fails has its own exit status: 1 for preparing the run, 2 for the QR code, 3
    // for the pairing.
    if (!WaitFor(
            [] { return Eval(QStringLiteral("window.SimHooks ? SimHooks.phase() : ''")).toString() == "qr"; },
            60000))
        return 2;
    Eval(QStringLiteral("SimHooks.pair()"));
    if (!WaitFor([&] { return engine->Authenticated(); }, 60000))
        return 3;
    SleepNoFreeze(1000);

    // 1. Send to page: one send every 10 ms, page arrival times read back at the end.
    Eval(QStringLiteral("SimHooks.clearLogs(); true"));
    // Indexed by the number in the message text, which is how an arrival finds its send time
    // again.
    QVector<qint64> sentAt(sends);
    for (int i = 0; i < sends; ++i) {
        sentAt[i] = QDateTime::currentMSecsSinceEpoch();
        engine->Send(QStringLiteral("11988880001"), QStringLiteral("bench %1").arg(i));
        SleepNoFreeze(10);
    }
    QJsonArray calls;
    WaitFor(
        [&] {
            // Rebuilt on each poll, because the page returns its whole record each time and
            // appending would count calls twice.
            calls = QJsonArray();
            const auto all =
                QJsonDocument::fromJson(Eval("JSON.stringify(SimHooks.calls())").toString().toUtf8()).array();
            for (const QJsonValue &c : all)
                if (c.toObject().value("fn").toString() == QLatin1String("sendMessageToID"))
                    calls << c;
            return calls.size() >= sends;
        },
        60000);
    QVector<double> latency;
    for (const QJsonValue &c : calls) {
        const QString text = c.toObject().value("args").toArray().at(1).toString();
        // Skips the six characters of "bench ", so "bench 17" gives 17. Matching by number keeps
        // the latencies right even when calls are lost or arrive out of order.
        const int i = text.mid(6).toInt();
        if (i >= 0 && i < sends)
            latency << double(c.toObject().value("at").toDouble() - sentAt[i]);
    }
    // The percentiles are read by position: with 1000 arrivals the median is entry 500 and the
    // 99th percentile entry 990. With only 10 arrivals the latter is entry 9, the slowest.
    std::sort(latency.begin(), latency.end());
    if (!latency.isEmpty())
        std::printf("send to page: %d of %d arrived, median %.1f ms, p99 %.1f ms\n", int(latency.size()),
                    sends, latency[latency.size() / 2],
                    latency[std::min<int>(latency.size() - 1, latency.size() * 99 / 100)]);

    // 2. SendFile memory.
    const QString big = appDir.filePath(QStringLiteral("big.pdf"));
    {
        // The inner scope closes the file, so its data is flushed before SendFile reads it, and
        // frees the chunk before the memory level is taken.
        QFile f(big);
        f.open(QIODevice::WriteOnly);
        QByteArray chunk(1024 * 1024, '\0');
        for (int i = 0; i < chunk.size(); ++i)
            chunk[i] = char(i * 31 + 7);
        // Writing one chunk repeatedly gives the exact size without holding the whole file in
        // memory.
        for (int mb = 0; mb < fileMb; ++mb)
            f.write(chunk);
    }
    SleepNoFreeze(500);
    // The peak is sampled on a thread of its own: SendFile encodes on the UI thread.
    const qint64 before = qint64(ProcessMemory::ResidentBytes() / 1024);
    // Both values are shared between two threads and so are atomic. Once the sampler runs, it
    // alone writes the peak, which is why a plain compare and store is enough there.
    std::atomic<bool> sampling{true};
    std::atomic<qint64> sampledPeak{before};
    std::thread sampler([&] {
        while (sampling) {
            const qint64 now = qint64(ProcessMemory::ResidentBytes() / 1024);
            if (now > sampledPeak)
                sampledPeak = now;
            // A peak shorter than this interval can be missed.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    Eval(QStringLiteral("SimHooks.clearLogs(); true"));
    QElapsedTimer sendFileTime;
    sendFileTime.start();
    engine->SendFile(QStringLiteral("11988880001"), big, QStringLiteral("arquivo"));
    // Read as soon as SendFile returns, so it covers the work done inside the call; the later
    // reading also includes the handover to the page.
    const qint64 afterEncode = sampledPeak;
    const bool arrived = WaitFor(
        [] { return Eval("SimHooks.calls().filter(c => c.fn === 'sendImage').length").toInt() > 0; }, 120000);
    const qint64 arrivalMs = sendFileTime.elapsed();
    // Sampling goes on for half a second after the arrival, to catch memory still rising then.
    SleepNoFreeze(500);
    sampling = false;
    // The thread has to be joined before its object is destroyed, and the final peak is read only
    // once nothing changes it.
    sampler.join();
    const qint64 peak = sampledPeak;
    std::printf("SendFile %d MB: while reading and encoding %.1f MB above\n", fileMb,
                (afterEncode - before) / 1024.0);
    if (arrived)
        std::printf("SendFile %d MB: in the page after %lld ms\n", fileMb, arrivalMs);
    else
        std::printf("SendFile %d MB: never reached the page\n", fileMb);
    // The levels are in KB: 65536 KB above the start is 64 MB, which for a 16 MB file prints as
    // 4.00 x.
    std::printf("SendFile %d MB: peak %.1f MB above the level before the send = %.2f x the file size\n",
                fileMb, (peak - before) / 1024.0, (peak - before) / 1024.0 / fileMb);

    // 3. Idle CPU of this process.
    const double cpu0 = CpuSeconds();
    QElapsedTimer idle;
    idle.start();
    // Events keep running here, so the cost of the engine's own timers is part of the idle figure.
    SleepNoFreeze(idleSeconds * 1000);
    const double cpu = CpuSeconds() - cpu0;
    // Divided by the time that really passed: 0.6 s of processor time over 60 s is 1 % of a core.
    std::printf("idle paired engine: %.2f %% of a core over %d s\n", 100.0 * cpu / (idle.elapsed() / 1000.0),
                idleSeconds);

    engine->Disconnect();
    // The engine is destroyed while the application object still exists.
    engine.reset();
    return 0;
}
