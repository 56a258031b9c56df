// The orders in which an operator pairs, stops and closes, in real Chromium (Qt WebEngine,
// offscreen) against the simulated web client: each sequence ends in its stated status, with at
// most one page host at any time, a status that matches the page, a Send that reaches the page
// where paired, and no browser process left after the final Disconnect. Then a seeded random walk
// over the same calls and the simulated phone (TALVECAST_WALK_SEED, TALVECAST_WALK_STEPS), and
// last the program closing while the QR window is up.

#include "engine/uZUduvuz.ConfigCEF.h"
#include "engine/uZUduvuz.JS.h"
#include "engine/uZUduvuz.h"
#include "host/uZUduvuz.Console.h"
#include "host/uZUduvuz.Desktop.h"
#include "host/uZUduvuz.FrmQRCode.h"
#include "platform/DialogService.h"
#include "platform/Exceptions.h"
#include "platform/TApplication.h"
#include "platform/THttpDownload.h"
#include "tests/support/EngineWalk.h"
#include "tests/support/SimulatedClientTest.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace EngineWalk;

// Lets a status travel through QVariant, which the data table's "status" column needs.
Q_DECLARE_METATYPE(TStatusType)

class TstEngineStates : public QObject
{
    Q_OBJECT

    std::unique_ptr<ZUduvuz> FEngine;
    // Made anew for every row by init(), so the highest host count and the process ids it holds
    // belong to one flow.
    std::unique_ptr<TWatch> FWatch;
    // Set to zero in init() and again by the "disconnect" step, so "no qr" counts only codes shown
    // since then.
    int FQrCodes = 0;
    // The application starts pairing again from its status handler once the session has ended.
    bool FRestartOnDestroy = false;
    int FRestarts = 0;
    QProcess FServer;
    // Built in initTestCase from the port that the test server reports; used by the stalled
    // download step alone.
    QString FStallUrl;

    QString ReadyTitles() { return Eval(QStringLiteral("JSON.stringify(SimHooks.titles())")).toString(); }

    // Carries out one named step together with the checks that belong to it. A failed check only
    // leaves this method, so sequences() asks currentTestFailed after each step. A name that
    // matches nothing fails the test, which catches a typing error in the table.
    void Do(const QString &PStep)
    {
        if (PStep == QLatin1String("style:desktop")) {
            FEngine->SetQrCodeStyle(Ft_Desktop);
        } else if (PStep == QLatin1String("start")) {
            FEngine->FormQrCodeStart(true);
            QVERIFY(ZUduvuzConsole());
        } else if (PStep == QLatin1String("qr")) {
            // The page phase is checked in both styles, but only the desktop style has a window
            // that must show as well.
            QTRY_COMPARE_WITH_TIMEOUT(Phase(), QString("qr"), 20000);
            if (FEngine->FormQrCodeType() == Ft_Desktop)
                QTRY_VERIFY_WITH_TIMEOUT(FEngine->FormQrCodeShowing(), 10000);
        } else if (PStep == QLatin1String("cancel")) {
            // The answer has to be waiting before close(), which asks for confirmation within the
            // call.
            Dialogs::QueueAnswer(mrYes);
            QVERIFY(FrmConsole->FrmQRCode->isVisible());
            FrmConsole->FrmQRCode->close();
            QVERIFY(!FrmConsole->FrmQRCode->isVisible());
            QCOMPARE(FEngine->Status(), Server_Disconnected);
        } else if (PStep == QLatin1String("style:http")) {
            FEngine->SetQrCodeStyle(Ft_Http);
            QCOMPARE(FEngine->Status(), Server_Disconnected);
        } else if (PStep == QLatin1String("stop")) {
            // Read before the stop, since the style decides which of two outcomes is right: a
            // closed host or merely a hidden window.
            const bool web = FEngine->FormQrCodeType() == Ft_Http;
            FEngine->FormQrCodeStop();
            if (web) {
                // The web mode's stop closes the host in order.
                QCOMPARE(FEngine->Status(), Inject_Destroy);
                QVERIFY(!ZUduvuzConsole());
            } else {
                // The desktop mode's stop only hides the QR window; the page still waits for the phone.
                QVERIFY(!FEngine->FormQrCodeShowing());
            }
        } else if (PStep == QLatin1String("pair")) {
            // Waits for the code itself, so a sequence may go from "start" straight to "pair"
            // without a "qr" step.
            QTRY_COMPARE_WITH_TIMEOUT(Phase(), QString("qr"), 20000);
            QVERIFY(!FEngine->Authenticated());
            QVERIFY(Eval(QStringLiteral("SimHooks.pair()")).toBool());
        } else if (PStep == QLatin1String("ready")) {
            QTRY_VERIFY_WITH_TIMEOUT(FEngine->Authenticated(), 30000);
        } else if (PStep == QLatin1String("phone logout")) {
            QVERIFY(Eval(QStringLiteral("SimHooks.logoutFromPhone()")).toBool());
            QTRY_COMPARE_WITH_TIMEOUT(FEngine->Status(), Inject_Destroy, 30000);
            QTRY_VERIFY(!ZUduvuzConsole());
        } else if (PStep == QLatin1String("disconnect")) {
            // Cleared before Disconnect rather than after it: with the restart armed, a new
            // session starts from inside that call, and a code it showed there must stay counted.
            FQrCodes = 0;
            FEngine->Disconnect();
        } else if (PStep == QLatin1String("no qr")) {
            // The count is read only after the login is through; earlier, zero could just mean
            // that the page was still loading.
            QTRY_VERIFY_WITH_TIMEOUT(FEngine->Authenticated(), 30000);
            QCOMPARE(FQrCodes, 0);
            QVERIFY(!ReadyTitles().contains(QStringLiteral("Conectar")));
        } else if (PStep == QLatin1String("shutdown no")) {
            Dialogs::QueueAnswer(mrNo);
            QVERIFY_THROWS_EXCEPTION(EAbort, FEngine->ShutDown(true));
            QVERIFY(FEngine->Authenticated());
        } else if (PStep == QLatin1String("restart on destroy")) {
            // Only arms the status handler, which starts the new session at the next
            // Inject_Destroy and then disarms itself.
            FRestartOnDestroy = true;
        } else if (PStep == QLatin1String("double start while the script downloads")) {
            // The script comes from a server that never finishes the answer: the start waits for
            // the download with events running, and a second click lands in that wait.
            QVERIFY(!FStallUrl.isEmpty());
            FEngine->InjectJS()->JSURL = FStallUrl;
            // Bounds the wait on the stalled server; the lower limit of 1500 ms checked below
            // depends on this value.
            FEngine->InjectJS()->AutoUpdateTimeOut = 2;
            FEngine->InjectJS()->ShowDownloadErrors = false;
            // Dates the last script update 30 days back, so that the start goes for a download
            // instead of using the script at hand.
            GlobalCEFApp->PathJsUpdate = QDateTime::currentDateTime().addDays(-30);
            bool secondRan = false;
            // Fires 300 ms into the outer start, while that call is still waiting and handling
            // events. The flag is set after the inner call returns, so it also shows that the
            // second click did not hang.
            QTimer::singleShot(300, this, [&] {
                FEngine->FormQrCodeStart(true);
                secondRan = true;
            });
            QElapsedTimer took;
            took.start();
            FEngine->FormQrCodeStart(true);
            // Later starts must not meet the stalled server again.
            FEngine->InjectJS()->JSURL.clear();
            QVERIFY(secondRan);
            QVERIFY(took.elapsed() >= 1500); // it really waited for the download
            QCOMPARE(PageHosts(), 1);
            // init() emptied the list of dialogs, so the single entry is the refusal of the second
            // start; the first one goes on and ends with the only host.
            QCOMPARE(Dialogs::Shown().size(), 1);
            QCOMPARE(Dialogs::Shown().first().Text, MessageText(Text_Inject_StartInProgress));
        } else {
            QFAIL(qPrintable("unknown step " + PStep));
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(GlobalCEFApp && GlobalCEFApp->IniFIle());
        Dialogs::SetNonInteractive(true);
        FEngine = std::make_unique<ZUduvuz>();
        FEngine->Config()->SetAutoDelay(0);
        FEngine->OnGetQrCode = [this](QObject *, const TResultQRCodeClass *q) {
            if (q && !q->AQrCode().isEmpty())
                ++FQrCodes;
        };
        FEngine->OnGetStatus = [this](QObject *) {
            if (FRestartOnDestroy && FEngine->Status() == Inject_Destroy) {
                // Disarmed before the start, because the new session reports its statuses through
                // this same handler and a later Inject_Destroy would otherwise start yet another
                // one.
                FRestartOnDestroy = false;
                ++FRestarts;
                FEngine->FormQrCodeStart(true);
            }
        };

        // The local HTTPS server with its own CA, for a script download that hangs.
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        // A failure in initTestCase makes Qt Test skip all cases, not just the one that needs the
        // server.
        QVERIFY2(!python.isEmpty(), "python3 is needed for the test server");
        // Static, because the server goes on using both folders long after this method has
        // returned.
        static QTemporaryDir root, work;
        FServer.setProgram(python);
        FServer.setArguments({QStringLiteral(TALVECAST_SOURCE_DIR "/tests/net/https_test_server.py"),
                              root.path(), work.path()});
        // Only the error output is passed on; standard output stays readable for the line of JSON
        // that names the CA file and the ports.
        FServer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FServer.start();
        QVERIFY(FServer.waitForStarted());
        QVERIFY2(FServer.waitForReadyRead(60000), "the test server did not report its ports");
        const QJsonObject info = QJsonDocument::fromJson(FServer.readLine()).object();
        // The server's certificate comes from its own CA, which the download would not accept
        // without this file.
        THttpDownload::SetExtraCaFile(info.value(QLatin1String("ca")).toString());
        FStallUrl =
            QStringLiteral("https://localhost:%1/stall")
                .arg(info.value(QLatin1String("ports")).toObject().value(QLatin1String("good")).toInt());
    }

    // Runs before every test function and every data row. Each flow begins without a host and in
    // the web style; a row that wants the desktop window says so with a "style:desktop" step.
    void init()
    {
        Dialogs::ClearShown();
        FQrCodes = 0;
        FRestarts = 0;
        FRestartOnDestroy = false;
        QCOMPARE(PageHosts(), 0);
        if (FEngine->FormQrCodeType() != Ft_Http)
            FEngine->SetQrCodeStyle(Ft_Http);
        FWatch = std::make_unique<TWatch>(FEngine.get());
    }

    void cleanup()
    {
        // Every flow ends with the operator closing the session; the next one starts logged out.
        if (FrmConsole)
            Eval(QStringLiteral("localStorage.removeItem('websim.session'); true"));
        // A row that failed early may have left the restart armed, and the Disconnect below would
        // then open a new session.
        FRestartOnDestroy = false;
        // Without a host there is nothing to close, and the status may rightly stay what it was,
        // so Inject_Destroy is expected only if one was open.
        const bool hadHost = ZUduvuzConsole() != nullptr;
        FEngine->Disconnect();
        if (hadHost)
            QCOMPARE(FEngine->Status(), Inject_Destroy);
        QVERIFY(!ZUduvuzConsole());
        QCOMPARE(PageHosts(), 0);
        QVERIFY(FWatch->ProcessesGone(15000));
        // Looks at the highest count during the whole flow, which also catches two hosts that
        // overlapped briefly between the checks after each step.
        QVERIFY2(FWatch->MaxHosts <= 1, qPrintable(QString::number(FWatch->MaxHosts)));
    }

    void sequences_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<TStatusType>("status");
        QTest::addColumn<bool>("sends");
        // The steps are split at commas with no trimming: "start,qr,stop" gives three steps, so a
        // step name cannot contain a comma and no space may follow one.
        const auto row = [](const char *name, const QString &steps, TStatusType status, bool sends) {
            QTest::newRow(name) << steps.split(QLatin1Char(',')) << status << sends;
        };
        row("start, cancel, start, pair", "style:desktop,start,qr,cancel,start,qr,pair,ready",
            Inject_Initialized, true);
        row("start, style change, start, pair", "start,qr,style:desktop,start,qr,pair,ready",
            Inject_Initialized, true);
        row("start, stop, start, pair", "start,qr,stop,start,qr,pair,ready", Inject_Initialized, true);
        // Has no "start" of its own; the first step makes both start calls.
        row("double start while the script downloads",
            "double start while the script downloads,qr,pair,ready", Inject_Initialized, true);
        row("pair, phone logout, start, pair", "start,pair,ready,phone logout,start,pair,ready",
            Inject_Initialized, true);
        // The second half has no "pair" step, so only the login saved in the profile can bring the
        // session up.
        row("pair, disconnect, start: saved login, no code", "start,pair,ready,disconnect,start,no qr",
            Inject_Initialized, true);
        row("pair, shut down answered No, send", "start,pair,ready,shutdown no", Inject_Initialized, true);
        // No "start" follows the disconnect: the status handler makes that call.
        row("pair, restart on Inject_Destroy after a disconnect",
            "start,pair,ready,restart on destroy,disconnect,no qr", Inject_Initialized, true);
        // Nobody pairs here, so the flow ends still waiting for the phone and no message is sent.
        row("start, stop in the desktop mode", "style:desktop,start,qr,stop", Server_ConnectingReaderCode,
            false);
    }

    void sequences()
    {
        QFETCH(QStringList, steps);
        QFETCH(TStatusType, status);
        QFETCH(bool, sends);
        for (const QString &step : steps) {
            Do(step);
            // Without this the next steps would run on from a broken state and bury the first
            // failure; the message names the step that failed.
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("at step: ") + step));
            QVERIFY2(PageHosts() <= 1, qPrintable(step));
        }
        if (steps.contains(QStringLiteral("restart on destroy"))) {
            // Exactly one restart: none means that the handler missed the end of the session, more
            // that it was not disarmed.
            QCOMPARE(FRestarts, 1);
            QVERIFY2(FWatch->Pids.size() >= 2, "the restart has a browser of its own");
        }
        QTRY_COMPARE_WITH_TIMEOUT(FEngine->Status(), status, 10000);
        QVERIFY(ZUduvuzConsole());
        if (status == Inject_Initialized) {
            QCOMPARE(Phase(), QString("ready"));
            // A matching phase alone says nothing about the injected script; the WAPI object shows
            // that it is in the page.
            QCOMPARE(Eval(QStringLiteral("typeof window.WAPI")).toString(), QString("object"));
        }
        // The row's name is part of the text, so a message from another row cannot pass for this
        // one.
        if (sends)
            QVERIFY(SendReachesPage(*FEngine, QStringLiteral("depois de ") + QTest::currentDataTag()));
    }

    void randomWalk()
    {
        // Without the variable the seed is the clock in milliseconds cut to 32 bits, so each run
        // walks differently. It is logged before the walk begins, which keeps a failing run
        // repeatable even if it never reaches the report.
        const quint32 seed = qEnvironmentVariableIsSet("TALVECAST_WALK_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("TALVECAST_WALK_SEED"))
                                 : quint32(QDateTime::currentMSecsSinceEpoch());
        const int steps = qEnvironmentVariableIsSet("TALVECAST_WALK_STEPS")
                              ? qEnvironmentVariableIntValue("TALVECAST_WALK_STEPS")
                              : 200;
        qInfo("random walk: seed %u, %d steps (TALVECAST_WALK_SEED and TALVECAST_WALK_STEPS repeat it)", seed,
              steps);
        TWalk walk(*FEngine, seed);
        // Finish is skipped when a step has failed, and the report then describes the walk as it
        // stopped.
        const bool ok = walk.Run(steps) && walk.Finish();
        QVERIFY2(ok, qPrintable(walk.Report()));
    }

    // Last: the program closes while the QR window shows; the runtime goes with it.
    void closeWhileTheQrWindowIsUp()
    {
        Do(QStringLiteral("style:desktop"));
        Do(QStringLiteral("start"));
        Do(QStringLiteral("qr"));
        QVERIFY(FrmConsole->FrmQRCode->isVisible());
        // A QPointer turns null when its object is deleted, so the check after the shutdown proves
        // that the window was destroyed and not just hidden.
        QPointer<TFrmQRCode> qrWindow = FrmConsole->FrmQRCode;
        FEngine->ShutDownPauseMs = 200;
        Dialogs::QueueAnswer(mrYes);
        FEngine->ShutDown(true);
        QCOMPARE(FEngine->Status(), Inject_Destroy);
        QVERIFY(!ZUduvuzConsole());
        QVERIFY(!qrWindow);
        QCOMPARE(PageHosts(), 0);
        QVERIFY(!GlobalCEFApp);
        QVERIFY(FWatch->ProcessesGone(15000));
        // Nothing starts any more while the program ends.
        FEngine->FormQrCodeStart(true);
        // With the runtime gone a start must be refused quietly, leaving no host behind.
        QVERIFY(!ZUduvuzConsole());
    }

    void cleanupTestCase()
    {
        FEngine.reset();
        FServer.closeWriteChannel();
        FServer.kill();
        // Waits for the killed server to end before its QProcess is destroyed and the static
        // temporary folders are removed at exit.
        FServer.waitForFinished();
    }
};

int main(int argc, char **argv)
{
    QTEST_SET_MAIN_SOURCE_PATH
    return RunSimulatedClientTest<TstEngineStates>(argc, argv, 700, true);
}

#include "tst_engine_states.moc"
