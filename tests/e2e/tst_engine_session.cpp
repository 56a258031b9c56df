// The engine in real Chromium (Qt WebEngine, offscreen) against the simulated web client: pairing
// up to Inject_Initialized, commands reaching the page with adjusted numbers and exact arguments,
// replies raised as typed events, the battery rule, a clean disconnect, a restart that keeps the
// login, a logout on the phone and the shutdown.

#include "engine/uZUduvuz.ConfigCEF.h"
#include "engine/uZUduvuz.h"
#include "host/uZUduvuz.Console.h"
#include "host/uZUduvuz.Desktop.h"
#include "host/uZUduvuz.FrmQRCode.h"
#include "platform/DialogService.h"
#include "platform/Exceptions.h"
#include "platform/TApplication.h"
#include "platform/TCEFSentinel.h"
#include "platform/TChromium.h"
#include "protocol/uZUduvuz.Classes.h"
#include "tests/support/ConsolePageEval.h"
#include "tests/support/SimulatedClientTest.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The chat id expected for the bare number 11988880001: 55 goes in front and @c.us behind. The
// cases pass the bare number in and look for this form in the page calls and in the reply event.
const QString Ana = QStringLiteral("5511988880001@c.us");

QVariant Eval(const QString &PCode, int PTimeoutMs = 10000)
{
    return EvalInConsolePage(PCode, PTimeoutMs);
}

// Gives an empty text while the page has not defined SimHooks yet, so callers can poll it from the
// moment the host exists, before the page has loaded.
QString Phase()
{
    return Eval(QStringLiteral("window.SimHooks ? SimHooks.phase() : ''")).toString();
}

// The arguments of the calls into the page script's `fn` since the last clearLogs.
QJsonArray WaitCalls(const QString &PFn, int PCount = 1, int PTimeoutMs = 10000)
{
    QJsonArray found;
    (void)QTest::qWaitFor(
        [&] {
            // Every poll reads the whole call log again, so the list starts empty each time;
            // appending to the last poll's result would count one call twice.
            found = QJsonArray();
            const QString text = Eval(QStringLiteral("JSON.stringify(SimHooks.calls())")).toString();
            for (const QJsonValue &c : QJsonDocument::fromJson(text.toUtf8()).array())
                if (c.toObject().value("fn").toString() == PFn)
                    found << c.toObject().value("args");
            // More calls than asked for also end the wait and are all returned, so a caller that
            // compares the size with 1 notices a command sent twice.
            return found.size() >= PCount;
        },
        PTimeoutMs);
    // On a timeout this is whatever was found, perhaps nothing. QJsonArray::at past the end yields
    // an undefined value, so the callers' comparisons then fail instead of crashing.
    return found;
}

} // namespace

// One engine serves all cases, and Qt Test runs the slots in the order they are declared. Each
// case takes over the session left by the one before: the commands, replies and battery cases need
// the pairing of the first, and the shutdown comes last because it ends the browser runtime.
// Moving a slot or running one alone breaks that chain.
class TstEngineSession : public QObject
{
    Q_OBJECT

    std::unique_ptr<ZUduvuz> FEngine;
    // Emptied before each start and before the disconnect, so positions in the list describe a
    // single run.
    QList<TStatusType> FStatuses;
    // Grows over several cases until the logout case clears it; the check for "error:" after the
    // commands therefore covers the pairing as well.
    QStringList FEvents;
    int FQrCodes = 0;

    // Drops the calls logged during pairing, so that WaitCalls sees only those of the commands
    // that follow.
    void ClearPage() { Eval(QStringLiteral("SimHooks.clearLogs(); true")); }

    // A failed check in here returns from this helper only, not from the case that called it. With
    // PExpectQr false it does not itself prove that no code appeared; the caller checks FQrCodes
    // and the statuses for that.
    void StartAndReachInitialized(bool PExpectQr)
    {
        FStatuses.clear();
        FQrCodes = 0;
        FEngine->FormQrCodeStart(true);
        QVERIFY(FrmConsole);
        if (PExpectQr) {
            QTRY_COMPARE_WITH_TIMEOUT(Phase(), QString("qr"), 20000);
            // While the code waits for the phone the engine must not report a login yet; the same
            // question is asked again, with true, once the pairing is through.
            QVERIFY(!FEngine->Auth(false));
            Eval(QStringLiteral("SimHooks.pair()"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(FEngine->Authenticated(), 30000);
        QVERIFY(FEngine->Auth(true));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(GlobalCEFApp && GlobalCEFApp->IniFIle());
        // Nobody can click in an offscreen run, so the answers to questions are queued beforehand
        // with Dialogs::QueueAnswer.
        Dialogs::SetNonInteractive(true);
        FEngine = std::make_unique<ZUduvuz>();
        FEngine->Config()->SetAutoDelay(0);
        // The status is read inside the handler, which records every value at the moment it is
        // announced, including those that pass too quickly to be polled.
        FEngine->OnGetStatus = [this](QObject *) { FStatuses << FEngine->Status(); };
        FEngine->OnAfterInjectJS = [this](QObject *) { FEvents << "afterInjectJS"; };
        FEngine->OnAfterInitialize = [this](QObject *) { FEvents << "afterInitialize"; };
        FEngine->OnGetMyNumber = [this](QObject *) { FEvents << "myNumber:" + FEngine->MyNumber(); };
        FEngine->OnDisconnectedBrute = [this](QObject *) { FEvents << "brute"; };
        // Only an event that carries a code counts; one with a null object or an empty code leaves
        // the counter alone.
        FEngine->OnGetQrCode = [this](QObject *, const TResultQRCodeClass *q) {
            if (q && !q->AQrCode().isEmpty())
                ++FQrCodes;
        };
        FEngine->OnErroAndWarning = [this](QObject *, const QString &e, const QString &i) {
            FEvents << "error:" + e + "#" + i;
        };
    }

    void pairReachesInitialized()
    {
        StartAndReachInitialized(true);
        // indexOf gives -1 for a missing status, and -1 would pass the comparison below. Proving
        // the first index to be 0 or more makes each later comparison also prove that the next
        // status was raised.
        QVERIFY(FStatuses.indexOf(Server_Connecting) >= 0);
        QVERIFY(FStatuses.indexOf(Server_Connecting) < FStatuses.indexOf(Server_Connected));
        QVERIFY(FStatuses.indexOf(Server_Connected) < FStatuses.indexOf(Inject_Initialized));
        QVERIFY(FEvents.contains("afterInjectJS"));
        QVERIFY(FEvents.contains("afterInitialize"));
        // Polled, as the number may still be on its way when Inject_Initialized is reached. The
        // handler appends the number as the engine formats it.
        QTRY_VERIFY(FEvents.contains("myNumber:+55 (11) 9.9999-0000"));
        QVERIFY(FrmConsole->Owner() == FEngine.get());
    }

    void commandsReachThePage()
    {
        ClearPage();
        // The accent and the quotation marks show that the text survives being placed in a script:
        // unescaped, the quotes could end the string early.
        FEngine->Send(QStringLiteral("11988880001"), QStringLiteral("Olá, \"Ana\""));
        const QJsonArray seen = WaitCalls("sendSeen");
        QCOMPARE(seen.at(0).toArray().at(0).toString(), Ana);
        const QJsonArray sent = WaitCalls("sendMessageToID");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0).toArray(), (QJsonArray{Ana, QStringLiteral("Olá, \"Ana\"")}));

        // A file goes as one data text with its media prefix; the line breaks never reach the page.
        QTemporaryDir dir;
        // The upper-case extension is deliberate input: the media type must still come out as
        // image/png, while the file name keeps its spelling.
        const QString photo = dir.filePath(QStringLiteral("foto.PNG"));
        QImage img(40, 40, QImage::Format_RGB32);
        img.fill(Qt::red);
        QVERIFY(img.save(photo, "PNG"));
        QFile f(photo);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The expected data comes from the bytes on disk, since the PNG encoder decides what they
        // are.
        const QByteArray bytes = f.readAll();
        FEngine->SendFile(QStringLiteral("11988880001"), photo, QStringLiteral("legenda"));
        const QJsonArray image = WaitCalls("sendImage");
        QCOMPARE(image.size(), 1);
        // toBase64 emits no line breaks, so equality here also proves that none were left in the
        // text.
        QCOMPARE(image.at(0).toArray().at(0).toString(),
                 QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64()));
        QCOMPARE(image.at(0).toArray().at(1).toString(), Ana);
        QCOMPARE(image.at(0).toArray().at(2).toString(), QStringLiteral("foto.PNG"));
        QCOMPARE(image.at(0).toArray().at(3).toString(), QStringLiteral("legenda"));
        QVERIFY(!FEvents.join(',').contains("error:"));
    }

    void repliesRaiseTypedEvents()
    {
        // The handlers below capture this local list by reference, which is why they are all reset
        // before the case returns.
        QStringList got;
        FEngine->OnGetCheckIsValidNumber = [&](QObject *, const QString &n, bool v) {
            got << QStringLiteral("valid:%1:%2").arg(n).arg(v);
        };
        FEngine->OnNewGetNumber = [&](const TReturnCheckNumber *r) {
            got << QStringLiteral("new:%1:%2").arg(r->id()).arg(r->valid());
        };
        FEngine->OnGetMe = [&](const TGetMeClass *me) { got << "me:" + me->pushname(); };
        FEngine->OnIsConnected = [&](QObject *, bool c) { got << QStringLiteral("connected:%1").arg(c); };

        // Each request waits for its reply before the next one goes out. That fixes the order of
        // the entries, and one comparison of the whole list can follow.
        FEngine->CheckIsValidNumber(QStringLiteral("11988880001"));
        QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, 10000);
        FEngine->NewCheckIsValidNumber(QStringLiteral("11900000000")); // unregistered in the page
        QTRY_COMPARE_WITH_TIMEOUT(got.size(), 2, 10000);
        FEngine->GetMe();
        QTRY_COMPARE_WITH_TIMEOUT(got.size(), 3, 10000);
        FEngine->CheckIsConnected();
        QTRY_COMPARE_WITH_TIMEOUT(got.size(), 4, 10000);
        QCOMPARE(got, (QStringList{"valid:" + Ana + ":1", "new:5511900000000@c.us:0", "me:Loja Talvecast",
                                   "connected:1"}));
        FEngine->OnGetCheckIsValidNumber = nullptr;
        FEngine->OnNewGetNumber = nullptr;
        FEngine->OnGetMe = nullptr;
        FEngine->OnIsConnected = nullptr;
    }

    void incomingMessageAndBattery()
    {
        QStringList unread;
        // Collects the bodies from all chats in the event; the case looks only for its own text,
        // so other unread messages do no harm.
        FEngine->OnGetUnReadMessages = [&](const TChatList *chats) {
            for (const auto &chat : chats->result())
                for (const auto &m : chat->messages())
                    unread << m->body();
        };
        Eval(QStringLiteral("SimHooks.receive({from:'5511988880001', text:'quero comprar'})"));
        QTRY_VERIFY_WITH_TIMEOUT(unread.contains(QStringLiteral("quero comprar")), 20000);
        FEngine->OnGetUnReadMessages = nullptr;

        // Each handler raises one counter: the reading of 20 with false has to arrive as the low
        // battery event, the reading of 87 with true as the level event.
        int low = 0, level = 0;
        FEngine->SetOnLowBattery([&](QObject *) { ++low; });
        FEngine->OnGetBatteryLevel = [&](QObject *) { ++level; };
        Eval(QStringLiteral("SimHooks.setBattery(20, false)"));
        FEngine->GetBatteryStatus();
        QTRY_COMPARE_WITH_TIMEOUT(low, 1, 10000);
        // The event and the stored level belong together: once the handler has run, BatteryLevel
        // must already hold the new reading.
        QCOMPARE(FEngine->BatteryLevel(), 20);
        Eval(QStringLiteral("SimHooks.setBattery(87, true)"));
        FEngine->GetBatteryStatus();
        QTRY_COMPARE_WITH_TIMEOUT(level, 1, 10000);
        QCOMPARE(FEngine->BatteryLevel(), 87);
        FEngine->SetOnLowBattery(nullptr);
        FEngine->OnGetBatteryLevel = nullptr;
    }

    void disconnectAndRestartKeepsLogin()
    {
        // Taken before the disconnect, because FrmConsole is null afterwards.
        const QList<qint64> pids = FrmConsole->Chromium1->RenderProcessPids();
        FStatuses.clear();
        FEngine->Disconnect();
        // Checked without polling: Disconnect has to return only when the host is closed and the
        // final status is set.
        QCOMPARE(FEngine->Status(), Inject_Destroy);
        QVERIFY(!FrmConsole);
        QVERIFY(!ZUduvuzConsole());
        QCOMPARE(FStatuses.first(), Server_Disconnecting);
        QCOMPARE(FStatuses.last(), Inject_Destroy);
        // The render processes may outlive the call for a moment, so their end is awaited.
        for (qint64 pid : pids)
            QTRY_VERIFY_WITH_TIMEOUT(!TCEFSentinel::ProcessRunning(pid), 10000);

        // The same profile folder: back to Inject_Initialized without a QR code.
        StartAndReachInitialized(false);
        // Absence of the code is proved three ways: no code event, no Server_ConnectingReaderCode
        // status, and no page title containing "Conectar".
        QCOMPARE(FQrCodes, 0);
        QVERIFY(!FStatuses.contains(Server_ConnectingReaderCode));
        QVERIFY(!Eval("JSON.stringify(SimHooks.titles())").toString().contains("Conectar"));
    }

    void logoutOnThePhone()
    {
        // Leaves only events from this logout, so "brute" cannot come from an earlier case.
        FEvents.clear();
        Eval(QStringLiteral("SimHooks.logoutFromPhone()"));
        QTRY_VERIFY_WITH_TIMEOUT(FEvents.contains("brute"), 30000);
        // No call of the test closes the session here; the engine does it in reaction to the page,
        // hence the polling for both the status and the host.
        QTRY_COMPARE_WITH_TIMEOUT(FEngine->Status(), Inject_Destroy, 30000);
        QTRY_VERIFY(!FrmConsole);
        QVERIFY(!FEngine->Auth(false));
    }

    void shutDown()
    {
        // Pair again: the logout dropped the saved login.
        QTest::qWait(4500); // let the destroy timer of the last close run
        StartAndReachInitialized(true);
        const QList<qint64> pids = FrmConsole->Chromium1->RenderProcessPids();
        // With an empty list the loop at the end would check nothing and still pass.
        QVERIFY(!pids.isEmpty());

        // Queued first because ShutDown asks its question inside the call. The answer No must
        // surface as EAbort and leave the session paired with its host open.
        Dialogs::QueueAnswer(mrNo);
        bool aborted = false;
        try {
            FEngine->ShutDown(true);
        } catch (const EAbort &) {
            aborted = true;
        }
        QVERIFY(aborted);
        QVERIFY(FEngine->Authenticated());
        QVERIFY(FrmConsole);

        FEngine->ShutDownPauseMs = 200;
        Dialogs::QueueAnswer(mrYes);
        FEngine->ShutDown(true);
        QCOMPARE(FEngine->Status(), Inject_Destroy);
        QVERIFY(!FrmConsole);
        QVERIFY(!GlobalCEFApp);
        // Unlike after Disconnect there is no waiting: the processes must be gone by the time
        // ShutDown returns.
        for (qint64 pid : pids)
            QVERIFY2(!TCEFSentinel::ProcessRunning(pid), qPrintable(QString::number(pid)));
    }

    void cleanupTestCase() { FEngine.reset(); }
};

int main(int argc, char **argv)
{
    // The browser profile and the page script live in a scratch program folder that both
    // sessions of the restart case share.
    QTEST_SET_MAIN_SOURCE_PATH
    return RunSimulatedClientTest<TstEngineSession>(argc, argv, 700, true);
}

#include "tst_engine_session.moc"
