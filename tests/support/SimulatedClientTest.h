#pragma once
// The whole of main() for a test that drives the engine against the simulated client.

#include "host/uZUduvuz.Desktop.h"
#include "platform/TApplication.h"
#include "tests/support/SimulatedClientRun.h"

#include <QTest>

// The scratch program folder, the runtime, the application object and the desktop side of the
// engine, then the test; the arguments are those of StartSimulatedClientRun.
template <class TTest> int RunSimulatedClientTest(int argc, char **argv, int PQrIntervalMs, bool PConsoleLog)
{
    QTemporaryDir appDir;
    if (!StartSimulatedClientRun(appDir, PQrIntervalMs, PConsoleLog))
        return 1;
    TApplication app(argc, argv);
    InstallZUduvuzDesktop();
    TTest test;
    return QTest::qExec(&test, argc, argv);
}
