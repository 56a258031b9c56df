// Time from the Yes to the close question to the end of the process, for the main window with a
// paired session against the simulated web client (offscreen). Runs itself once per close as a
// child program, which prints the moment of the Yes; the parent takes the moment the child ended.
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_close [RUNS]

#include "app/uBotDAO.h"
#include "app/uServicoPrincipal.h"
#include "app/u_principal.h"
#include "engine/uZUduvuz.ConfigCEF.h"
#include "engine/uZUduvuz.h"
#include "host/uZUduvuz.Desktop.h"
#include "platform/DialogService.h"
#include "platform/TApplication.h"
#include "platform/Waits.h"
#include "tests/support/ConsolePageEval.h"
#include "tests/support/SimulatedClientRun.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

bool WaitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        WaitProcessingEvents(20);
    }
    return true;
}

// The program as app/main.cpp runs it, paired, then closed with Yes.
int Child(int argc, char **argv)
{
    QTemporaryDir appDir;
    InstallZUduvuzDesktop();
    if (!StartSimulatedClientRun(appDir, 2000))
        return 1;
    TApplication app(argc, argv);
    int result = 0;
    {
        TBotDAO dao(nullptr, appDir.filePath(QStringLiteral("ERP.INI")));
        dao.codigo_cliente = 1; // logged in: the settings window stays closed
        TfrmPrincipal window(dao);
        window.show();
        QTimer::singleShot(0, &window, [&] {
            window.SpeedButton1->click();
            const auto phase = [] {
                return EvalInConsolePage(QStringLiteral("window.SimHooks ? SimHooks.phase() : ''"), 10000)
                    .toString();
            };
            if (!WaitFor([&] { return phase() == QStringLiteral("qr"); }, 60000) ||
                !EvalInConsolePage(QStringLiteral("SimHooks.pair()")).toBool() ||
                !WaitFor([&] { return window.Servico()->Inject1->Authenticated(); }, 60000)) {
                std::fprintf(stderr, "pairing failed\n");
                std::exit(2);
            }
            Dialogs::QueueAnswer(mrYes);
            std::printf("yes %lld\n", QDateTime::currentMSecsSinceEpoch());
            std::fflush(stdout);
            window.close();
        });
        result = app.exec();
    }
    FreeGlobalCEFApp();
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0)
        return Child(argc, argv);
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? qMax(1, atoi(argv[1])) : 3;
    for (int i = 0; i < runs; ++i) {
        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")});
        if (!child.waitForFinished(180000)) {
            std::fprintf(stderr, "the program did not end\n");
            return 1;
        }
        const qint64 ended = QDateTime::currentMSecsSinceEpoch();
        const QByteArray out = child.readAllStandardOutput();
        const int at = out.indexOf("yes ");
        if (at < 0 || child.exitCode() != 0) {
            std::fprintf(stderr, "run %d failed (exit %d)\n%s", i + 1, child.exitCode(),
                         child.readAllStandardError().constData());
            return 1;
        }
        const qint64 yes = out.mid(at + 4).split('\n').first().toLongLong();
        std::printf("run %d: Yes to process end %lld ms\n", i + 1, ended - yes);
        std::fflush(stdout);
    }
    return 0;
}
