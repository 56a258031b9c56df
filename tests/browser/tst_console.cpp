// The page host in real Chromium (Qt WebEngine, offscreen) against the simulated web client:
// connecting, the QR phase, pairing and the connected decision, script injection, commands and
// their exact arguments in the page, replies routed with their records, the forced disconnect and
// the shutdown sequence.

#include "engine/uZUduvuz.ConfigCEF.h"
#include "host/uZUduvuz.Console.h"
#include "host/uZUduvuz.FrmQRCode.h"
#include "platform/DialogService.h"
#include "platform/Exceptions.h"
#include "platform/TApplication.h"
#include "platform/TCEFSentinel.h"
#include "platform/TChromium.h"
#include "protocol/uZUduvuz.Classes.h"
#include "protocol/uZUduvuz.ConsoleLog.h"

#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The macro must be a plain string literal from the build, since it is joined with the folder name
// at compile time. Both the page that is loaded and the script that is injected come from this
// folder.
const QString SimDir = QStringLiteral(TALVECAST_SOURCE_DIR "/webclient-sim");
// The expected arguments in commands_data and the expected records in replies_data spell this id
// and the group's out in full, so a change here has to be made in those rows as well.
const QString Ana = QStringLiteral("5511988880001@c.us");
const QString Group1 = QStringLiteral("120363000000000001@g.us");

// Reads the script that the owner hands to the host for injection. A file that cannot be opened
// gives an empty list, which makes ScriptReady false and stops the run at the check in
// initTestCase. Lines are split at LF and keep whatever else they hold.
QStringList PageScriptLines()
{
    QFile file(SimDir + QStringLiteral("/js.abr"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

// One line per notification: the kind's name, the value and what the record held.
QString Describe(TJsonRecord *PRecord)
{
    // No record gives an empty text, while a record without details still gives its class name and
    // a colon. The replies test relies on that difference to tell "no record" from "a record with
    // nothing in it".
    if (!PRecord)
        return QString();
    // Stays empty for a record type that the chain below does not know, so such a record is still
    // noted by its class name.
    QString detail;
    // The first cast that succeeds decides. If one of these types were derived from another, the
    // derived one would have to be tested before its base, or its own details would be lost.
    if (auto *r = dynamic_cast<TChatList *>(PRecord))
        detail = QString::number(r->result().size());
    else if (auto *r = dynamic_cast<TReturnCheckNumber *>(PRecord))
        detail = r->id() + (r->valid() ? " valid" : " invalid");
    else if (auto *r = dynamic_cast<TResponseCheckIsValidNumber *>(PRecord))
        detail = r->Result() ? "true" : "false";
    else if (auto *r = dynamic_cast<TResponseCheckIsConnected *>(PRecord))
        detail = r->Result() ? "true" : "false";
    else if (auto *r = dynamic_cast<TGetMeClass *>(PRecord))
        detail = r->pushname();
    else if (auto *r = dynamic_cast<TResponseStatusMessage *>(PRecord))
        detail = r->id() + " " + r->status();
    else if (auto *r = dynamic_cast<TRetornoAllGroups *>(PRecord))
        detail = r->Numbers().join(',');
    else if (auto *r = dynamic_cast<TRetornoAllGroupAdmins *>(PRecord))
        detail = r->Numbers().join(',');
    else if (auto *r = dynamic_cast<TClassAllGroupContacts *>(PRecord))
        detail = r->result();
    else if (auto *r = dynamic_cast<TReturnIncomingCall *>(PRecord))
        detail = r->contact();
    else if (auto *r = dynamic_cast<TResponseGetProfilePicThumb *>(PRecord))
        detail = r->Base64().left(8);
    return PRecord->ClassName() + QLatin1Char(':') + detail;
}

// Holds the record as text made during the callback instead of its pointer, so a note stays
// readable whatever happens to the record once the callback has returned.
struct TNote
{
    TTypeHeader Kind;
    QString Value;
    QString Record;
};

// Stands in for the engine: follows the status the way the engine does and records everything
// the host raises.
class TTestOwner : public QObject, public TConsoleOwner
{
public:
    // The host does not see this value directly; it asks through StatusServerConnected and
    // StatusInitialized. The two exclude each other: once Initialized, the server-connected
    // question is answered with false.
    enum TState { Disconnected, ServerConnected, Initialized };
    TState State = Disconnected;
    // Read once, when the owner is constructed, so the file has to be in place before the test
    // object is created.
    QStringList Script = PageScriptLines();
    // Answered by SecondsMonitor. The connection test expects the page's startMonitor to have been
    // called with this same 1.
    int Seconds = 1;
    // With 0 the host must end at a zoom of 0 after pairing, which the connection test checks
    // against the -2 of the QR page.
    int ZoomSetting = 0;
    int AfterInject = 0;
    QStringList Contacts; // one entry per contact list: the count
    QStringList InviteLinks;
    QStringList QrCodes; // one entry per new code: the data URL
    QList<TNote> Notes;
    QStringList Errors;
    // Becomes null by itself when the host is destroyed. Notifications still arrive after that,
    // Th_Destroy among them, so Notify tests it before use.
    QPointer<TFrmConsole> Host;

    // Has to run before Connect, because Connect already raises Th_Connecting and the test expects
    // that as the very first note. Both callbacks keep a plain pointer to this owner, so it must
    // outlive the host's notifications.
    void Attach(TFrmConsole *PHost)
    {
        Host = PHost;
        PHost->SetOwner(this);
        PHost->FOnNotificationCenter = [this](TTypeHeader k, const QString &v, TJsonRecord *r) {
            Notify(k, v, r);
        };
        // Joins the error text and its detail with a bar, so one comparison covers both: an
        // unknown reply with the result xyz is kept as the message followed by "|xyz".
        PHost->FOnErrorInternal = [this](QObject *, const QString &e, const QString &i) {
            Errors << e + "|" + i;
        };
    }

    // Tests compare this with an earlier count or wait for it to grow, because the notes of all
    // tests pile up in one list and are not cleared in between.
    int Count(TTypeHeader PKind) const
    {
        return int(
            std::count_if(Notes.begin(), Notes.end(), [&](const TNote &n) { return n.Kind == PKind; }));
    }
    // Gives the newest note of the kind, or null when there is none. The pointer leads into Notes,
    // so it holds only until the next note is added: read it before anything runs the event loop
    // again.
    const TNote *Last(TTypeHeader PKind) const
    {
        for (auto it = Notes.rbegin(); it != Notes.rend(); ++it)
            if (it->Kind == PKind)
                return &*it;
        return nullptr;
    }

    QObject *OwnerObject() override { return this; }
    bool StatusServerConnected() const override { return State == ServerConnected; }
    bool StatusInitialized() const override { return State == Initialized; }
    bool ScriptReady() const override { return !Script.isEmpty(); }
    QStringList JSScript() const override { return Script; }
    int SecondsMonitor() const override { return Seconds; }
    int Zoom() const override { return ZoomSetting; }
    void DoAfterInjectJS() override { ++AfterInject; }
    void DoGetAllContactList(TRetornoAllContacts *PContacts) override
    {
        // Keeps the size as text; the contacts test turns it back into a number. One entry per
        // call also shows how many lists arrived.
        Contacts << QString::number(PContacts->result().size());
    }
    void DoGetInviteGroup(const QString &PLink) override { InviteLinks << PLink; }
    void DoGetQrCode(QObject *Sender, const TResultQRCodeClass *QrCode) override
    {
        // The prefix makes a code that comes from some other object differ from the bare data URL,
        // so the comparison in consoleLines checks the sender as well as the code.
        QrCodes << (Sender == Host ? QString() : QStringLiteral("(other sender) ")) + QrCode->AQrCode();
    }
    bool HasGetQrCode() const override { return true; }

private:
    // Moves State along with the notifications, which is what lets the host go on from one phase
    // to the next.
    void Notify(TTypeHeader k, const QString &v, TJsonRecord *r)
    {
        // Noted before the switch, since the Th_Initializing branch can raise further
        // notifications from inside this call. Noting afterwards would put those ahead of the one
        // that caused them.
        Notes << TNote{k, v, Describe(r)};
        switch (k) {
        // The host's connect timer ticks until StatusServerConnected answers true. Without this
        // step the script would not be injected and Th_Initializing would not follow.
        case Th_Connected:
            State = ServerConnected;
            break;
        case Th_Initializing:
            // What the engine does: ask for its own number and release the contacts guard.
            if (Host) {
                // The number arrives later as a Th_GetMyNumber note. ReleaseConnection raises
                // Th_Initialized straight away, so Notify is entered a second time and State is
                // already Initialized when this branch ends.
                Host->RunCommand(Cmd_GetMyNumber);
                Host->ReleaseConnection();
            }
            break;
        case Th_Initialized:
            State = Initialized;
            break;
        // Either kind takes the owner back to the start state, after which both status questions
        // are answered with false.
        case Th_ForceDisconnect:
        case Th_Disconnected:
            State = Disconnected;
            break;
        default:
            break;
        }
    }
};

// Runs code in the page and waits for its value. The event loop runs meanwhile, so timers fire and
// notifications reach the owner during the call. Without an answer in time it warns and returns an
// invalid value, which reads as an empty text or 0.
QVariant Eval(TFrmConsole *PHost, const QString &PCode, int PTimeoutMs = 10000)
{
    // Shared, not plain locals: after a timeout the answer can still come in when this function
    // has returned, and the callback then writes to memory it keeps alive itself.
    auto done = std::make_shared<bool>(false);
    auto value = std::make_shared<QVariant>();
    PHost->Chromium1->EvaluateJavaScript(PCode, [done, value](const QVariant &v) {
        *value = v;
        *done = true;
    });
    // The code is cut to 80 characters to keep the warning readable.
    if (!QTest::qWaitFor([&] { return *done; }, PTimeoutMs))
        qWarning("no answer from: %s", qPrintable(PCode.left(80)));
    return *value;
}

// Fetches the page's call log, one object per call with the function name in "fn" and its
// arguments in "args". It crosses as one JSON text; an unanswered or unreadable one gives an empty
// array, so polling simply tries again.
QJsonArray Calls(TFrmConsole *PHost)
{
    const QString text = Eval(PHost, QStringLiteral("JSON.stringify(SimHooks.calls())")).toString();
    return QJsonDocument::fromJson(text.toUtf8()).array();
}

// The calls to `fn` made after the last clearLogs, waiting until there are `count` of them.
QJsonArray WaitCalls(TFrmConsole *PHost, const QString &PFn, int PCount = 1, int PTimeoutMs = 5000)
{
    // Each element is the argument array of one call, so the first argument of the first call is
    // at(0).toArray().at(0).
    QJsonArray found;
    (void)QTest::qWaitFor(
        [&] {
            // Emptied on each round because Calls returns the whole log again; otherwise the same
            // call would be counted once per poll.
            found = QJsonArray();
            for (const QJsonValue &c : Calls(PHost))
                if (c.toObject().value("fn").toString() == PFn)
                    found << c.toObject().value("args");
            // "At least" the wanted number: the wait ends as soon as it is reached. A test that
            // wants to prove there was no second call must first wait for a later command to
            // arrive.
            return found.size() >= PCount;
        },
        PTimeoutMs);
    // May hold fewer calls than asked for when the time ran out, so the callers compare the size
    // or the content.
    return found;
}

// The page has no SimHooks until its scripts have run, at the first load and again during a
// reload. The empty text then lets a waiting caller poll on instead of raising an error in the
// page.
QString Phase(TFrmConsole *PHost)
{
    return Eval(PHost, QStringLiteral("window.SimHooks ? SimHooks.phase() : ''")).toString();
}

// What a free-text value reads as in the page: trimmed, with the system's line-break rules.
QString WebText(QString PText)
{
    // Works out the expected text independently of the host. Traced for
    // "um\r\ndois\ntrês<br>quatro" followed by a written-out backslash and r: the result is "um",
    // LF, "dois", blank, LF, "três", blank, LF, "quatro".
    PText = TrimBlanks(PText);
    // CR LF pairs are parked under a control character first. The next steps would otherwise take
    // them apart and give them the blank that belongs to a lone LF. A test value must therefore
    // not contain U+0001 itself.
    PText.replace("\r\n", "\u0001");
    // With the pairs parked, the CRs found here stand alone, and they vanish without leaving a
    // break.
    PText.remove('\r');
    PText.replace("\n", " \n");
    // This is the two-character text backslash and r, not the control character removed above.
    PText.remove("\\r");
    PText.replace("<br>", " \n").replace("<br />", " \n").replace("<br/>", " \n");
    // Put back last, so a CR LF pair becomes a bare LF with no blank before it.
    PText.replace("\u0001", "\n");
    return PText;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and they build on each other:
// connectPairAndInject makes the one host that the following tests use, and shutdown destroys it.
// Each test that needs the host checks FHost first, so a failed start gives clear failures instead
// of null accesses. New tests that need a live login belong before forcedDisconnect.
class TestConsole : public QObject
{
    Q_OBJECT

    QTemporaryDir FLogDir;
    TTestOwner FOwner;
    // Does not own the host. It turns null when the host destroys itself at the end, which is what
    // the shutdown test waits for.
    QPointer<TFrmConsole> FHost;
    // Filled by externalUrl with each address the system handler is given.
    QList<QUrl> FExternal;

    // Joins all log files of the run, read as raw bytes and taken one byte per character. Line
    // ends therefore stay CR LF, and the size equals the bytes written, which consoleLines uses to
    // prove that a line was not logged.
    QString Log() const
    {
        QString all;
        for (const QString &name : QDir(FLogDir.path()).entryList({"*.log"})) {
            QFile f(FLogDir.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                all += QString::fromLatin1(f.readAll());
        }
        return all;
    }

    // Starts a test with an empty call log and no trace of an earlier __ran. Because Eval waits
    // for the answer, the clearing is finished before the next command is given. The closing
    // "true" gives the evaluation a plain value to return.
    void ClearPage() { Eval(FHost, QStringLiteral("SimHooks.clearLogs(); window.__ran = undefined; true")); }

private slots:
    void initTestCase()
    {
        // A failed check in initTestCase makes Qt Test skip all other tests, so a missing runtime
        // or script is reported once, here.
        QVERIFY(GlobalCEFApp);
        QVERIFY(!FOwner.Script.isEmpty());
        QUrl url = QUrl::fromLocalFile(SimDir + "/index.html");
        // Shortens the interval between QR codes. With 700, the 1600 ms wait in
        // connectPairAndInject spans two renewals.
        url.setQuery(QStringLiteral("qrInterval=700"));
        // Set before any host exists, as Connect needs the address; noWebClientAddress shows what
        // happens without one.
        GlobalCEFApp->WebClientUrl = url.toString();
        // The temporary folder's path has no closing slash, so one is added. The folder disappears
        // together with the test object.
        GlobalCEFApp->SetLogConsole(FLogDir.path() + "/");
        GlobalCEFApp->SetLogConsoleActive(true);
        Dialogs::SetNonInteractive(true);
        // Popups go to the system's browser; here they are only counted.
        QDesktopServices::setUrlHandler("https", this, "externalUrl");
    }

    void cleanupTestCase()
    {
        // After a complete run the shutdown test has already destroyed the host and this deletes
        // null. It matters when an earlier failure left the host alive.
        delete FHost.data();
        // The handler refers to this test object, which is gone soon afterwards, so it must not
        // stay registered.
        QDesktopServices::unsetUrlHandler("https");
    }

    // Connect, the QR phase, pairing, the fourth title raising Th_Connected once, injection.
    void connectPairAndInject()
    {
        // Created without a parent or an owning pointer, since the host destroys itself at the end
        // of its shutdown sequence. The first host also becomes the global FrmConsole; later tests
        // check that further hosts do not take its place.
        FHost = new TFrmConsole;
        QCOMPARE(FrmConsole, FHost.data());
        FOwner.Attach(FHost);
        FHost->show();
        FHost->Connect();
        QVERIFY(FHost->FConectado);
        QVERIFY(FHost->FTimerMonitoring->isActive());
        // value(0) returns an empty note when nothing was recorded, so a missing notification is
        // reported as a failed comparison instead of an index error.
        QCOMPARE(FOwner.Notes.value(0).Kind, Th_Connecting);
        QCOMPARE(FHost->windowTitle(), QStringLiteral("Talvecast – WhatsApp Web"));
        // Designed for 1000 x 605, on the offscreen screen of 800 x 600 it stays whole.
        QVERIFY(FHost->screen()->availableGeometry().contains(FHost->frameGeometry()));

        // Polls until the page has loaded and reached its QR phase. The time allowed covers the
        // start of the browser as well.
        QTRY_COMPARE_WITH_TIMEOUT(Phase(FHost), QString("qr"), 15000);
        // Wait past a few QR renewals: they change no title.
        QTest::qWait(1600);
        // The login is recognised at the fourth title, so a count of at most 3 means the QR page
        // has not come near it, even after several new codes.
        QVERIFY(FHost->LPaginaId <= 3);
        QCOMPARE(FOwner.Count(Th_Connected), 0);
        QCOMPARE(FHost->Fzoom, -2);                // the QR page is shown two steps smaller
        QVERIFY(FHost->FTimerConnect->isActive()); // ticks until the status says connected
        QCOMPARE(FOwner.AfterInject, 0);

        // Plays the scan of the code by the phone. Everything from here to Th_Initialized has to
        // follow without further help from the test.
        Eval(FHost, "SimHooks.pair()");
        QTRY_COMPARE_WITH_TIMEOUT(FOwner.Count(Th_Connected), 1, 10000);
        // Later titles go on counting from this value, as the check at the end of this test shows.
        QCOMPARE(FHost->LPaginaId, 20);
        QCOMPARE(FHost->Fzoom, 0);
        QVERIFY(FHost->screen()->availableGeometry().contains(FHost->frameGeometry())); // the normal layout
        // Once Th_Initialized has been noted, Th_Initializing and the injection must already lie
        // behind it, so the next checks need no waiting.
        QTRY_COMPARE_WITH_TIMEOUT(FOwner.Count(Th_Initialized), 1, 10000);
        QCOMPARE(FOwner.Count(Th_Initializing), 1);
        QCOMPARE(FOwner.AfterInject, 1);
        QVERIFY(!FHost->FTimerConnect->isActive()); // injected once, stays off
        QCOMPARE(WaitCalls(FHost, "startMonitor").at(0).toArray(), QJsonArray{1});
        // Waits because the number is an answer from the page to the command given in Notify.
        // Until it arrives there is no such note, and the null test turns that into an empty text
        // that just compares unequal.
        QTRY_COMPARE(FOwner.Last(Th_GetMyNumber) ? FOwner.Last(Th_GetMyNumber)->Value : QString(),
                     QString("5511999990000"));

        // Later titles (unread counter) raise nothing more.
        const QString title = Eval(FHost, "document.title").toString();
        // Taken before the message comes in, so that the growth below can be put down to the new
        // title.
        const int counted = FHost->LPaginaId;
        Eval(FHost, QStringLiteral("SimHooks.receive({from:'5511988880002', text:'oi'})"));
        // The page changes its title first and the host hears of it a moment later, hence two
        // separate waits. Checking Th_Connected without the second one could pass before the host
        // has handled the title.
        QTRY_VERIFY(Eval(FHost, "document.title").toString() != title);
        QTRY_VERIFY(FHost->LPaginaId > counted);
        QCOMPARE(FOwner.Count(Th_Connected), 1);
    }

    // Compares the host's own step value with the factor the browser really uses, as the two can
    // drift apart.
    void zoom()
    {
        QVERIFY(FHost);
        FHost->SetZoom(-3);
        QCOMPARE(FHost->Fzoom, -3);
        const double small = FHost->Chromium1->ZoomFactor();
        QVERIFY(small < 0.8);
        // Moves the browser's factor without touching Fzoom. If SetZoom(-3) applied its value
        // again, the factor would fall back to the first result; that it stays at the stepped
        // value shows the call was skipped.
        FHost->Chromium1->IncZoomStep(); // repeating the current value changes nothing
        const double stepped = FHost->Chromium1->ZoomFactor();
        FHost->SetZoom(-3);
        QCOMPARE(FHost->Chromium1->ZoomFactor(), stepped);
        FHost->SetZoom(2); // positive values only reset
        QCOMPARE(FHost->Chromium1->ZoomFactor(), 1.0);
        // Zero gives the same factor of 1.0 as a positive value does.
        FHost->SetZoom(0);
        QCOMPARE(FHost->Chromium1->ZoomFactor(), 1.0);
    }

    // The monitoring tick asks whether the login lasts and, every so many ticks, the battery.
    void monitoring()
    {
        QVERIFY(FHost);
        QVERIFY(FHost->FTimerMonitoring->isActive());
        // The interval and the battery limit are kept here and put back below, since later tests
        // work with the same host and need its normal pace.
        const int interval = FHost->FTimerMonitoring->interval();
        const int batteryMax = FHost->FCountBatteryMax;
        QCOMPARE(batteryMax, 18);
        ClearPage();
        FHost->FCountBattery = 0;
        // With a limit of 2 the counter lets two ticks pass and asks on the third, just as the
        // real limit of 18 asks on the 19th. Together with the 100 ms timer this takes well under
        // a second per request.
        FHost->FCountBatteryMax = 2;
        FHost->FMonitorLowBattry = true;
        FHost->FTimerMonitoring->start(100);
        const QJsonArray checks = WaitCalls(FHost, "isLoggedIn", 3);
        QVERIFY(checks.size() >= 3);
        // Counts the calls made so far, at least six if the timer keeps running. Battery requests
        // are switched off right afterwards, so both counts describe nearly the same stretch of
        // time.
        const int ticks = int(WaitCalls(FHost, "isLoggedIn", 6).size());
        FHost->FMonitorLowBattry = false;
        FHost->FTimerMonitoring->start(interval);
        FHost->FCountBatteryMax = batteryMax;
        // One battery request every third tick.
        const int battery = int(WaitCalls(FHost, "getBatteryLevel").size());
        // One request more or less is allowed because ticks can fall between the two counts. With
        // 7 ticks, 7 / 3 is 2 in whole numbers, so 1 to 3 requests pass.
        QVERIFY2(battery >= ticks / 3 - 1 && battery <= ticks / 3 + 1,
                 qPrintable(QStringLiteral("%1 ticks, %2 battery requests").arg(ticks).arg(battery)));
        QVERIFY(FHost->FTimerMonitoring->isActive());
    }

    // Calls BatteryCheck directly. No event loop runs between the calls, so the monitoring timer
    // cannot add ticks of its own and the count is exact.
    void batteryCounter()
    {
        QVERIFY(FHost);
        FHost->FCountBattery = 0;
        for (int i = 1; i <= 18; ++i)
            QVERIFY(!FHost->BatteryCheck());
        QVERIFY(FHost->BatteryCheck()); // the 19th tick
        // Being due resets the counter, so the next request again takes the full number of ticks.
        QCOMPARE(FHost->FCountBattery, 0);
        TFrmConsole idle; // not connected: never due, counter untouched
        // Well above the limit of 18, so only the missing connection can be the reason for the
        // refusal.
        idle.FCountBattery = 30;
        QVERIFY(!idle.BatteryCheck());
        QCOMPARE(idle.FCountBattery, 30);
    }

    // Every routine reaches the page with exactly the arguments it was given.
    void commands_data()
    {
        // Each row names the host's routine, the page function it must end in and the expected
        // arguments as JSON. The values given to the routine stand in commands(), in the routine's
        // own order, which often differs from the page's. A new row needs an entry there too.
        QTest::addColumn<QString>("routine");
        QTest::addColumn<QString>("fn");
        QTest::addColumn<QString>("args");
        // The text is given with CR LF and must arrive with a bare LF.
        QTest::newRow("Send") << "Send"
                              << "sendMessageToID"
                              << "[\"5511988880001@c.us\",\"Olá\\ntudo bem?\"]";
        // Given as recipient, file, caption, data; the page takes the data first. The path
        // C:\f\a.png shrinks to its file name, and the line break inside the data is gone.
        QTest::newRow("SendBase64")
            << "SendBase64"
            << "sendImage"
            << "[\"data:image/png;base64,iVBORw0KGgo=\",\"5511988880001@c.us\",\"a.png\",\"foto\"]";
        // The buttons are given as JSON text but must arrive as a real array, not as a string. The
        // footer moves behind them.
        QTest::newRow("SendButtons")
            << "SendButtons"
            << "sendButtons"
            << "[\"5511988880001@c.us\",\"Escolha\",[{\"id\":\"1\",\"text\":\"Sim\"}],\"rodapé\"]";
        // Five values are given and six arguments arrive: the page gets an empty text in third
        // place.
        QTest::newRow("SendButtonList") << "SendButtonList"
                                        << "sendOptions"
                                        << "[\"5511988880001@c.us\",\"T1\",\"\",\"T2\",\"Ver\",[{\"title\":"
                                           "\"a\",\"rows\":[{\"title\":\"x\"}]}]]";
        QTest::newRow("SendContact") << "SendContact"
                                     << "sendContact"
                                     << "[\"5511988880001@c.us\",\"5521977770003@c.us\"]";
        QTest::newRow("SendLinkPreview")
            << "SendLinkPreview"
            << "sendLinkWithAutoPreview"
            << "[\"5511988880001@c.us\",\"https://example.org/p?a=1&b=2\",\"veja\"]";
        // Coordinates stay strings inside the object, so no rounding can change them on the way.
        QTest::newRow("SendLocation") << "SendLocation"
                                      << "sendLocation"
                                      << "[\"5511988880001@c.us\",{\"lat\":\"-23.55\",\"lng\":\"-46.63\","
                                         "\"name\":\"Loja\",\"address\":\"Rua 1\"}]";
        QTest::newRow("SendPool") << "SendPool"
                                  << "sendPool"
                                  << "[\"120363000000000001@g.us\",\"Qual?\",[\"a\",\"b\"]]";
        QTest::newRow("CheckIsValidNumber") << "CheckIsValidNumber"
                                            << "isValidNumber"
                                            << "[\"5511988880001\"]";
        QTest::newRow("NewCheckIsValidNumber") << "NewCheckIsValidNumber"
                                               << "checkNumberStatus"
                                               << "[\"5511988880001@c.us\"]";
        QTest::newRow("CheckIsConnected") << "CheckIsConnected"
                                          << "isConnected"
                                          << "[]";
        QTest::newRow("CheckDelivered") << "CheckDelivered"
                                        << "getDelivered"
                                        << "[]";
        QTest::newRow("ISLoggedin") << "ISLoggedin"
                                    << "isLoggedIn"
                                    << "[]";
        QTest::newRow("GetAllGroups") << "GetAllGroups"
                                      << "getAllGroups"
                                      << "[]";
        // The routine takes no values; the three arguments are its own, and they are the text
        // "True", not the JavaScript value true.
        QTest::newRow("GetUnreadMessages") << "GetUnreadMessages"
                                           << "getUnreadMessages"
                                           << "[\"True\",\"True\",\"True\"]";
        QTest::newRow("GetBatteryLevel") << "GetBatteryLevel"
                                         << "getBatteryLevel"
                                         << "[]";
        QTest::newRow("GetMyNumber") << "GetMyNumber"
                                     << "getMyNumber"
                                     << "[]";
        // Given with a blank on each side to show that values are trimmed.
        QTest::newRow("GetProfilePicThumbURL") << "GetProfilePicThumbURL"
                                               << "teste"
                                               << "[\"https://pps/x\"]";
        QTest::newRow("ReadMessages") << "ReadMessages"
                                      << "sendSeen"
                                      << "[\"5511988880001@c.us\"]";
        QTest::newRow("DeleteMessages") << "DeleteMessages"
                                        << "deleteConversation"
                                        << "[\"5531966660004@c.us\"]";
        // The host follows group changes with a list request some seconds later, so calls from
        // these rows can show up while another row is running.
        QTest::newRow("CreateGroup") << "CreateGroup"
                                     << "createGroup"
                                     << "[\"Promo\",\"5511988880001@c.us\"]";
        QTest::newRow("GroupAddParticipant") << "GroupAddParticipant"
                                             << "addParticipant"
                                             << "[\"120363000000000001@g.us\",\"5531966660004@c.us\"]";
        QTest::newRow("GroupRemoveParticipant") << "GroupRemoveParticipant"
                                                << "removeParticipant"
                                                << "[\"120363000000000001@g.us\",\"5531966660004@c.us\"]";
        QTest::newRow("GroupPromoteParticipant") << "GroupPromoteParticipant"
                                                 << "promoteParticipant"
                                                 << "[\"120363000000000001@g.us\",\"5511988880001@c.us\"]";
        QTest::newRow("GroupDemoteParticipant") << "GroupDemoteParticipant"
                                                << "demoteParticipant"
                                                << "[\"120363000000000001@g.us\",\"5511988880001@c.us\"]";
        QTest::newRow("GroupJoinViaLink") << "GroupJoinViaLink"
                                          << "joinGroupViaLink"
                                          << "[\"https://chat.whatsapp.com/AbC\"]";
        // Leaving and deleting use groups of their own, so Group1 is still there for the rows
        // below and for the later tests.
        QTest::newRow("GroupLeave") << "GroupLeave"
                                    << "leaveGroup"
                                    << "[\"120363000000000003@g.us\"]";
        QTest::newRow("GroupDelete") << "GroupDelete"
                                     << "deleteConversation"
                                     << "[\"120363000000000002@g.us\"]";
        QTest::newRow("listGroupContacts") << "listGroupContacts"
                                           << "getGroupParticipantIDs"
                                           << "[\"120363000000000001@g.us\"]";
        QTest::newRow("listGroupAdmins") << "listGroupAdmins"
                                         << "getGroupAdmins"
                                         << "[\"120363000000000001@g.us\"]";
        QTest::newRow("getGroupInviteLink") << "getGroupInviteLink"
                                            << "getGroupInviteLink"
                                            << "[\"120363000000000001@g.us\"]";
        QTest::newRow("revokeGroupInviteLink") << "revokeGroupInviteLink"
                                               << "revokeGroupInviteLink"
                                               << "[\"120363000000000001@g.us\"]";
        // Double quotes inside the value must reach the page as they are. The name stays set
        // afterwards, and the "me" row of replies_data expects it.
        QTest::newRow("setNewName") << "setNewName"
                                    << "setMyName"
                                    << "[\"Loja \\\"Nova\\\"\"]";
        QTest::newRow("setNewStatus") << "setNewStatus"
                                      << "setMyStatus"
                                      << "[\"Aberto\"]";
        QTest::newRow("fGetMe") << "fGetMe"
                                << "getMe"
                                << "[]";
        QTest::newRow("getStatus") << "getStatus"
                                   << "getStatus"
                                   << "[\"5511988880001@c.us\"]";
        QTest::newRow("CleanChat") << "CleanChat"
                                   << "clearChat"
                                   << "[\"5511988880001@c.us\"]";
        // Placed before StartMonitor so that the page's monitor is running again when the table is
        // done.
        QTest::newRow("StopMonitor") << "StopMonitor"
                                     << "stopMonitor"
                                     << "[]";
        // The value is given as the text "1" and must arrive as the number 1.
        QTest::newRow("StartMonitor") << "StartMonitor"
                                      << "startMonitor"
                                      << "[1]";
    }
    void commands()
    {
        QFETCH(QString, routine);
        QFETCH(QString, fn);
        QFETCH(QString, args);
        QVERIFY(FHost);
        ClearPage();
        // The values of each command, in the table's order.
        const std::map<QString, QStringList> values = {
            {"Send", {Ana, "Olá\r\ntudo bem?"}},
            {"SendBase64", {Ana, "C:\\f\\a.png", "foto", "data:image/png;base64,iVBOR\r\nw0KGgo="}},
            {"SendButtons", {Ana, "Escolha", "[{\"id\":\"1\",\"text\":\"Sim\"}]", "rodapé"}},
            {"SendButtonList", {Ana, "T1", "T2", "Ver", "[{\"title\":\"a\",\"rows\":[{\"title\":\"x\"}]}]"}},
            {"SendContact", {Ana, "5521977770003@c.us"}},
            {"SendLinkPreview", {Ana, "https://example.org/p?a=1&b=2", "veja"}},
            {"SendLocation", {Ana, "-23.55", "-46.63", "Loja", "Rua 1"}},
            {"SendPool", {Group1, "Qual?", "[\"a\",\"b\"]"}},
            {"CheckIsValidNumber", {"5511988880001"}},
            {"NewCheckIsValidNumber", {Ana}},
            {"CheckIsConnected", {}},
            {"CheckDelivered", {}},
            {"ISLoggedin", {}},
            {"GetAllGroups", {}},
            {"GetUnreadMessages", {}},
            {"GetBatteryLevel", {}},
            {"GetMyNumber", {}},
            {"GetProfilePicThumbURL", {" https://pps/x "}},
            {"ReadMessages", {Ana}},
            {"DeleteMessages", {"5531966660004@c.us"}},
            {"CreateGroup", {"Promo", Ana}},
            {"GroupAddParticipant", {Group1, "5531966660004@c.us"}},
            {"GroupRemoveParticipant", {Group1, "5531966660004@c.us"}},
            {"GroupPromoteParticipant", {Group1, Ana}},
            {"GroupDemoteParticipant", {Group1, Ana}},
            {"GroupJoinViaLink", {"https://chat.whatsapp.com/AbC"}},
            {"GroupLeave", {"120363000000000003@g.us"}},
            {"GroupDelete", {"120363000000000002@g.us"}},
            {"listGroupContacts", {Group1}},
            {"listGroupAdmins", {Group1}},
            {"getGroupInviteLink", {Group1}},
            {"revokeGroupInviteLink", {Group1}},
            {"setNewName", {"Loja \"Nova\""}},
            {"setNewStatus", {"Aberto"}},
            {"fGetMe", {}},
            {"getStatus", {Ana}},
            {"CleanChat", {Ana}},
            {"StopMonitor", {}},
            {"StartMonitor", {"1"}},
        };
        // Finds the command by its routine name. The bound is tested before CommandDef is called,
        // so a misspelt name ends at TConsoleCommand_Count and fails the next check.
        int command = 0;
        while (command < TConsoleCommand_Count && routine != CommandDef(TConsoleCommand(command)).Routine)
            ++command;
        QVERIFY(command < TConsoleCommand_Count);
        FHost->RunCommand(TConsoleCommand(command), values.at(routine));
        // Group routines ask for a list 3 s later; such late calls may join a later row.
        const QJsonArray got = WaitCalls(FHost, fn);
        // A wait that ran out leaves the array empty, so this separates "did not arrive" from
        // "arrived with other arguments" below.
        QVERIFY(!got.isEmpty());
        // Both sides are written out by the same compact formatter, so blanks and the order of
        // object keys play no part and only the content is compared.
        QCOMPARE(QString::fromUtf8(QJsonDocument(got.at(0).toArray()).toJson(QJsonDocument::Compact)),
                 QString::fromUtf8(QJsonDocument::fromJson(args.toUtf8()).toJson(QJsonDocument::Compact)));
    }

    // Replies come back through the console and reach the owner with their records.
    void replies_data()
    {
        // The first column is a key of the map in replies(), which is either a routine or a short
        // name for something the page does by itself. The record column is the beginning of the
        // expected text; left empty, it demands that no record comes at all.
        QTest::addColumn<QString>("routine");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("record");
        QTest::newRow("valid number") << "CheckIsValidNumber" << int(Th_GetCheckIsValidNumber) << ""
                                      << "TResponseCheckIsValidNumber:true";
        QTest::newRow("number status") << "NewCheckIsValidNumber" << int(Th_NewCheckIsValidNumber) << ""
                                       << "TReturnCheckNumber:5511988880001@c.us valid";
        QTest::newRow("connected") << "CheckIsConnected" << int(Th_GetCheckIsConnected) << ""
                                   << "TResponseCheckIsConnected:true";
        // A plain value travels in the notification's text, so here a record would be a failure.
        QTest::newRow("battery") << "GetBatteryLevel" << int(Th_GetBatteryLevel) << "87"
                                 << "";
        QTest::newRow("own number") << "GetMyNumber" << int(Th_GetMyNumber) << "5511999990000"
                                    << "";
        QTest::newRow("groups") << "GetAllGroups" << int(Th_getAllGroups) << ""
                                << "TRetornoAllGroups:";
        // The colon with nothing after it checks the type alone and accepts any list of admins.
        QTest::newRow("group admins") << "listGroupAdmins" << int(Th_getAllGroupAdmins) << ""
                                      << "TRetornoAllGroupAdmins:";
        QTest::newRow("group contacts") << "listGroupContacts" << int(Th_GetAllGroupContacts) << ""
                                        << "TClassAllGroupContacts:";
        QTest::newRow("status") << "getStatus" << int(Th_GetStatusMessage) << ""
                                << "TResponseStatusMessage:5511988880001@c.us Disponível";
        // The name set by the setNewName row above.
        QTest::newRow("me") << "fGetMe" << int(Th_GetMe) << ""
                            << "TGetMeClass:Loja \"Nova\"";
        QTest::newRow("chats") << "GetAllChats" << int(Th_GetAllChats) << ""
                               << "TChatList:";
        // This row and the "typed on the phone" row send no command: the page reports the event
        // unasked.
        QTest::newRow("incoming call") << "call" << int(Th_GetIncomingCall) << ""
                                       << "TReturnIncomingCall:5521977770003@c.us";
        QTest::newRow("unread") << "unread" << int(Th_GetUnreadMessages) << ""
                                << "TChatList:";
        // One message typed to one contact must be reported as a list of exactly one chat.
        QTest::newRow("typed on the phone") << "fromPhone" << int(Th_getUnreadMessagesFromMe) << ""
                                            << "TChatList:1";
        QTest::newRow("delivered") << "delivered" << int(Th_getIsDelivered) << "5511988880002"
                                   << "";
        QTest::newRow("profile picture") << "GetProfilePicThumbURL" << int(Th_GetProfilePicThumb) << ""
                                         << "TResponseGetProfilePicThumb:";
    }
    void replies()
    {
        QFETCH(QString, routine);
        QFETCH(int, kind);
        QFETCH(QString, value);
        QFETCH(QString, record);
        QVERIFY(FHost);
        // Many of these kinds were already noted by earlier tests, so the test waits for one more
        // than before instead of for the first.
        const int before = FOwner.Count(TTypeHeader(kind));
        // Plain functions that take the host as a parameter. As in commands(), a row without an
        // entry here makes at() throw.
        const std::map<QString, std::function<void(TFrmConsole *)>> run = {
            {"CheckIsValidNumber", [](TFrmConsole *h) { h->RunCommand(Cmd_CheckIsValidNumber, {Ana}); }},
            {"NewCheckIsValidNumber",
             [](TFrmConsole *h) { h->RunCommand(Cmd_NewCheckIsValidNumber, {Ana}); }},
            {"CheckIsConnected", [](TFrmConsole *h) { h->RunCommand(Cmd_CheckIsConnected); }},
            {"GetBatteryLevel", [](TFrmConsole *h) { h->RunCommand(Cmd_GetBatteryLevel); }},
            {"GetMyNumber", [](TFrmConsole *h) { h->RunCommand(Cmd_GetMyNumber); }},
            {"GetAllGroups", [](TFrmConsole *h) { h->RunCommand(Cmd_GetAllGroups); }},
            {"listGroupAdmins", [](TFrmConsole *h) { h->RunCommand(Cmd_listGroupAdmins, {Group1}); }},
            {"listGroupContacts", [](TFrmConsole *h) { h->RunCommand(Cmd_listGroupContacts, {Group1}); }},
            {"getStatus", [](TFrmConsole *h) { h->RunCommand(Cmd_getStatus, {Ana}); }},
            {"fGetMe", [](TFrmConsole *h) { h->RunCommand(Cmd_fGetMe); }},
            {"GetAllChats", [](TFrmConsole *h) { h->RunCommand(Cmd_GetAllChats); }},
            {"call", [](TFrmConsole *h) { Eval(h, "SimHooks.call('5521977770003', false)"); }},
            {"fromPhone",
             [](TFrmConsole *h) {
                 Eval(h, "SimHooks.sendFromPhone({to:'5521977770003', text:'do celular'})");
             }},
            {"delivered",
             [](TFrmConsole *h) {
                 // A delivery can only be reported for a message that was sent. The pause gives
                 // the simulated client time to mark it delivered before the question is asked.
                 h->RunCommand(Cmd_Send, {"5511988880002@c.us", "entregue?"});
                 QTest::qWait(500);
                 h->RunCommand(Cmd_CheckDelivered);
             }},
            {"GetProfilePicThumbURL",
             [](TFrmConsole *h) { h->RunCommand(Cmd_GetProfilePicThumbURL, {"https://pps.example/none"}); }},
            {"unread",
             [](TFrmConsole *h) {
                 // Puts an unread message into the page first, so that the question that follows
                 // has something to report.
                 Eval(h, "SimHooks.receive({from:'5511988880001', text:'quero comprar'})");
                 h->RunCommand(Cmd_GetUnreadMessages);
             }},
        };
        run.at(routine)(FHost);
        QTRY_VERIFY_WITH_TIMEOUT(FOwner.Count(TTypeHeader(kind)) > before, 8000);
        // Read at once: nothing below runs the event loop, so the pointer into the notes stays
        // good.
        const TNote *note = FOwner.Last(TTypeHeader(kind));
        QCOMPARE(note->Value, value);
        if (record.isEmpty())
            QVERIFY2(note->Record.isEmpty(), qPrintable(note->Record));
        else
            QVERIFY2(note->Record.startsWith(record), qPrintable(note->Record));
        // The host keeps the last chat list for itself as well, and the arrival of the reply must
        // have opened the guard against repeated requests.
        if (kind == Th_GetAllChats) {
            QVERIFY(FHost->FChatList);
            QVERIFY(!FHost->FChatList->result().empty());
            QVERIFY(!FHost->FgettingChats);
        }
    }

    // Replies that bypass the receiver go to the owner's events.
    void repliesToOwnerEvents()
    {
        QVERIFY(FHost);
        // Without this, a contacts request made earlier could still hold the guard and the next
        // command would be dropped.
        FHost->ReleaseConnection(); // release the guard
        FHost->RunCommand(Cmd_GetAllContacts);
        QTRY_COMPARE_WITH_TIMEOUT(FOwner.Contacts.size(), 1, 8000);
        // A lower bound, so contacts added to the simulated client do not break the test.
        QVERIFY(FOwner.Contacts.at(0).toInt() >= 4);
        FHost->RunCommand(Cmd_getGroupInviteLink, {Group1});
        QTRY_COMPARE_WITH_TIMEOUT(FOwner.InviteLinks.size(), 1, 8000);
        QVERIFY(FOwner.InviteLinks.at(0).startsWith("https://chat.whatsapp.com/"));
    }

    // List requests are not repeated while one is outstanding.
    void listGuards()
    {
        QVERIFY(FHost);
        FHost->ReleaseConnection();
        // Taken after the first release, since each release raises Th_Initialized once more.
        const int released = FOwner.Count(Th_Initialized);
        ClearPage();
        FHost->RunCommand(Cmd_GetAllContacts);
        FHost->RunCommand(Cmd_GetAllContacts); // dropped: the flag stays until the next release
        FHost->RunCommand(Cmd_GetAllChats);
        FHost->RunCommand(Cmd_GetAllChats); // dropped until the chats reply arrives
        // Commands arrive in the order they were given, so once this one is in the page, the four
        // before it have either arrived or been dropped. That makes the counts of 1 below final.
        FHost->RunCommand(Cmd_CheckIsConnected);
        WaitCalls(FHost, "isConnected");
        QTRY_VERIFY(!FHost->FgettingChats);
        QCOMPARE(WaitCalls(FHost, "getAllContacts").size(), 1);
        QCOMPARE(WaitCalls(FHost, "getAllChats").size(), 1);
        // The contacts guard is still set although the page has been asked, while the chats guard
        // has opened with its reply. Only ReleaseConnection opens this one.
        QVERIFY(FHost->FgettingContact);
        FHost->ReleaseConnection();
        QVERIFY(!FHost->FgettingContact);
        QCOMPARE(FOwner.Count(Th_Initialized), released + 1);
        QCOMPARE(FOwner.Notes.last().Kind, Th_Initialized);
    }

    // Queued commands reach the page in the order they were given.
    void queuedInOrder()
    {
        QVERIFY(FHost);
        ClearPage();
        for (int i = 0; i < 12; ++i) {
            const QString id = QStringLiteral("55119888800%1@c.us").arg(i, 2, 10, QLatin1Char('0'));
            FHost->RunCommand(Cmd_ReadMessages, {id});
            FHost->RunCommand(Cmd_DeleteMessages, {id});
        }
        // Collects both functions into one list. WaitCalls filters by a single name and would lose
        // the order between the two.
        const QJsonArray calls = [&] {
            QJsonArray found;
            (void)QTest::qWaitFor(
                [&] {
                    found = QJsonArray();
                    for (const QJsonValue &c : Calls(FHost)) {
                        const QString fn = c.toObject().value("fn").toString();
                        if (fn == "sendSeen" || fn == "deleteConversation")
                            found << QJsonValue(fn + " " +
                                                c.toObject().value("args").toArray().at(0).toString());
                    }
                    // Twelve rounds of two calls each.
                    return found.size() >= 24;
                },
                8000);
            return found;
        }();
        QStringList expected;
        for (int i = 0; i < 12; ++i) {
            const QString id = QStringLiteral("55119888800%1@c.us").arg(i, 2, 10, QLatin1Char('0'));
            expected << "sendSeen " + id << "deleteConversation " + id;
        }
        QStringList got;
        for (const QJsonValue &v : calls)
            got << v.toString();
        QCOMPARE(got, expected);
    }

    // A large data text travels in pieces: what was given before it reaches the page first, what
    // is given while it travels (another large one included) waits behind it, in order. The page
    // gets each data text whole and keeps no piece afterwards.
    void commandsWaitBehindATransfer()
    {
        QVERIFY(FHost);
        ClearPage();
        // Makes a 500 KiB file as base64 with line breaks, about 680,000 characters. The factor
        // 131 is odd, so all 256 byte values occur, and the seed makes the two files differ, so a
        // mix-up of their pieces would be noticed.
        const auto dataText = [](int PSeed) {
            QByteArray bytes(500 * 1024, '\0');
            for (int i = 0; i < bytes.size(); ++i)
                bytes[i] = char(i * 131 + PSeed);
            QByteArray base64 = bytes.toBase64();
            // Breaks after every 76 characters. Each insertion adds two, hence the step of 78: the
            // first goes in at 76, the next at 154, which is 76 characters after the end of the
            // first.
            for (qsizetype at = 76; at < base64.size(); at += 78)
                base64.insert(at, "\r\n");
            return "data:application/pdf;base64," + base64;
        };
        const QByteArray first = dataText(1), second = dataText(2);
        const QString bia = QStringLiteral("5511988880002@c.us");
        FHost->RunCommand(Cmd_ReadMessages, {Ana});
        FHost->SendBase64Data(first, {Ana, QStringLiteral("um.pdf"), QStringLiteral("1")},
                              QStringLiteral("SendBase64: "));
        // The call returns while the text is still on its way. The commands below are only a test
        // of the waiting if the transfer is really running at this point.
        QVERIFY(FHost->TransferRunning());
        FHost->RunCommand(Cmd_ReadMessages, {bia});
        FHost->RunCommand(Cmd_Send, {Ana, QStringLiteral("depois")});
        FHost->SendBase64Data(second, {Ana, QStringLiteral("dois.pdf"), QStringLiteral("2")},
                              QStringLiteral("SendBase64: "));
        FHost->RunCommand(Cmd_Send, {Ana, QStringLiteral("fim")});
        // "fim" was given last, so when the second text message is in the page, everything before
        // it should be too. The longer time covers both transfers.
        QVERIFY(WaitCalls(FHost, QStringLiteral("sendMessageToID"), 2, 20000).size() == 2);

        // What the page should hold: the same text without its line breaks. Works on a copy
        // because replace changes the array in place.
        const auto joined = [](const QByteArray &PData) {
            QByteArray d = PData;
            return QString::fromLatin1(d.replace("\r\n", ""));
        };
        // One short line per call in the order of the page's log. The data is reduced to "whole"
        // or "differs", so a failure does not print hundreds of thousands of characters. Calls of
        // the page's monitor match neither name and are left out.
        QStringList got;
        for (const QJsonValue &c : Calls(FHost)) {
            const QString fn = c.toObject().value("fn").toString();
            const QJsonArray args = c.toObject().value("args").toArray();
            if (fn == "sendImage")
                got << fn + " " + args.at(2).toString() + " " +
                           (args.at(0).toString() ==
                                    joined(args.at(2).toString() == "um.pdf" ? first : second)
                                ? "whole"
                                : "differs");
            else if (fn == "sendSeen" || fn == "sendMessageToID")
                got << fn + " " + args.at(fn == "sendSeen" ? 0 : 1).toString();
        }
        QCOMPARE(got,
                 (QStringList{"sendSeen " + Ana, "sendImage um.pdf whole", "sendSeen " + bia,
                              "sendMessageToID depois", "sendImage dois.pdf whole", "sendMessageToID fim"}));
        QVERIFY(!FHost->TransferRunning());
        // 0 means the store for pieces exists and is empty again. -1 would mean it was not there
        // at all, so the check also shows that the data did travel in pieces.
        QCOMPARE(Eval(FHost, QStringLiteral("window.__zuduvuzPieces ? "
                                            "Object.keys(window.__zuduvuzPieces).length : -1"))
                     .toInt(),
                 0);
    }

    // Hostile values reach the page exactly as meant and nothing of them runs.
    void hostileValues_data()
    {
        // Where a value holds code, that code sets window.__ran, so a single look at that variable
        // tells whether any of it was run.
        QTest::addColumn<QString>("value");
        // Closes the string and the call, then opens a new call so that the rest would still be
        // valid code.
        QTest::newRow("quotes") << "a\"); window.__ran = 1; (\"b";
        // Written-out escapes must stay text: \x41 must not turn into the letter A, nor \n into a
        // line break.
        QTest::newRow("backslash") << "c:\\temp\\n\\x41";
        // Covers quoting that treats the quote alone: the value's own backslash would then cancel
        // the added one, and the string would end early.
        QTest::newRow("backslash quote") << "x\\\"); window.__ran = 1; //";
        // Left as it is, the last backslash would swallow the closing quote of the string.
        QTest::newRow("trailing backslash") << "fim\\";
        QTest::newRow("script tag") << "</script><script>window.__ran = 1</script>";
        // Older JavaScript takes U+2028 and U+2029 for line ends inside a string literal, which
        // would cut the string in two.
        QTest::newRow("line separators")
            << QString("a") + QChar(0x2028) + "window.__ran = 1" + QChar(0x2029) + "b";
        // A NUL must not end the text, and the other control characters must come through
        // unchanged.
        QTest::newRow("NUL and controls") << QString("a") + QChar(0) + "b" + QChar(0x1b) + "c\td";
        QTest::newRow("emoji") << QString::fromUtf8("promoção 😀👍🏽");
        // Text that looks like a placeholder must arrive as written and not be filled with another
        // value.
        QTest::newRow("placeholder token") << "<#MSG_BASE64#> <#MSG_PHONE#> <#msg_corpo#>";
        // All forms of line break at once; WebText gives the expected result.
        QTest::newRow("line breaks") << "um\r\ndois\ntrês<br>quatro\\r";
        QTest::newRow("template literal") << "${window.__ran = 1}`";
        // 1,048,576 letters, with a quote and a backslash at the far end, where a cut or a missing
        // escape would show.
        QTest::newRow("1 MB") << QString(1 << 20, QLatin1Char('m')) + "\"\\";
    }
    void hostileValues()
    {
        QFETCH(QString, value);
        QVERIFY(FHost);
        ClearPage();
        // The same value goes through six commands and so through the different kinds of fields:
        // free text, plain text and file name.
        FHost->RunCommand(Cmd_Send, {Ana, value});
        FHost->RunCommand(Cmd_SendLocation, {Ana, value, "-46.6", value, value});
        FHost->RunCommand(Cmd_SendButtons, {Ana, value, "[\"ok\"]", value});
        FHost->RunCommand(Cmd_setNewName, {value});
        FHost->RunCommand(Cmd_SendLinkPreview, {Ana, value, value});
        FHost->RunCommand(Cmd_SendBase64, {Ana, value, value, "data:image/png;base64,AAAA"});

        // Free-text fields follow the line-break rules; the others are only trimmed. For a value
        // without line breaks, written-out \r or <br> tags both are the same.
        const QString text = WebText(value);
        const QString plain = TrimBlanks(value);
        const QJsonArray send = WaitCalls(FHost, "sendMessageToID");
        QCOMPARE(send.size(), 1);
        QCOMPARE(send.at(0).toArray().at(1).toString(), text);
        const QJsonObject location = WaitCalls(FHost, "sendLocation").at(0).toArray().at(1).toObject();
        // The latitude is treated as a plain value although it holds text here; name and address
        // are free text.
        QCOMPARE(location.value("lat").toString(), plain);
        QCOMPARE(location.value("name").toString(), text);
        QCOMPARE(location.value("address").toString(), text);
        const QJsonArray buttons = WaitCalls(FHost, "sendButtons").at(0).toArray();
        QCOMPARE(buttons.at(1).toString(), text);
        // The footer is not treated like the message above it: its line breaks are kept as they
        // were given.
        QCOMPARE(buttons.at(3).toString(), plain);
        QCOMPARE(WaitCalls(FHost, "setMyName").at(0).toArray().at(0).toString(), plain);
        const QJsonArray link = WaitCalls(FHost, "sendLinkWithAutoPreview").at(0).toArray();
        QCOMPARE(link.at(1).toString(), plain);
        QCOMPARE(link.at(2).toString(), text);
        const QJsonArray image = WaitCalls(FHost, "sendImage").at(0).toArray();
        QCOMPARE(image.at(0).toString(), QString("data:image/png;base64,AAAA"));
        // For c:\temp\n\x41 the name that remains is x41; for a value ending in a backslash it is
        // empty.
        QCOMPARE(image.at(2).toString(), plain.section('/', -1).section('\\', -1)); // folders dropped
        QCOMPARE(image.at(3).toString(), text);

        // Nothing else was called: only the page's own monitor and the group routines' late list
        // requests run besides.
        const QStringList background{"getUnreadMessages", "getAllGroups", "getGroupParticipantIDs",
                                     "getGroupAdmins",    "isLoggedIn",   "getBatteryLevel"};
        int sent = 0;
        for (const QJsonValue &c : Calls(FHost)) {
            const QString called = c.toObject().value("fn").toString();
            if (!background.contains(called)) {
                ++sent;
                QVERIFY2(QStringList({"sendMessageToID", "sendLocation", "sendButtons", "setMyName",
                                      "sendLinkWithAutoPreview", "sendImage"})
                             .contains(called),
                         qPrintable(called));
            }
        }
        // One call for each of the six commands. A value that broke out of its string and called a
        // page function would raise the count or fail the name check above.
        QCOMPARE(sent, 6);
        QCOMPARE(Eval(FHost, "typeof window.__ran").toString(), QString("undefined"));
    }

    // A raw value that is not a JSON array or object never reaches the page.
    void rawValueRefused_data()
    {
        QTest::addColumn<QString>("raw");
        // Is not JSON at all.
        QTest::newRow("code") << "window.__ran = 1";
        // Begins with a proper array, so a check of the first character would let it pass; the
        // whole text has to be parsed.
        QTest::newRow("array then code") << "[\"a\"]);window.__ran = 1;([\"b\"]";
        // Is a correct array for JavaScript but not for JSON, as it contains a function call.
        QTest::newRow("JS-only literal") << "[function(){ window.__ran = 1 }()]";
    }
    void rawValueRefused()
    {
        QFETCH(QString, raw);
        QVERIFY(FHost);
        ClearPage();
        // The refusal must come as an exception from RunCommand itself, before anything is queued;
        // the marker below proves that nothing was.
        QVERIFY_THROWS_EXCEPTION(Exception, FHost->RunCommand(Cmd_SendButtons, {Ana, "t", raw, "f"}));
        QVERIFY_THROWS_EXCEPTION(Exception, FHost->RunCommand(Cmd_SendButtonList, {Ana, "a", "b", "c", raw}));
        QVERIFY_THROWS_EXCEPTION(Exception, FHost->RunCommand(Cmd_SendPool, {Group1, "t", raw}));
        FHost->RunCommand(Cmd_CheckIsConnected); // a queued marker: everything before it has reached the page
        WaitCalls(FHost, "isConnected");
        for (const QJsonValue &c : Calls(FHost)) {
            const QString called = c.toObject().value("fn").toString();
            // The three page functions in question are sendButtons, sendOptions and sendPool, so
            // the common beginning covers them all.
            QVERIFY2(!called.startsWith("send"), qPrintable(called));
        }
        QCOMPARE(Eval(FHost, "typeof window.__ran").toString(), QString("undefined"));
    }

    // A page asking for a new window gets none; the address goes to the system's browser.
    void popupsGoToTheSystemBrowser()
    {
        QVERIFY(FHost);
        // Emptied so that the comparison below demands exactly one address.
        FExternal.clear();
        // The closing "true" replaces the result of window.open as the value of the evaluation.
        Eval(FHost, "window.open('https://example.org/promo', '_blank'); true");
        QTRY_COMPARE(FExternal, QList<QUrl>{QUrl("https://example.org/promo")});
    }

    // Only web addresses go to the system; a page cannot have it open files or other programs.
    void popupSchemes_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("handed");
        QTest::newRow("https") << "https://example.org/promo" << true;
        // QUrl turns the scheme into lower case, so the upper-case spelling counts as http too.
        QTest::newRow("http") << "HTTP://example.org/" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("mailto") << "mailto:ana@example.org" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("custom program") << "ms-settings:privacy" << false;
        // Has the right scheme but names no server, so the scheme alone is not enough.
        QTest::newRow("http without host") << "http:relative" << false;
    }

    // Asks the deciding function directly, without a page, so no address in the table is actually
    // opened.
    void popupSchemes()
    {
        QFETCH(QString, url);
        QFETCH(bool, handed);
        QCOMPARE(PopupGoesToSystem(QUrl(url)), handed);
    }

    // Lines that are not replies, and replies nobody knows.
    void consoleLines()
    {
        QVERIFY(FHost);
        QPointer<TFrmQRCode> qrWindow = FHost->FrmQRCode;
        QVERIFY(qrWindow);
        // The page's own reports would mix in.
        FHost->RunCommand(Cmd_StopMonitor);
        WaitCalls(FHost, "stopMonitor");
        // Longer than the monitor's interval of one second, so a report that was already under way
        // arrives before the counting starts.
        QTest::qWait(1200);
        // The QR window shows (without capturing), so that hiding it can be seen; the code below
        // counts as new.
        qrWindow->FShow = true;
        qrWindow->show();
        ClearLastQrcodeCtr();
        FOwner.QrCodes.clear();
        const int notes = FOwner.Notes.size();

        // The handler is called directly, as if the page had written the line. That makes each
        // effect visible at once, without waiting.
        FHost->Chromium1ConsoleMessage("carregando qrcode...");
        QVERIFY(Log().contains(" - CONSOLE IGNORADO]  \r\ncarregando qrcode..."));
        // The result is JSON text inside a JSON string, hence the double escaping.
        const QString emptyUnread = "{\"name\":\"getUnreadMessages\",\"result\":\"{\\\"result\\\":[]}\"}";
        const int logSize = Log().size();
        FHost->Chromium1ConsoleMessage(emptyUnread);
        // An empty list of unread messages leaves no trace: no log entry and no notification.
        QCOMPARE(Log().size(), logSize);
        QCOMPARE(FOwner.Notes.size(), notes);

        const QString emptyContacts = "{\"name\":\"getAllContacts\",\"result\":\"{\\\"result\\\":[]}\"}";
        FHost->Chromium1ConsoleMessage(emptyContacts);
        QCOMPARE(Log().count(emptyContacts), 2); // the line, then once more as the empty result
        // An empty contacts list must not hide the QR window; the OnChangeConnect line further
        // down does.
        QVERIFY(qrWindow->isVisible());

        FHost->Chromium1ConsoleMessage("{\"name\":\"semNome\",\"result\":\"xyz\"}");
        // value(0) is the first error of the whole run, so this also shows that no earlier test
        // raised one.
        QCOMPARE(FOwner.Errors.value(0), MessageText(Text_Console_UnknownReply) + "|xyz");
        QCOMPARE(FOwner.Notes.size(), notes);

        const QString qrLine =
            "{\"name\":\"getQrCode\",\"result\":{\"AQrCode\":\"data:image/png;base64,AAAA\"}}";
        // Here the result is an object, not a text as in the lines above. The code must reach the
        // owner, the window and the notifications alike.
        FHost->Chromium1ConsoleMessage(qrLine);
        QCOMPARE(FOwner.QrCodes, QStringList{"data:image/png;base64,AAAA"});
        QCOMPARE(qrWindow->windowTitle(), MessageText(Text_QrCode_PointPhone));
        QCOMPARE(FOwner.Notes.last().Kind, Th_GetQrCodeWEB);
        QVERIFY(qrWindow->isVisible());

        FHost->Chromium1ConsoleMessage("{\"name\":\"OnChangeConnect\",\"result\":\"{\\\"result\\\":true}\"}");
        QVERIFY(!qrWindow->isVisible());
        // The line reports that the connection exists, so it closes the QR window and leaves the
        // monitoring alone.
        QCOMPARE(FOwner.Count(Th_ForceDisconnect), 0);
        QVERIFY(FHost->FTimerMonitoring->isActive());

        FHost->Chromium1ConsoleMessage("{\"name\":"); // invalid JSON: logged, dropped
        QVERIFY(Log().contains("{\"name\":"));
        // Still the one error from the unknown name: a line that cannot be parsed is not reported
        // to the owner.
        QCOMPARE(FOwner.Errors.size(), 1);
        // Stopped at the start of this test; the tests that follow expect the page's monitor to
        // run.
        FHost->RunCommand(Cmd_StartMonitor, {"1"});
    }

    void memoryHint()
    {
        const QStringList lines = TFrmConsole::MemoryHint().split('\r');
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines.at(0).startsWith(MessageText(Text_Memory_Used)));
        QVERIFY(lines.at(0).endsWith(" Mb"));
        // Cuts off the label and takes the text up to the next blank, so with "120 Mb" after the
        // label the number is 120. More than 50 rules out a value in the wrong unit.
        QVERIFY(lines.at(0).mid(MessageText(Text_Memory_Used).size()).section(' ', 0, 0).toInt() > 50);
        QVERIFY(lines.at(3).endsWith(" %"));
    }

    // A host without a browser refuses every command.
    void notConnected()
    {
        // Lives beside the connected host and must not replace it as the global FrmConsole.
        TFrmConsole other;
        QVERIFY(FrmConsole != &other);
        QVERIFY_THROWS_EXCEPTION(Exception, other.RunCommand(Cmd_Send, {Ana, "x"})); // checks itself
        QVERIFY_THROWS_EXCEPTION(Exception, other.RunCommand(Cmd_CheckIsConnected)); // refused by ExecuteJS
        QVERIFY_THROWS_EXCEPTION(Exception, other.RunCommand(Cmd_fGetMe));
        other.RunCommand(Cmd_StartMonitor, {"5"}); // direct: nothing to run it in, nothing raised

        // With the runtime's error flag set nothing starts and nothing is refused either.
        GlobalCEFApp->ErrorInt = true;
        other.Connect();
        QVERIFY(!other.FConectado);
        QVERIFY(!other.Chromium1->HasBrowser());
        other.RunCommand(Cmd_CheckIsConnected);
        // The flag belongs to the whole runtime, so it has to be cleared again before other hosts
        // or commands are used.
        GlobalCEFApp->ErrorInt = false;
        try {
            other.RunCommand(Cmd_Send, {Ana, "x"});
        } catch (const Exception &e) {
            QCOMPARE(e.Message(), MessageText(Text_Console_NotConnected));
        }
    }

    // A reload replaces the document and its script: the host asks the page again whether it is
    // logged in (the same answer as after a first load, though a reload reports its titles
    // differently) and injects the script into the new document, so the owner never takes a
    // page without its script for ready.
    void reloadInjectsAgain()
    {
        QVERIFY(FHost);
        // All counts are taken before the reload and compared as "one more", since the first
        // connection has already raised each kind.
        const int connecting = FOwner.Count(Th_Connecting);
        const int connected = FOwner.Count(Th_Connected);
        const int initializing = FOwner.Count(Th_Initializing);
        const quint64 loads = FHost->LoadSerial();
        FHost->ReloaderWeb();
        // The serial grows with a finished load. Waiting for it first keeps the checks below from
        // looking at the old document.
        QTRY_VERIFY_WITH_TIMEOUT(FHost->LoadSerial() > loads, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(FOwner.Count(Th_Connecting), connecting + 1, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(FOwner.Count(Th_Connected), connected + 1, 15000);
        QVERIFY(Phase(FHost) == QString("syncing") || Phase(FHost) == QString("ready")); // store is up
        QTRY_COMPARE_WITH_TIMEOUT(FOwner.Count(Th_Initializing), initializing + 1, 15000);
        // The function comes from the injected script, so finding it shows that the new document
        // has the script. A reload on its own would have lost it.
        QTRY_COMPARE(Eval(FHost, "typeof window.WAPI.sendMessageToID").toString(), QString("function"));
        QVERIFY(!FHost->FTimerConnect->isActive());
        // Leaves time for late titles of the reloaded page, which must not be taken for another
        // login.
        QTest::qWait(1500);
        QCOMPARE(FOwner.Count(Th_Connected), connected + 1);
        FHost->RunCommand(Cmd_StartMonitor, {"1"});
    }

    // Page text reaches the console log with its line breaks escaped: a page cannot write a line
    // of its own that reads as an entry of the log.
    void consoleTextCannotForgeLogEntries()
    {
        QVERIFY(FHost);
        // The page turns the written \r\n into real line breaks before it logs, so the host
        // receives text that looks like a new entry.
        Eval(FHost,
             QStringLiteral(R"(console.log("x\r\n[01/01/26 00:00:00 - CONSOLE]  \r\nforjado\ny"); true)"));
        // The line comes from the page's process and reaches the log with a delay.
        QTRY_VERIFY(Log().contains("forjado"));
        // In a raw string the backslashes stand for themselves, so this looks for the escaped
        // form.
        QVERIFY(Log().contains(QStringLiteral(R"(x\r\n[01/01/26 00:00:00 - CONSOLE]  \r\nforjado\ny)")));
        // An entry with this time stamp could come only from the page's text, as the log's own
        // entries carry the current time.
        QVERIFY(!Log().contains(QStringLiteral("\r\n[01/01/26 00:00:00 - CONSOLE]")));
    }

    // Without a web client address there is nothing to load: the start says so.
    void noWebClientAddress()
    {
        const QString address = GlobalCEFApp->WebClientUrl;
        GlobalCEFApp->WebClientUrl.clear();
        {
            // The inner block destroys this host before the address is put back and the global
            // host is checked.
            TFrmConsole other;
            // Stays empty if Connect raises nothing, and then the comparison below fails.
            QString message;
            try {
                other.Connect();
            } catch (const Exception &e) {
                message = e.Message();
            }
            QCOMPARE(message, MessageText(Text_Console_NoWebClientUrl));
            QVERIFY(!other.FConectado);
            QVERIFY(!other.Chromium1->HasBrowser());
        }
        // Put back because the setting is shared by the whole run.
        GlobalCEFApp->WebClientUrl = address;
        QCOMPARE(FrmConsole, FHost.data());
    }

    // A host that never had a browser shuts down without waiting for one.
    void shutdownWithoutBrowser()
    {
        // Must be created with new, because the host deletes itself at the end of the sequence.
        QPointer<TFrmConsole> idle = new TFrmConsole;
        QList<TTypeHeader> kinds;
        // Writes into a local list, so the test must not end before Th_Destroy has arrived; the
        // wait at the end makes sure of that.
        idle->FOnNotificationCenter = [&](TTypeHeader k, const QString &, TJsonRecord *) { kinds << k; };
        QElapsedTimer took;
        took.start();
        // Posted, not called, so the sequence starts from the event loop. The event belongs to Qt
        // once it is posted.
        QCoreApplication::postEvent(idle, new QEvent(TFrmConsole::WM_RequestCloseInject));
        QTRY_VERIFY_WITH_TIMEOUT(idle.isNull(), 5000);
        // A host with a browser has to wait for its processes to end; this one must not spend that
        // time.
        QVERIFY(took.elapsed() < 3000);
        // The end is announced once the host is gone.
        QTRY_COMPARE(kinds, (QList<TTypeHeader>{Th_Disconnecting, Th_Destroy}));
        QCOMPARE(FrmConsole, FHost.data());
    }

    // The phone ends the login: timers stop and the owner hears it once.
    void forcedDisconnect()
    {
        QVERIFY(FHost);
        QVERIFY(FHost->FTimerMonitoring->isActive());
        Eval(FHost, "SimHooks.logoutFromPhone()");
        QTRY_COMPARE_WITH_TIMEOUT(FOwner.Count(Th_ForceDisconnect), 1, 8000);
        QVERIFY(!FHost->FTimerMonitoring->isActive());
        QVERIFY(!FHost->FTimerConnect->isActive());
        // With the handler gone, lines the page still writes cannot raise a second disconnect.
        QVERIFY(!FHost->Chromium1->OnConsoleMessage); // no further page output is processed
        // Time enough for a repeated notification to show up.
        QTest::qWait(1500);
        QCOMPARE(FOwner.Count(Th_ForceDisconnect), 1);

        // The user closing or minimising the window only hides it.
        FHost->show();
        // close() answers false because the host refuses the close event and hides itself. The
        // browser goes on running behind it.
        QVERIFY(!FHost->close());
        QVERIFY(FHost);
        QVERIFY(FHost->isHidden());
        FHost->show();
        FHost->showMinimized();
        // Minimising is reported by a window event, so the hiding comes a little later than the
        // call.
        QTRY_VERIFY(FHost->isHidden());

        FHost->StopWebBrowser();
        QCOMPARE(FOwner.Notes.last().Kind, Th_Abort);
        QCOMPARE(FHost->LPaginaId, 0);
        // Stopping resets the title counter but leaves the host connected, so the shutdown test
        // still finds a browser and its processes.
        QVERIFY(FHost->FConectado);
    }

    // The orderly shutdown ends with the host destroyed and none of its browser processes left.
    void shutdown()
    {
        QVERIFY(FHost);
        // Taken now, because the host can no longer be asked once it is gone.
        const QList<qint64> pids = FHost->Chromium1->RenderProcessPids();
        QVERIFY(!pids.isEmpty());
        // Marks where this test's notes begin, as the list still holds those of all earlier tests.
        const int before = FOwner.Notes.size();
        QCoreApplication::postEvent(FHost, new QEvent(TFrmConsole::WM_RequestCloseInject));
        QTRY_VERIFY_WITH_TIMEOUT(FHost.isNull(), 20000);
        // The destroyed host was the global one, so the global pointer must have been cleared with
        // it.
        QCOMPARE(FrmConsole, nullptr);
        // The last notification is raised after the host has gone, so it needs a wait of its own
        // before the order is checked.
        QTRY_COMPARE(FOwner.Last(Th_Destroy) != nullptr, true);
        // Names instead of numbers, so a failure shows which step was out of place.
        QStringList kinds;
        for (int i = before; i < FOwner.Notes.size(); ++i)
            kinds << TypeHeaderName(FOwner.Notes.at(i).Kind);
        QCOMPARE(kinds.first(), QString("Th_Disconnecting"));
        QVERIFY(kinds.indexOf("Th_Disconnected") < kinds.indexOf("Th_Destroying"));
        QCOMPARE(kinds.last(), QString("Th_Destroy"));
        QCOMPARE(kinds.count("Th_Destroying"), 1);
        // Looked up without any waiting: by the time Th_Destroy is announced the render processes
        // must have ended.
        for (qint64 pid : pids)
            QVERIFY2(!TCEFSentinel::ProcessRunning(pid), qPrintable(QString::number(pid)));
    }

public slots:
    // Must be a slot, since the URL handler calls it by name. It is public because Qt Test would
    // run a private slot as a test.
    void externalUrl(const QUrl &url) { FExternal << url; }
};

// Written by hand instead of with a Qt Test macro because the application object has to be a
// TApplication. It is created before the test object and destroyed after it.
int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    TestConsole test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_console.moc"
