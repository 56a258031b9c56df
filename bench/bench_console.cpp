// The page host's costs:
//  1. console intake per line (filter, log switched off, envelope and record decoding, routing),
//     without the decoder's 10 ms message-processing pause;
//  2. time from Send to the simulated page receiving the call;
//  3. memory of the whole process tree (program plus browser processes) after pairing, next to a
//     bare Qt WebEngine view showing the same page in the same run.
//
// Usage (offscreen): bench_console [webclient-sim folder]

#include "engine/uZUduvuz.ConfigCEF.h"
#include "host/uZUduvuz.Console.h"
#include "platform/ProcessMemory.h"
#include "platform/TApplication.h"
#include "platform/TChromium.h"
#include "platform/Waits.h"
#include "protocol/uZUduvuz.Classes.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Set once in main before the first SimUrl call, which builds the page address from it.
QString SimDir;

// The source tree this benchmark was built from.
QString SourceRoot()
{
    // __FILE__ is the path given at build time, so the default data folders are found only while
    // that source tree is still in place. A relative path would be resolved against the current
    // directory.
    return QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/..");
}

class TBenchOwner : public TConsoleOwner
{
public:
    bool Connected = false;
    bool Ready = false;
    QStringList Script;
    QObject *OwnerObject() override { return nullptr; }
    // Connected stays true once set, so Ready has to end this state. That way the two status
    // methods are never both true.
    bool StatusServerConnected() const override { return Connected && !Ready; }
    bool StatusInitialized() const override { return Ready; }
    bool ScriptReady() const override { return true; }
    QStringList JSScript() const override { return Script; }
    int SecondsMonitor() const override { return 10; }
    int Zoom() const override { return 0; }
    void DoAfterInjectJS() override {}
    void DoGetAllContactList(TRetornoAllContacts *) override {}
    void DoGetInviteGroup(const QString &) override {}
    void DoGetQrCode(QObject *, const TResultQRCodeClass *) override {}
    bool HasGetQrCode() const override { return false; }
};

// The condition is tested before the first pause, so one that already holds costs nothing. The
// time limit is looked at only between tests: a condition that itself blocks, such as an Eval of
// up to 10 s, can push the total past PTimeoutMs.
bool WaitFor(const std::function<bool()> &PDone, int PTimeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!PDone()) {
        if (t.elapsed() > PTimeoutMs)
            return false;
        WaitProcessingEvents(10);
    }
    return true;
}

// Turns the asynchronous script call into a blocking one by running the event loop until the
// callback fires. After 10 s without an answer it returns an invalid QVariant, which reads as an
// empty string, so callers that poll for a phase simply try again.
QVariant Eval(TChromium *PBrowser, const QString &PCode)
{
    // Shared with the callback, which may still arrive after the wait gave up.
    auto done = std::make_shared<bool>(false);
    auto value = std::make_shared<QVariant>();
    PBrowser->EvaluateJavaScript(PCode, [done, value](const QVariant &v) {
        *value = v;
        *done = true;
    });
    WaitFor([&] { return *done; }, 10000);
    return *value;
}

QVariant EvalPage(QWebEnginePage *PPage, const QString &PCode)
{
    // Shared with the callback, which may still arrive after the wait gave up.
    auto done = std::make_shared<bool>(false);
    auto value = std::make_shared<QVariant>();
    PPage->runJavaScript(PCode, [done, value](const QVariant &v) {
        *value = v;
        *done = true;
    });
    WaitFor([&] { return *done; }, 10000);
    return *value;
}

// Resident (and proportional, which shares libraries fairly) memory of this process and all below it.
QPair<double, double> TreeMemoryMb()
{
    const qint64 root = QCoreApplication::applicationPid();
    quint64 rss = 0, pss = 0;
    // The browser engine works in child processes, so this process alone would show only part of
    // the cost. Example: three processes sharing one 90 MB library add 270 MB to RSS but 90 MB to
    // PSS.
    for (qint64 pid : QList<qint64>{root} + ProcessMemory::Descendants(root)) {
        QFile f(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
        // A process that ended after the listing can no longer be opened and adds nothing.
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray text = f.readAll();
            rss += ProcessMemory::StatusKb(text, "Rss:");
            pss += ProcessMemory::StatusKb(text, "Pss:");
        }
    }
    return {rss / 1024.0, pss / 1024.0};
}

QUrl SimUrl()
{
    QUrl url = QUrl::fromLocalFile(SimDir + "/index.html");
    // The query is added separately because fromLocalFile takes a question mark as part of the
    // file name.
    url.setQuery(QStringLiteral("qrInterval=700"));
    return url;
}

void BenchIntake()
{
    // With the pause left on, its 10 ms would add 10000 us to a decoded line and hide the cost
    // being measured. It is switched on again at the end because the later Send measurement runs
    // in the same process.
    SetDecodePauseEnabled(false);
    TFrmConsole host;
    // The host announces its end from the event loop after it is gone, so the receiver keeps
    // nothing of this function's frame.
    auto routed = std::make_shared<int>(0);
    host.FOnNotificationCenter = [routed](TTypeHeader, const QString &, TJsonRecord *) { ++*routed; };
    QFile fixture(SourceRoot() + "/tests/data/records/chatlist.json");
    QString chats;
    if (fixture.open(QIODevice::ReadOnly))
        chats = QString::fromUtf8(fixture.readAll()).trimmed();
    // The chat list goes in as a JSON string, not as a nested object, so its quotes are escaped
    // and it is decoded twice: once with the envelope and once as a record. The number status line
    // below has the same shape.
    const QString chatLine =
        QString::fromUtf8(QJsonDocument(QJsonObject{{"name", "GetAllChats"}, {"result", chats}})
                              .toJson(QJsonDocument::Compact));
    const struct
    {
        const char *Name;
        QString Line;
        // Heavier lines get fewer repetitions, which keeps the whole run short; the result is
        // divided by this count.
        int Count;
    } cases[] = {
        {"plain text (ignored)", QStringLiteral("carregando qrcode..."), 20000},
        {"empty unread report (dropped)", ConsoleEmptyUnreadLine, 20000},
        {"number status", QStringLiteral(R"({"name":"NewCheckIsValidNumber","result":"{\"result\":{\"id\":"
                                         R"(\"5511988880001@c.us\",\"valid\":true,\"status\":200}}"})"),
         5000},
        {"chat list", chatLine, 500},
    };
    std::printf("console intake per line (decode pause off, log off):\n");
    for (const auto &c : cases) {
        QElapsedTimer t;
        t.start();
        // The handler is called directly, so the browser's own delivery of console messages is not
        // part of the figure.
        for (int i = 0; i < c.Count; ++i)
            host.Chromium1ConsoleMessage(c.Line);
        // Nanoseconds become microseconds per line: 50 ms for 20000 lines is 50000000 / 1000 /
        // 20000 = 2.5 us.
        std::printf("  %-32s %8.1f us/line  (%d bytes, %d lines)\n", c.Name,
                    t.nsecsElapsed() / 1000.0 / c.Count, int(c.Line.size()), c.Count);
    }
    SetDecodePauseEnabled(true);
}

} // namespace

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    SimDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : SourceRoot() + "/webclient-sim";
    QFile scriptFile(SimDir + "/js.abr");
    if (!scriptFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no js.abr in %s\n", qPrintable(SimDir));
        return 2;
    }
    // Has to be set before the hosts are created and connected, so that they open the simulated
    // page.
    GlobalCEFApp->WebClientUrl = SimUrl().toString();

    BenchIntake();

    // Send to the page: connect, pair, inject, then time each call's arrival by the page's clock.
    auto owner = std::make_unique<TBenchOwner>();
    // The owner is handed to the host as a bare pointer, so it is declared first and lives until
    // main returns, after the host has been closed.
    owner->Script = QString::fromUtf8(scriptFile.readAll()).split('\n');
    auto *host = new TFrmConsole;
    host->SetOwner(owner.get());
    host->FOnNotificationCenter = [&](TTypeHeader k, const QString &, TJsonRecord *) {
        if (k == Th_Connected)
            owner->Connected = true;
        // The initializing notification arrives between connected and initialized, and is answered
        // here by releasing the connection.
        if (k == Th_Initializing)
            host->ReleaseConnection();
        if (k == Th_Initialized)
            owner->Ready = true;
    };
    host->show();
    host->Connect();
    // SimHooks does not exist until the page's script has run; the test for it yields an empty
    // string instead of a script error, and the wait goes on.
    WaitFor(
        [&] { return Eval(host->Chromium1, "window.SimHooks ? SimHooks.phase() : ''").toString() == "qr"; },
        20000);
    Eval(host->Chromium1, "SimHooks.pair()");
    if (!WaitFor([&] { return owner->Ready; }, 20000)) {
        std::fprintf(stderr, "the page host did not get ready\n");
        return 1;
    }
    const int sends = 50;
    QList<qint64> sentAt;
    // Empties the page's record of calls, so that entry 0 belongs to the first send below.
    Eval(host->Chromium1, "SimHooks.clearLogs()");
    for (int i = 0; i < sends; ++i) {
        // Wall-clock time since the epoch, because it is subtracted from a time stamped in the
        // page; an elapsed timer would have no common zero with it.
        sentAt << QDateTime::currentMSecsSinceEpoch();
        host->RunCommand(Cmd_Send, {"5511988880001@c.us", QStringLiteral("mensagem %1").arg(i)});
        WaitProcessingEvents(20);
    }
    QJsonArray calls;
    WaitFor(
        [&] {
            // The calls cross over as JSON text. An evaluation that timed out gives an empty text,
            // hence an empty array, and the next round asks again.
            calls = QJsonDocument::fromJson(
                        Eval(host->Chromium1,
                             "JSON.stringify(SimHooks.calls().filter(c => c.fn == 'sendMessageToID'))")
                            .toString()
                            .toUtf8())
                        .array();
            return calls.size() >= sends;
        },
        10000);
    qint64 total = 0, worst = 0;
    // Call i is matched with send i by position, which relies on the page receiving the calls in
    // the order they were sent. Sent at 1000 and received at 1003 counts as 3 ms.
    for (int i = 0; i < calls.size() && i < sends; ++i) {
        const qint64 d = qint64(calls.at(i).toObject().value("at").toDouble()) - sentAt.at(i);
        total += d;
        worst = std::max(worst, d);
    }
    // A mean of -1 means that no call arrived.
    std::printf("Send -> page call: %.1f ms mean, %lld ms worst over %d sends (page clock, 1 ms steps)\n",
                calls.isEmpty() ? -1.0 : double(total) / calls.size(), worst, int(calls.size()));

    // Lets the page and the browser processes settle, so that start-up work does not colour the
    // reading. The bare view gets the same two seconds.
    WaitProcessingEvents(2000);
    const auto withHost = TreeMemoryMb();
    std::printf("process tree after pairing, page host: RSS %.0f MB, PSS %.0f MB\n", withHost.first,
                withHost.second);

    // The host is destroyed from within the event loop, and this pointer turns null when that
    // happens. The plain pointer must not be used after the close request.
    QPointer<TFrmConsole> gone(host);
    // The event queue takes ownership of the event and deletes it, so it has to be on the heap.
    QCoreApplication::postEvent(host, new QEvent(TFrmConsole::WM_RequestCloseInject));
    WaitFor([&] { return gone.isNull(); }, 20000);
    // Gives the host's browser processes time to exit; those still running would be counted in the
    // bare view's figure.
    WaitProcessingEvents(1000);

    {
        // A profile has to outlive its pages. The page is a child of the view, and the view is
        // destroyed before this scope ends.
        QWebEngineProfile profile;
        auto view = std::make_unique<QWebEngineView>();
        auto *page = new QWebEnginePage(&profile, view.get());
        view->setPage(page);
        view->resize(1000, 605);
        view->show();
        page->load(SimUrl());
        WaitFor([&] { return EvalPage(page, "window.SimHooks ? SimHooks.phase() : ''").toString() == "qr"; },
                20000);
        EvalPage(page, "SimHooks.pair()");
        WaitFor([&] { return EvalPage(page, "SimHooks.phase()").toString() == "ready"; }, 20000);
        WaitProcessingEvents(2000);
        const auto bare = TreeMemoryMb();
        std::printf("process tree after pairing, bare view: RSS %.0f MB, PSS %.0f MB\n", bare.first,
                    bare.second);
        view.reset();
    }
    return 0;
}
