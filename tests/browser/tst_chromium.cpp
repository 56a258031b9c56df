// The browser layer in a real Chromium (Qt WebEngine, offscreen): creation, scripts, console,
// titles, popups, zoom, loading, developer tools, the close sequence and persistent profiles.

#include "platform/BrowserProfile.h"
#include "platform/Exceptions.h"
#include "platform/TCEFSentinel.h"
#include "platform/TCEFWindowParent.h"
#include "platform/TChromium.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QtTest>

#include <memory>

namespace {

// TALVECAST_TEST_DATA has to be a string literal, since it is joined to "/browser/" at compile
// time.
QUrl DataUrl(const QString &Name)
{
    return QUrl::fromLocalFile(QStringLiteral(TALVECAST_TEST_DATA "/browser/") + Name);
}

// Text as a JavaScript string literal.
QString JsString(const QString &Text)
{
    // The text is wrapped in an array because a JSON document is built here from an array, and the
    // JSON writer then does the escaping. For a"b the compact form is ["a\"b"]; dropping the first
    // and last byte leaves "a\"b" with its quotes.
    const QByteArray json = QJsonDocument(QJsonArray{Text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

// A loopback HTTP server that records what it is asked: "/hang" never answers, every other path
// gets a small cacheable page.
class THttpServer : public QObject
{
public:
    // Path is the request target as sent, query included. Head is the request line and headers
    // without the blank line that ends them.
    struct TRequest
    {
        QString Path;
        QByteArray Head;
    };

    // No port is given, so the system picks a free one and servers of different tests do not
    // collide. Url() reads the port back.
    THttpServer()
    {
        QVERIFY(FServer.listen(QHostAddress::LocalHost));
        // One newConnection signal can stand for several waiting connections, hence the loop. With
        // this as context object, the connections to the lambdas end together with the server.
        connect(&FServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = FServer.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
        });
    }

    QUrl Url(const QString &Path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(FServer.serverPort()).arg(Path));
    }

    // In order of arrival. A request is entered before it is answered, so tests can wait on
    // CountFor() even for "/hang".
    QList<TRequest> Requests;

    int CountFor(const QString &Path) const
    {
        return int(std::count_if(Requests.begin(), Requests.end(),
                                 [&](const TRequest &r) { return r.Path == Path; }));
    }

private:
    // A request head may arrive in several pieces, so the bytes are gathered per connection and
    // nothing happens until the blank line has come.
    void Read(QTcpSocket *Socket)
    {
        QByteArray &buffer = FBuffers[Socket];
        buffer += Socket->readAll();
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = buffer.left(end);
        // The 4 is the length of the separator itself. Bytes after it stay in the buffer as the
        // start of the next request on the same connection.
        buffer.remove(0, end + 4);
        // "GET /pagina HTTP/1.1" splits at the blanks into three parts, and the one at index 1 is
        // the path. A malformed line with a single part gives an empty path.
        const QList<QByteArray> first = head.left(head.indexOf("\r\n")).split(' ');
        const QString path = first.size() > 1 ? QString::fromLatin1(first.at(1)) : QString();
        Requests.append({path, head});
        if (path == QLatin1String("/hang"))
            return;
        const QByteArray body =
            "<!DOCTYPE html><html><head><title>Servida</title></head><body>ok</body></html>";
        // The length lets the browser find the end of the body while the connection stays open.
        // The page remains fresh for an hour, so a repeated request for it comes from a reload
        // that goes past the cache rather than from expiry.
        Socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                      "Cache-Control: max-age=3600\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
    }

    QTcpServer FServer;
    QHash<QTcpSocket *, QByteArray> FBuffers;
};

// The thread is noted when the message arrives, because it can no longer be told when the test
// looks at the list.
struct TConsoleLine
{
    TConsoleLevel Level;
    QString Message;
    bool OnUiThread;
};

// One browser shown in a host control, with its console and title changes recorded.
struct TBrowser
{
    // The handlers are set before CreateBrowser, so the first title and load are recorded too.
    // They hold this, so the object must stay at its address while the browser lives. A test that
    // assigns one of these handlers itself switches off the recording for that event.
    explicit TBrowser(QWebEngineProfile *Profile) : Chromium(std::make_unique<TChromium>(Profile))
    {
        Parent->resize(640, 480);
        Parent->show();
        Chromium->OnConsoleMessage = [this](TChromium *, TConsoleLevel level, const QString &message,
                                            const QString &, int) {
            Console.append({level, message, QThread::currentThread() == qApp->thread()});
        };
        Chromium->OnTitleChange = [this](TChromium *, const QString &title) {
            Titles.append(title);
            // Once false, the flag stays false, so a single title change on another thread is
            // enough to fail the check at the end.
            TitlesOnUiThread = TitlesOnUiThread && QThread::currentThread() == qApp->thread();
        };
        Chromium->OnLoadEnd = [this](TChromium *, bool ok) { LoadEnds.append(ok); };
    }

    // Creates the browser on Url and waits until the page has loaded.
    bool Open(const QUrl &Url)
    {
        // The address has to be set first, as CreateBrowser takes none. True means that a load has
        // ended, not that it succeeded; the outcome is in LoadEnds.
        Chromium->SetDefaultUrl(Url);
        if (!Chromium->CreateBrowser(Parent.get()))
            return false;
        return WaitLoaded();
    }

    // Both conditions are needed: a browser that has not begun to load is not loading either, and
    // LoadEnds may still hold an earlier load. Tests that must see a new load end therefore clear
    // LoadEnds before starting it. The state is read again after the wait, so a timeout gives
    // false.
    bool WaitLoaded()
    {
        (void)QTest::qWaitFor([this] { return !Chromium->IsLoading() && !LoadEnds.isEmpty(); }, 15000);
        return !Chromium->IsLoading() && !LoadEnds.isEmpty();
    }

    // Evaluates Code and waits for its value.
    QVariant Eval(const QString &Code)
    {
        // The value comes back through the event loop, so events run during the wait and other
        // handlers may be called meanwhile. The text "<no answer>" keeps a timeout apart from a
        // script that yields undefined, which is an invalid QVariant.
        QVariant result;
        bool done = false;
        Chromium->EvaluateJavaScript(Code, [&](const QVariant &value) {
            result = value;
            done = true;
        });
        (void)QTest::qWaitFor([&] { return done; }, 10000);
        return done ? result : QVariant(QStringLiteral("<no answer>"));
    }

    QStringList Messages() const
    {
        QStringList out;
        for (const TConsoleLine &line : Console)
            out << line.Message;
        return out;
    }

    // Members are destroyed in reverse order, so the browser goes before the control that shows
    // its view. The close test resets one or the other early to try the remaining cases.
    std::unique_ptr<TCEFWindowParent> Parent = std::make_unique<TCEFWindowParent>();
    std::unique_ptr<TChromium> Chromium;
    QList<TConsoleLine> Console;
    QStringList Titles;
    bool TitlesOnUiThread = true;
    QList<bool> LoadEnds;
};

// Gone means not running and not a zombie: its parent has reaped it or it has ended.
bool ProcessGone(qint64 Pid)
{
    return !TCEFSentinel::ProcessRunning(Pid);
}

} // namespace

// The declarations let the test tables carry these enums as column values, which are stored as
// QVariant.
Q_DECLARE_METATYPE(TWindowOpenDisposition)
Q_DECLARE_METATYPE(TConsoleLevel)

class TestChromium : public QObject
{
    Q_OBJECT

private slots:
    // One profile serves all tests that run in this process and keeps nothing on disk. It is made
    // once the QApplication exists and released after the last test, when each TBrowser has
    // already destroyed its page; a profile must outlive its pages.
    void initTestCase() { FProfile = CreateOffTheRecordProfile(); }
    void cleanupTestCase() { FProfile.reset(); }

    void createBrowser()
    {
        TBrowser b(FProfile.get());
        int created = 0;
        b.Chromium->OnAfterCreated = [&](TChromium *sender) {
            // Inside a handler a failed check leaves just the handler, while the test function
            // runs on; the failure is still recorded.
            QCOMPARE(sender, b.Chromium.get());
            ++created;
        };
        QVERIFY(!b.Chromium->Initialized());
        b.Chromium->SetDefaultUrl(DataUrl(QStringLiteral("page.html")));
        QVERIFY(b.Chromium->CreateBrowser(b.Parent.get()));
        // Reported from the event loop, never inside CreateBrowser.
        QCOMPARE(created, 0);
        QVERIFY(!b.Chromium->Initialized());
        QTRY_COMPARE(created, 1);
        QVERIFY(b.Chromium->Initialized());
        // A second call is refused while the browser exists. The count compared at the end shows
        // that neither this call nor the page load reported another creation.
        QVERIFY(!b.Chromium->CreateBrowser(b.Parent.get()));
        QVERIFY(b.WaitLoaded());
        QCOMPARE(b.Chromium->Title(), QStringLiteral("Página de teste"));
        QVERIFY(b.Parent->View());
        QCOMPARE(b.Parent->View()->page(), b.Chromium->Page());
        QCOMPARE(created, 1);
    }

    void executeJavaScript_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("after load") << "after load";
        QTest::newRow("before load finished") << "before load finished";
        QTest::newRow("during a reload") << "during a reload";
        QTest::newRow("during a jump within the page") << "during a jump";
        QTest::newRow("during the load of another page") << "during another load";
    }

    // Code given while the page loads waits for the load and runs in the loaded document, in order.
    void executeJavaScript()
    {
        // For "before load finished" nothing is awaited after CreateBrowser, so the scripts below
        // are handed over while the first page is still on its way.
        QFETCH(QString, when);
        TBrowser b(FProfile.get());
        b.Chromium->SetDefaultUrl(DataUrl(QStringLiteral("page.html")));
        QVERIFY(b.Chromium->CreateBrowser(b.Parent.get()));
        if (when != QLatin1String("before load finished"))
            QVERIFY(b.WaitLoaded());
        if (when == QLatin1String("during a reload")) {
            // This entry marks the old document. The expected text does not contain it, so the
            // test fails if the calls end up there instead of in the reloaded page.
            b.Eval(QStringLiteral("window.calls.push('old document')"));
            b.Chromium->Reload();
        } else if (when == QLatin1String("during a jump")) {
            // A change of fragment keeps the document, so there is no new page for the scripts to
            // wait for, and they must still run.
            QUrl jump = DataUrl(QStringLiteral("page.html"));
            jump.setFragment(QStringLiteral("fim"));
            b.Chromium->LoadURL(jump);
        } else if (when == QLatin1String("during another load")) {
            // Same document, other address: the old document must not take the calls.
            b.Chromium->LoadURL(
                QUrl(DataUrl(QStringLiteral("page.html")).toString() + QStringLiteral("?outra")));
        }
        // Each call records its number and the title it sees: the numbers show the order, and the
        // title shows that the document was already parsed. An early run would leave something
        // other than "1:Página de teste".
        for (int i = 1; i <= 3; ++i)
            b.Chromium->ExecuteJavaScript(QStringLiteral("window.calls.push('%1:' + document.title)").arg(i));
        QVERIFY(b.WaitLoaded());
        // Asked repeatedly, because ExecuteJavaScript gives no sign of when its code has run.
        QTRY_COMPARE(b.Eval(QStringLiteral("window.calls.join('|')")).toString(),
                     QStringLiteral("1:Página de teste|2:Página de teste|3:Página de teste"));
    }

    void evaluateJavaScript_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QVariant>("expected");
        // Numbers from a script arrive as double, hence 42.0 and not the integer.
        QTest::newRow("number") << "6 * 7" << QVariant(42.0);
        // The accented letter comes from the page and the check mark from the code, so the row
        // covers text beyond ASCII in both directions.
        QTest::newRow("text") << "document.getElementById('text').textContent + ' ✓'" << QVariant("Olá ✓");
        QTest::newRow("object") << "({a: 'b'})" << QVariant(QVariantMap{{"a", "b"}});
        QTest::newRow("undefined") << "undefined" << QVariant();
    }

    void evaluateJavaScript()
    {
        QFETCH(QString, code);
        QFETCH(QVariant, expected);
        TBrowser b(FProfile.get());
        QVERIFY(b.Open(DataUrl(QStringLiteral("page.html"))));
        QCOMPARE(b.Eval(code), expected);
    }

    // A failing command must show up in the console, where the host reads everything.
    void scriptErrorReachesConsole()
    {
        TBrowser b(FProfile.get());
        QVERIFY(b.Open(DataUrl(QStringLiteral("page.html"))));
        // The call is expected to throw in the test page. ExecuteJavaScript hands back no result,
        // so the error has to be looked for among the console messages. The check takes the first
        // message, so the page must log nothing of its own.
        b.Chromium->ExecuteJavaScript(QStringLiteral("window.WAPI.sendMessageToID('1', 'x')"));
        QTRY_VERIFY(!b.Console.isEmpty());
        QCOMPARE(b.Console.first().Level, TConsoleLevel::Error);
        QVERIFY2(b.Console.first().Message.contains(QLatin1String("TypeError")),
                 qPrintable(b.Console.first().Message));
    }

    void consoleMessage_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("text");
        QTest::addColumn<TConsoleLevel>("level");
        QTest::newRow("plain") << "log"
                               << "carregando qrcode..." << TConsoleLevel::Info;
        QTest::newRow("json reply") << "log"
                                    << "{\"name\":\"getUnreadMessages\",\"result\":\"{\\\"result\\\":[]}\"}"
                                    << TConsoleLevel::Info;
        // The emoji takes two UTF-16 units, and U+2028 is a Unicode line separator; neither may
        // split or change the message.
        QTest::newRow("unicode") << "log" << QStringLiteral("Olá, ação! 世界 🎉 \u2028 fim")
                                 << TConsoleLevel::Info;
        QTest::newRow("controls") << "log" << QStringLiteral("a\tb\\c\"d\re") << TConsoleLevel::Info;
        // The text has 1024 * 1024 + 1 = 1048577 characters, with the one non-ASCII letter last,
        // so a message cut short is noticed by its size.
        QTest::newRow("long line") << "log" << QString(1024 * 1024, QLatin1Char('x')) + QStringLiteral("é")
                                   << TConsoleLevel::Info;
        QTest::newRow("warning") << "warn"
                                 << "aviso" << TConsoleLevel::Warning;
        QTest::newRow("error") << "error"
                               << "falha" << TConsoleLevel::Error;
    }

    void consoleMessage()
    {
        QFETCH(QString, call);
        QFETCH(QString, text);
        QFETCH(TConsoleLevel, level);
        TBrowser b(FProfile.get());
        QVERIFY(b.Open(DataUrl(QStringLiteral("page.html"))));
        b.Chromium->ExecuteJavaScript(QStringLiteral("console.%1(%2)").arg(call, JsString(text)));
        // Exactly one entry is expected: a long text or one with control characters must not
        // arrive as several messages.
        QTRY_COMPARE(b.Console.size(), 1);
        // The sizes are compared first and the text with a plain ==, so a failure on the long row
        // prints two numbers and not a megabyte of text.
        QCOMPARE(b.Console.first().Message.size(), text.size());
        QVERIFY(b.Console.first().Message == text);
        QCOMPARE(b.Console.first().Level, level);
        QVERIFY(b.Console.first().OnUiThread);
    }

    // Every real change counts once: the address while the new document has no title yet, its
    // title, then each new one; setting the same title again is no change.
    void titleChanges()
    {
        TBrowser b(FProfile.get());
        QVERIFY(b.Open(DataUrl(QStringLiteral("titles.html"))));
        const QStringList expected{QStringLiteral("titles.html"), QStringLiteral("Início"),
                                   QStringLiteral("Um"), QStringLiteral("Dois"), QStringLiteral("Três ✓")};
        // Waits for at least the expected number and then compares the joined lists, so a failure
        // shows the whole sequence and not just a count.
        QTRY_VERIFY2(b.Titles.size() >= expected.size(), qPrintable(b.Titles.join(QLatin1Char('|'))));
        QCOMPARE(b.Titles.join(QLatin1Char('|')), expected.join(QLatin1Char('|')));
        QVERIFY(b.TitlesOnUiThread);
        // Nothing else follows.
        QTest::qWait(200);
        QCOMPARE(b.Titles, expected);
    }

    void popupNeverOpens_data()
    {
        QTest::addColumn<QString>("code"); // run in the page; empty: click the link with the mouse
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("fromTab");
        QTest::addColumn<TWindowOpenDisposition>("disposition");
        // The %1 stays open here and is filled by the test with the address as a JavaScript
        // literal, since the server's port is not known while the table is built.
        const QString link = QStringLiteral("document.getElementById('blank').href = %1;");
        QTest::newRow("window.open") << "window.popup = window.open(%1);" << 0 << 0 << "/aberta" << false
                                     << TWindowOpenDisposition::NewForegroundTab;
        QTest::newRow("window.open with features")
            << "window.popup = window.open(%1, 'janela', 'width=300,height=200');" << 0 << 0 << "/janela"
            << false << TWindowOpenDisposition::NewPopup;
        QTest::newRow("target _blank link") << link + "document.getElementById('blank').click();" << 0 << 0
                                            << "/link" << false << TWindowOpenDisposition::NewForegroundTab;
        // The mouse rows have no code. They expect the report through OnOpenUrlFromTab, while
        // windows asked for by script or by a target attribute are expected through OnBeforePopup;
        // fromTab selects between the two.
        QTest::newRow("link with ctrl") << QString() << int(Qt::ControlModifier) << int(Qt::LeftButton)
                                        << "/ctrl" << true << TWindowOpenDisposition::NewBackgroundTab;
        QTest::newRow("link with shift") << QString() << int(Qt::ShiftModifier) << int(Qt::LeftButton)
                                         << "/shift" << true << TWindowOpenDisposition::NewWindow;
        QTest::newRow("link with the middle button") << QString() << 0 << int(Qt::MiddleButton) << "/middle"
                                                     << true << TWindowOpenDisposition::NewBackgroundTab;
    }

    // The page asks for a new window: the browser reports it and drops it; nothing is loaded and
    // the window the page may have got back is closed.
    void popupNeverOpens()
    {
        QFETCH(QString, code);
        QFETCH(int, modifiers);
        QFETCH(int, button);
        QFETCH(QString, path);
        QFETCH(bool, fromTab);
        QFETCH(TWindowOpenDisposition, disposition);
        THttpServer server;
        TBrowser b(FProfile.get());
        QList<std::pair<QUrl, TWindowOpenDisposition>> popups, fromTabs;
        b.Chromium->OnBeforePopup = [&](TChromium *, const QUrl &url, TWindowOpenDisposition d, bool) {
            popups.append({url, d});
        };
        b.Chromium->OnOpenUrlFromTab = [&](TChromium *, const QUrl &url, TWindowOpenDisposition d, bool) {
            fromTabs.append({url, d});
        };
        QVERIFY(b.Open(DataUrl(QStringLiteral("page.html"))));
        // Counted once the host control is on screen, so an equal count at the end means that no
        // further window was left open.
        const int windows = QApplication::topLevelWidgets().size();
        const QUrl target = server.Url(path);
        if (!code.isEmpty()) {
            QVERIFY(b.Eval(code.arg(JsString(target.toString())) + QStringLiteral("true")).toBool());
        } else {
            // The target attribute is removed so that the modifier or button alone decides the
            // disposition. The script returns the middle of the link: with left 10 and width 100,
            // x is 10 + 100 / 2 = 60.
            const QVariantList box =
                b.Eval(QStringLiteral("(() => { const a = document.getElementById('blank'); a.href = %1; "
                                      "a.removeAttribute('target'); const r = a.getBoundingClientRect(); "
                                      "return [r.left + r.width / 2, r.top + r.height / 2]; })()")
                           .arg(JsString(target.toString())))
                    .toList();
            QCOMPARE(box.size(), 2);
            // Qt WebEngine takes input in an inner widget, which the view names as its focus
            // proxy; a click is sent there to reach the page.
            QWidget *input = b.Parent->View()->focusProxy();
            QVERIFY(input);
            QTest::mouseClick(input, Qt::MouseButton(button), Qt::KeyboardModifiers(modifiers),
                              QPoint(qRound(box.at(0).toDouble()), qRound(box.at(1).toDouble())));
        }
        // Both lists have the same type, so this is a reference to the chosen list and not a copy.
        // A copy would stay empty while the wait below runs.
        const auto &reported = fromTab ? fromTabs : popups;
        QTRY_COMPARE(reported.size(), 1);
        QCOMPARE(reported.first().first, target);
        QCOMPARE(reported.first().second, disposition);
        QCOMPARE((fromTab ? popups : fromTabs).size(), 0);
        // In the mouse rows the page never gets a window object, so an unset window.popup counts
        // as closed.
        QTRY_VERIFY(b.Eval(QStringLiteral("!window.popup || window.popup.closed")).toBool());
        // Give a wrongly opened page time to ask for its address.
        QTest::qWait(300);
        QCOMPARE(server.CountFor(path), 0);
        QCOMPARE(QApplication::topLevelWidgets().size(), windows);
        // The request must not have been turned into a navigation of the existing page either.
        QCOMPARE(b.Chromium->DocumentUrl(), DataUrl(QStringLiteral("page.html")));
    }

    void popupWithoutHandlerIsDropped()
    {
        THttpServer server;
        TBrowser b(FProfile.get());
        QVERIFY(b.Open(DataUrl(QStringLiteral("page.html"))));
        b.Chromium->ExecuteJavaScript(
            QStringLiteral("window.popup = window.open(%1)").arg(JsString(server.Url("/x").toString())));
        // Here window.popup must be set as well as closed: the page did receive a window, and it
        // was closed although OnBeforePopup has no handler.
        QTRY_VERIFY(b.Eval(QStringLiteral("window.popup && window.popup.closed")).toBool());
        QTest::qWait(300);
        QCOMPARE(server.CountFor(QStringLiteral("/x")), 0);
    }

    void zoom_data()
    {
        QTest::addColumn<QString>("steps"); // r = reset, - = step down, + = step up
        QTest::addColumn<double>("factor");
        QTest::newRow("reset") << "r" << 1.0;
        QTest::newRow("one down") << "-" << 0.9;
        // The steps are not even: from 1.0 they go to 0.9, 0.8 and then 0.75. The row with
        // fourteen steps ends at 0.25, the lowest factor.
        QTest::newRow("two down") << "--" << 0.8;
        QTest::newRow("three down") << "---" << 0.75;
        QTest::newRow("down to the floor") << "--------------" << 0.25;
        QTest::newRow("down then reset") << "---r" << 1.0;
        QTest::newRow("up") << "+" << 1.1;
    }

    // A handler of a console message, title change or script result may wait with events running
    // while the browser closes and its page is destroyed: the page is never pulled from under Qt
    // WebEngine, because no handler runs inside its own call.
    void handlerMayCloseTheBrowserWhileWaiting_data()
    {
        // 0, 1 and 2 select the kind of handler from which the test closes the browser.
        QTest::addColumn<int>("event");
        QTest::newRow("console message") << 0;
        QTest::newRow("title change") << 1;
        QTest::newRow("script result") << 2;
    }

    void handlerMayCloseTheBrowserWhileWaiting()
    {
        QFETCH(int, event);
        TBrowser b(FProfile.get());
        QVERIFY(b.Open(DataUrl(QStringLiteral("page.html"))));
        bool closedInside = false;
        // Closes the browser and waits with events running while the calling handler is still on
        // the stack. closedInside becomes true only if the page disappeared during that wait,
        // which is the case under test.
        const auto closeAndWait = [&] {
            b.Chromium->CloseBrowser(true);
            // Until the page is gone, with every event running meanwhile.
            const bool gone = QTest::qWaitFor([&] { return !b.Chromium->HasBrowser(); }, 10000);
            closedInside = gone;
        };
        if (event == 0) {
            // Takes the place of the recorder set by TBrowser. The text is compared so that
            // another message cannot start the close a second time.
            b.Chromium->OnConsoleMessage = [&](TChromium *, TConsoleLevel, const QString &m, const QString &,
                                               int) {
                if (m == QLatin1String("close now"))
                    closeAndWait();
            };
            b.Chromium->ExecuteJavaScript(QStringLiteral("console.log('close now')"));
        } else if (event == 1) {
            b.Chromium->OnTitleChange = [&](TChromium *, const QString &t) {
                if (t == QLatin1String("close now"))
                    closeAndWait();
            };
            b.Chromium->ExecuteJavaScript(QStringLiteral("document.title = 'close now'"));
        } else {
            b.Chromium->EvaluateJavaScript(QStringLiteral("1"), [&](const QVariant &) { closeAndWait(); });
        }
        // The 15 s limit is longer than the 10 s wait inside the handler, so the handler can
        // finish its own wait first.
        QTRY_VERIFY_WITH_TIMEOUT(closedInside, 15000);
        QVERIFY(!b.Chromium->HasBrowser());
        // The browser object still answers, without a page.
        b.Chromium->ExecuteJavaScript(QStringLiteral("1"));
        QVERIFY(!b.Chromium->IsLoading());
    }

    void zoom()
    {
        QFETCH(QString, steps);
        QFETCH(double, factor);
        TBrowser b(FProfile.get());
        QVERIFY(b.Open(DataUrl(QStringLiteral("page.html"))));
        for (QChar step : steps) {
            if (step == QLatin1Char('r'))
                b.Chromium->ResetZoomStep();
            else if (step == QLatin1Char('-'))
                b.Chromium->DecZoomStep();
            else
                b.Chromium->IncZoomStep();
        }
        // QCOMPARE allows for rounding when it compares doubles, so factors such as 0.9 need no
        // exact match.
        QCOMPARE(b.Chromium->ZoomFactor(), factor);
        // The page itself is drawn at that zoom (one CSS pixel covers that many device pixels).
        QTRY_VERIFY(qAbs(b.Eval(QStringLiteral("window.devicePixelRatio")).toDouble() - factor) < 0.01);
    }

    // A load that never ends is stopped; code given meanwhile then runs in the page.
    void stopLoad()
    {
        THttpServer server;
        TBrowser b(FProfile.get());
        QVERIFY(b.Open(DataUrl(QStringLiteral("page.html"))));
        // Removes the end of the first load, so that the list can later be compared with exactly
        // one false.
        b.LoadEnds.clear();
        b.Chromium->LoadURL(server.Url(QStringLiteral("/hang")));
        // The browser counts as loading for certain once the server holds the request that it will
        // not answer.
        QTRY_COMPARE(server.CountFor(QStringLiteral("/hang")), 1);
        QVERIFY(b.Chromium->IsLoading());
        bool ran = false;
        // Handed over during the load, the code must wait. The 100 ms that follow give it the
        // chance to run too early, and after StopLoad the same callback has to come.
        b.Chromium->EvaluateJavaScript(QStringLiteral("1"), [&](const QVariant &) { ran = true; });
        QTest::qWait(100);
        QVERIFY(!ran);
        b.Chromium->StopLoad();
        QTRY_VERIFY(!b.Chromium->IsLoading());
        // A stopped load is reported once, as not successful.
        QTRY_COMPARE(b.LoadEnds, QList<bool>{false});
        QTRY_VERIFY(ran);
    }

    void reload_data()
    {
        QTest::addColumn<bool>("ignoreCache");
        QTest::addColumn<QByteArray>("header");
        // The two kinds of reload differ in the request header: max-age=0 asks for the stored copy
        // to be checked again, no-cache asks for one not taken from a cache unchecked.
        QTest::newRow("reload") << false << QByteArray("cache-control: max-age=0");
        QTest::newRow("reload ignoring cache") << true << QByteArray("cache-control: no-cache");
    }

    void reload()
    {
        QFETCH(bool, ignoreCache);
        QFETCH(QByteArray, header);
        THttpServer server;
        TBrowser b(FProfile.get());
        QVERIFY(b.Open(server.Url(QStringLiteral("/pagina"))));
        QCOMPARE(b.Chromium->Title(), QStringLiteral("Servida"));
        // Without this, the end of the first load could satisfy WaitLoaded before the reload has
        // begun.
        b.LoadEnds.clear();
        if (ignoreCache)
            b.Chromium->ReloadIgnoreCache();
        else
            b.Chromium->Reload();
        QVERIFY(b.WaitLoaded());
        // One request for opening the page and one for the reload. The page is still fresh in the
        // cache, so the second shows that the reload asked the server.
        QCOMPARE(server.CountFor(QStringLiteral("/pagina")), 2);
        // Header names and values are compared in lower case, because HTTP header names have no
        // fixed case.
        QVERIFY2(server.Requests.last().Head.toLower().contains(header),
                 server.Requests.last().Head.constData());
        QCOMPARE(b.Eval(QStringLiteral("performance.getEntriesByType('navigation')[0].type")).toString(),
                 QStringLiteral("reload"));
    }

    void contextMenu_data()
    {
        QTest::addColumn<bool>("clear");
        QTest::newRow("kept") << false;
        QTest::newRow("cleared") << true;
    }

    void contextMenu()
    {
        QFETCH(bool, clear);
        TBrowser b(FProfile.get());
        int asked = 0;
        bool hadActions = false;
        // The handler receives the menu before it is shown. Whether it had entries is noted before
        // clear() empties it.
        b.Chromium->OnBeforeContextMenu = [&](TChromium *, QMenu *model) {
            ++asked;
            hadActions = !model->isEmpty();
            if (clear)
                model->clear();
        };
        QVERIFY(b.Open(DataUrl(QStringLiteral("page.html"))));
        QWidget *target = b.Parent->View()->focusProxy();
        QVERIFY(target);
        QTRY_VERIFY(target->isVisible());
        const QPoint at(20, 20);
        QTest::mousePress(target, Qt::RightButton, {}, at);
        QTest::mouseRelease(target, Qt::RightButton, {}, at);
        QTRY_COMPARE(asked, 1);
        QVERIFY(hadActions);
        // A menu that was left alone has to appear, and an emptied one must not. With clear set,
        // the right side is false and no popup may be active.
        QTRY_COMPARE(QApplication::activePopupWidget() != nullptr, !clear);
        // A popup left open would take the mouse input of the tests that follow.
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    }

    // The host hides its window while the QR code shows elsewhere and after login; the page's
    // timers (QR renewal, monitoring) must keep their pace.
    void hiddenHostKeepsPageRunning()
    {
        TBrowser b(FProfile.get());
        QVERIFY(b.Open(DataUrl(QStringLiteral("page.html"))));
        b.Parent->hide();
        QVERIFY(!b.Parent->View()->isVisible());
        // At 50 ms per tick, ten ticks take about half a second. Held to one tick per second, the
        // page would reach about three within the 3 s allowed below, so the two cases are well
        // apart.
        b.Eval(QStringLiteral("window.ticks = 0; setInterval(() => window.ticks++, 50);"));
        QCOMPARE(b.Eval(QStringLiteral("document.visibilityState")).toString(), QStringLiteral("visible"));
        // Hidden pages get one timer tick per second at most.
        QTRY_VERIFY_WITH_TIMEOUT(b.Eval(QStringLiteral("window.ticks")).toInt() >= 10, 3000);
    }

    void devTools()
    {
        TBrowser b(FProfile.get());
        QVERIFY(b.Open(DataUrl(QStringLiteral("page.html"))));
        b.Chromium->ShowDevTools(QPoint(10, 10));
        // A QPointer becomes null when its object is deleted, so the checks on tools below prove
        // that the view is gone and not merely hidden.
        QPointer<QWebEngineView> tools = b.Chromium->DevToolsView();
        QVERIFY(tools);
        QVERIFY(tools->isVisible());
        QTRY_COMPARE(tools->page()->url().scheme(), QStringLiteral("devtools"));
        b.Chromium->CloseDevTools();
        // Checked without waiting: the view must already be deleted when CloseDevTools returns.
        QVERIFY(!tools);
        // Open again, then close the browser: the tools go with it.
        b.Chromium->ShowDevTools();
        tools = b.Chromium->DevToolsView();
        QVERIFY(tools);
        b.Chromium->CloseBrowser(true);
        QTRY_VERIFY(!b.Chromium->HasBrowser());
        QVERIFY(!tools);
        // The tools' own render process goes as well.
        const QList<qint64> pids = b.Chromium->RenderProcessPids();
        QVERIFY2(pids.size() >= 2, "the tools ran in a render process of their own");
        QTRY_VERIFY(std::all_of(pids.begin(), pids.end(), ProcessGone));
    }

    void close_data()
    {
        // 0 forced close, 1 close that may ask, 2 destruction, 3 forced close of a page whose
        // script never returns
        QTest::addColumn<int>("way");
        QTest::addColumn<bool>("wantsToStay");
        QTest::addColumn<bool>("freeControlOnClose");
        // Each row gives the way of closing, whether the page objects to being left, and whether
        // the host deletes its control inside OnClose.
        QTest::newRow("close forced") << 0 << false << false;
        QTest::newRow("close") << 1 << false << false;
        QTest::newRow("close forced, page asks to stay") << 0 << true << false;
        QTest::newRow("close, host frees its control at once") << 1 << false << true;
        QTest::newRow("close, page asks to stay and the user stays") << 1 << true << false;
        QTest::newRow("destroyed without close") << 2 << false << false;
        QTest::newRow("close, page hangs") << 3 << false << false;
    }

    // Unload handlers run, the host hears close then before-close, the view leaves the host
    // control, and the render process ends, which the sentinel reports.
    void close()
    {
        QFETCH(int, way);
        QFETCH(bool, wantsToStay);
        QFETCH(bool, freeControlOnClose);
        TBrowser b(FProfile.get());
        QStringList events;
        // With freeControlOnClose the host control is deleted in the middle of the close sequence,
        // and the remaining steps must then manage without it.
        b.Chromium->OnClose = [&](TChromium *sender) {
            events << QStringLiteral("close");
            // The page is still there, so the host can tear down its window around it.
            QVERIFY(sender->HasBrowser());
            if (freeControlOnClose)
                b.Parent.reset();
        };
        b.Chromium->OnBeforeClose = [&](TChromium *sender) {
            events << QStringLiteral("before close");
            QVERIFY(!sender->HasBrowser());
        };
        QVERIFY(b.Open(DataUrl(QStringLiteral("unload.html"))));
        // The process number is not known at once, so the test waits for it. It is kept in a local
        // variable because it is needed after the browser has gone.
        QTRY_VERIFY(b.Chromium->RenderProcessPid() > 0);
        const qint64 pid = b.Chromium->RenderProcessPid();
        QVERIFY(TCEFSentinel::ProcessRunning(pid));
        QCOMPARE(b.Chromium->RenderProcessPids(), QList<qint64>{pid});
        if (wantsToStay) {
            // Leave-page questions need a user who touched the page.
            QWidget *input = b.Parent->View()->focusProxy();
            QVERIFY(input);
            // The click handler logs a line, and the test waits for that line, so the page has
            // certainly seen the user's click before the close begins.
            b.Eval(QStringLiteral(
                "window.wantsToStay = true; document.body.onclick = () => console.log('clicked');"));
            QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(30, 30));
            QTRY_VERIFY(b.Messages().contains(QStringLiteral("clicked")));
        }
        // A modal question would stall the close; note and dismiss it should one appear.
        bool asked = false;
        QTimer watch;
        // A modal dialog runs an event loop of its own, in which this timer still fires. So the
        // question can be dismissed even while the call that opened it has not returned.
        connect(&watch, &QTimer::timeout, this, [&] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                asked = true;
                modal->close();
            }
        });
        watch.start(100);

        TCEFSentinel sentinel;
        bool sentinelClosed = false;
        // TimedOut() being false means that the sentinel saw the process end and did not just give
        // up waiting.
        sentinel.OnClose = [&](TCEFSentinel *sender) {
            QVERIFY(!sender->TimedOut());
            sentinelClosed = true;
            events << QStringLiteral("sentinel");
        };
        if (way == 2) {
            // The process numbers must be read before the browser object is destroyed. Destruction
            // reports neither close nor before-close, so the sentinel is the one event expected
            // here.
            const QList<qint64> pids = b.Chromium->RenderProcessPids();
            b.Chromium.reset();
            QVERIFY(!b.Parent->View());
            sentinel.Start(pids);
            QTRY_VERIFY(sentinelClosed);
            QCOMPARE(events, QStringList{QStringLiteral("sentinel")});
        } else if (way == 1 && wantsToStay) {
            // The watch answers the question with "stay": the close is off, the page lives on.
            b.Chromium->CloseBrowser(false);
            QTRY_VERIFY(asked);
            QTRY_VERIFY(!b.Chromium->Closing());
            QVERIFY(b.Chromium->Initialized());
            QVERIFY(b.Parent->View());
            QCOMPARE(b.Eval(QStringLiteral("document.title")).toString(), QStringLiteral("Fechamento"));
            QVERIFY(events.isEmpty());
            QVERIFY(TCEFSentinel::ProcessRunning(pid));
            // Leaves early because the page and its process are meant to be alive, which the final
            // check for an ended process would reject.
            return;
        } else {
            // The capture copies the recording handler before it is replaced. Calling it first
            // puts "before close" into the list ahead of "sentinel", the order compared below.
            b.Chromium->OnBeforeClose = [&, inner = b.Chromium->OnBeforeClose](TChromium *sender) {
                inner(sender);
                sentinel.Start(sender);
            };
            if (way == 3) {
                b.Chromium->CloseTimeoutMs = 300;
                // The endless loop starts from a timer so that the script itself can still return
                // true. Run directly, it would block the page before Eval got its answer. The
                // short timeout set above limits how long the close waits for this page.
                QVERIFY(b.Eval(QStringLiteral("setTimeout(() => { for (;;) {} }, 0); true")).toBool());
            }
            b.Chromium->CloseBrowser(way != 1);
            // The state changes within the call itself, before any event has run: the browser is
            // closing and no longer counts as initialized.
            QVERIFY(b.Chromium->Closing());
            QVERIFY(!b.Chromium->Initialized());
            QTRY_VERIFY(sentinelClosed);
            QCOMPARE(events, (QStringList{QStringLiteral("close"), QStringLiteral("before close"),
                                          QStringLiteral("sentinel")}));
            QVERIFY(!b.Parent || !b.Parent->View());
            // In the row where the page asks to stay, the forced close must go through without a
            // question being shown.
            QVERIFY(!asked);
            // A hung page never gets to its handlers; the close goes on without them.
            QCOMPARE(b.Messages().contains(QStringLiteral("beforeunload-ran")), way != 3);
            QCOMPARE(b.Messages().contains(QStringLiteral("unload-ran")), way != 3);
            // Nothing runs any more.
            b.Chromium->ExecuteJavaScript(QStringLiteral("console.log('late')"));
            QTest::qWait(50);
            QVERIFY(!b.Messages().contains(QStringLiteral("late")));
        }
        QVERIFY(ProcessGone(pid));
    }

    void sentinelTimesOut()
    {
        TCEFSentinel sentinel;
        sentinel.TimeOutMs = 100;
        bool closed = false;
        sentinel.OnClose = [&](TCEFSentinel *) { closed = true; };
        // This process keeps running.
        sentinel.Start(QList<qint64>{QCoreApplication::applicationPid()});
        QVERIFY(!closed);
        QTRY_VERIFY(closed);
        QVERIFY(sentinel.TimedOut());
    }

    // A login kept in site storage survives a restart: two processes, one after the other, each
    // with its own persistent profile on the same folders.
    void persistentProfileKeepsStorage()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString cache = dir.filePath(QStringLiteral("cache"));
        const QString storage = dir.filePath(QStringLiteral("User Data"));
        // The time makes the value different in each run, so one left over from elsewhere cannot
        // pass. The accented letter also has to survive the command line, the storage and the
        // output.
        const QString token = QStringLiteral("sessão-%1").arg(QDateTime::currentMSecsSinceEpoch());
        QCOMPARE(RunChild({QStringLiteral("write"), cache, storage, token}), QStringLiteral("written"));
        QVERIFY(QDir(storage).exists());
        QCOMPARE(RunChild({QStringLiteral("read"), cache, storage}), token);
        // Another folder is another profile.
        QCOMPARE(RunChild({QStringLiteral("read"), cache, dir.filePath(QStringLiteral("outra"))}),
                 QStringLiteral("null"));
    }

    void persistentProfileNeedsFolder()
    {
        // A folder name made of blanks is refused just like an empty one.
        QVERIFY_THROWS_EXCEPTION(Exception, CreatePersistentProfile(QString(), QStringLiteral("  ")));
        QTemporaryDir dir;
        // A plain file stands where a parent folder would be needed, so "arquivo/dados" cannot be
        // created and the profile must be refused.
        QFile blocker(dir.filePath(QStringLiteral("arquivo")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY_THROWS_EXCEPTION(
            Exception, CreatePersistentProfile(QString(), dir.filePath(QStringLiteral("arquivo/dados"))));
    }

private:
    // Runs this executable as a storage child and returns what it printed. Errors go straight to
    // the test's own output, which leaves standard output for the answer. A failure comes back as
    // text, for example "<exit 3>" when the page did not load, and so shows up in the caller's
    // comparison.
    QString RunChild(const QStringList &Args)
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    QStringList{QStringLiteral("--storage-child")} + Args);
        if (!child.waitForFinished(60000)) {
            // The second wait lets the killed process end before the QProcess object is destroyed.
            child.kill();
            child.waitForFinished();
            return QStringLiteral("<timed out>");
        }
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            return QStringLiteral("<exit %1>").arg(child.exitCode());
        return QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    }

    std::unique_ptr<QWebEngineProfile> FProfile;
};

// Child of persistentProfileKeepsStorage: "write CACHE STORAGE VALUE" or "read CACHE STORAGE".
// Prints "written" or the stored value ("null" when there is none); closes the browser the way
// the program does before it ends.
static int RunStorageChild(const QStringList &Args)
{
    // The mode and two folders are required. The value is read with value(3), which gives an empty
    // string when it is missing. Exit codes: 2 for too few arguments, 3 for a page that did not
    // load, 4 for a close that did not finish.
    if (Args.size() < 3)
        return 2;
    // Created outside the block below, so that the browser is destroyed before the profile it
    // uses.
    auto profile = CreatePersistentProfile(Args.at(1), Args.at(2));
    QString output;
    {
        TBrowser b(profile.get());
        if (!b.Open(DataUrl(QStringLiteral("storage.html"))))
            return 3;
        if (Args.at(0) == QLatin1String("write")) {
            b.Eval(QStringLiteral("localStorage.setItem('login', %1)").arg(JsString(Args.value(3))));
            output = QStringLiteral("written");
        } else {
            // getItem gives null for a missing key. It is printed as the word "null", so the
            // parent can tell it from an empty output.
            const QVariant value = b.Eval(QStringLiteral("localStorage.getItem('login')"));
            output = value.isNull() ? QStringLiteral("null") : value.toString();
        }
        bool closed = false;
        // Replaces no recorder, as TBrowser does not use this event. Waiting for it lets the page
        // go through its close before the profile is released.
        b.Chromium->OnBeforeClose = [&](TChromium *) { closed = true; };
        b.Chromium->CloseBrowser(true);
        if (!QTest::qWaitFor([&] { return closed; }, 10000))
            return 4;
    }
    // The profile is released before the answer is printed and while the QApplication still
    // exists.
    profile.reset();
    QTextStream(stdout) << output << Qt::endl;
    return 0;
}

int main(int argc, char **argv)
{
    // Qt reads this attribute when the application object is created, so it has to be set before
    // that; Qt WebEngine uses it to share OpenGL contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // A child never reaches the test run. mid(2) drops the program name and the switch, so the
    // mode is at index 0 in RunStorageChild.
    if (args.size() > 1 && args.at(1) == QLatin1String("--storage-child"))
        return RunStorageChild(args.mid(2));
    TestChromium test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_chromium.moc"
