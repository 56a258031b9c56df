// A long seeded random walk over the engine's pairing and session calls and the simulated phone,
// checking after every step what the engine's state tests check (see tests/support/EngineWalk.h),
// then the operator's way back: close, start, pair, send, close, no browser process left.
//
// Usage (offscreen): bench_engine_walk [STEPS=2000] [SEED=time]
// Prints the seed, then a running count once a second; when a check fails it prints the seed and
// the whole list of calls made, and ends with status 1.

#include "engine/uZUduvuz.h"
#include "host/uZUduvuz.Desktop.h"
#include "platform/DialogService.h"
#include "platform/TApplication.h"
#include "tests/support/EngineWalk.h"
#include "tests/support/SimulatedClientRun.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char **argv)
{
    const int steps = argc > 1 ? atoi(argv[1]) : 2000;
    const quint32 seed =
        argc > 2 ? quint32(strtoul(argv[2], nullptr, 10)) : quint32(QDateTime::currentMSecsSinceEpoch());

    QTemporaryDir appDir;
    if (!StartSimulatedClientRun(appDir, 700))
        return 2;
    TApplication app(argc, argv);
    InstallZUduvuzDesktop();
    Dialogs::SetNonInteractive(true);

    auto engine = std::make_unique<ZUduvuz>();
    engine->Config()->SetAutoDelay(0);
    engine->OnGetQrCode = [](QObject *, const TResultQRCodeClass *) {};
    std::printf("random walk: seed %u, %d steps\n", seed, steps);
    std::fflush(stdout);

    QElapsedTimer took;
    took.start();
    EngineWalk::TWalk walk(*engine, seed);
    const bool ok = walk.Run(steps) && walk.Finish();
    const double seconds = double(took.elapsed()) / 1000.0;
    if (!ok) {
        std::printf("FAILED after %.1f s\n%s", seconds, qPrintable(walk.Report()));
        return 1;
    }
    std::printf("passed: %d steps in %.1f s (%.2f steps/s)\n", steps, seconds, steps / seconds);
    return 0;
}
