// The simulated web client and its page script in real Chromium (Qt WebEngine, offscreen).
// The page host is not involved: these tests drive the page the way the host does (its
// command texts, its QR capture script, its title counting) and read the console lines.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

namespace {

// The directory comes from a compile-time macro that is joined to the literal, so the tests load
// index.html and js.abr straight from the source tree. A change to either file is tested without a
// copy or install step.
const QString SimDir = QStringLiteral(TALVECAST_SOURCE_DIR "/webclient-sim");
// Account the simulated client is logged in as. The tests expect it from getMe, as the first admin
// of a group the page creates, and at the front of that group's member text.
const QString Me = QStringLiteral("5511999990000@c.us");

// The host's capture script for its web mode, as it runs it.
const QString CaptureScript =
    QStringLiteral("try {let AQrCode = document.getElementsByTagName(\"canvas\")[0].toDataURL(\"image/png\");"
                   "console.log(JSON.stringify({\"name\":\"getQrCodeWEB\",\"result\":{AQrCode}}));}"
                   "catch(e){console.log(\"carregando qrcode...\")}");

// The result is JSON text inside a JSON string, hence the two levels of escaping. The line reads
// {"name":"getUnreadMessages","result":"{\"result\":[]}"} and is compared as a whole, so key order
// and missing spaces are part of the expectation.
const QString EmptyUnreadLine =
    QStringLiteral("{\"name\":\"getUnreadMessages\",\"result\":\"{\\\"result\\\":[]}\"}");

// Records what the page does, for the tests to look at afterwards. Both lists only grow, so a test
// notes console.size() before a command and later reads from that index on; clearing a list would
// break the saved indices.
class SimPage : public QWebEnginePage
{
public:
    explicit SimPage(QWebEngineProfile *profile, QObject *parent = nullptr) : QWebEnginePage(profile, parent)
    {
        // Connected in the constructor, before a load can start, so the count covers the page from
        // its first title on. Tests compare the number of entries, because that count is what the
        // host goes by.
        connect(this, &QWebEnginePage::titleChanged, this, [this](const QString &t) { titles << t; });
    }

    // Raw console lines in order of arrival, with replies, notes and other output mixed.
    QStringList console;
    QStringList titles;

    // Reply lines only (those the host decodes), optionally from index `from` on.
    QList<QJsonObject> replies(int from = 0) const
    {
        QList<QJsonObject> out;
        for (int i = from; i < console.size(); ++i) {
            // A reply is recognised by its first two characters alone. A line that starts like one
            // but does not parse still adds an empty object, so it counts in size() checks and
            // never matches a name.
            if (!console[i].startsWith(QLatin1String("{\"")))
                continue;
            out << QJsonDocument::fromJson(console[i].toUtf8()).object();
        }
        return out;
    }

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int,
                                  const QString &) override
    {
        // Level, line number and source are dropped, and the base class is not called, so page
        // output shows up in the test log only where a failing check prints it.
        console << message;
    }
};

// One browser window on the simulated client. The page is destroyed before its profile.
struct Sim
{
    // The page is made with the view as its parent, so the view deletes it. The profile is only
    // borrowed and has to outlive this object, because Qt WebEngine requires a profile to be
    // released after its pages.
    explicit Sim(QWebEngineProfile *profile)
    {
        view = std::make_unique<QWebEngineView>();
        page = new SimPage(profile, view.get());
        view->setPage(page);
        view->resize(1000, 605);
        // Showing the view makes the page visible. Chromium slows down the timers of hidden pages,
        // and the tests wait for a code that is renewed on an interval.
        view->show();
    }
    // Resetting the view also destroys its child page; from then on the page pointer must not be
    // used.
    ~Sim() { view.reset(); }

    std::unique_ptr<QWebEngineView> view;
    SimPage *page = nullptr;
};

// Address of the simulated client with the renewal interval of the pairing code in milliseconds.
// The result has a query in it already, so callers that add parameters append them with "&" to
// url.query(), as setQuery replaces the whole query.
QUrl simUrl(int qrIntervalMs = 700)
{
    QUrl url = QUrl::fromLocalFile(SimDir + QStringLiteral("/index.html"));
    url.setQuery(QStringLiteral("qrInterval=%1").arg(qrIntervalMs));
    return url;
}

// Runs a script in the page and waits for its value.
QVariant js(QWebEnginePage *page, const QString &script, int timeoutMs = 10000)
{
    struct Result
    {
        bool done = false;
        QVariant value;
    };
    // The answer arrives through a callback that may run after this function has given up and
    // returned. The callback holds its own share of the result, so a late answer writes to live
    // memory instead of a stack frame that is gone.
    auto result = std::make_shared<Result>();
    // runJavaScript returns at once and hands over the value of the last expression. It does not
    // wait for a promise, which is why answers the page produces later are picked up from the
    // console with waitReply or by polling.
    page->runJavaScript(script, [result](const QVariant &v) {
        result->value = v;
        result->done = true;
    });
    // Waiting runs the event loop, which is what lets the callback, console lines and title
    // changes arrive. After a timeout the invalid QVariant reads as empty text, 0 or false, and
    // the warning with the first 80 characters of the script tells which call it was.
    if (!QTest::qWaitFor([&] { return result->done; }, timeoutMs))
        qWarning("script did not finish: %s", qPrintable(script.left(80)));
    return result->value;
}

// Fetches a value from the page as JSON, so that lists and objects keep their types and can be
// compared with QJsonArray and QJsonObject directly.
QJsonValue jsJson(QWebEnginePage *page, const QString &expression)
{
    const QString text = js(page, QStringLiteral("JSON.stringify(%1)").arg(expression)).toString();
    // QJsonDocument takes only an array or object at the top level, so the text is wrapped first:
    // a length of 3 arrives as "3", becomes "[3]" and element 0 is the number 3. An expression
    // that is undefined gives "[]", and at(0) is then an undefined value.
    return QJsonDocument::fromJson(QStringLiteral("[%1]").arg(text).toUtf8()).array().at(0);
}

QString phase(QWebEnginePage *page)
{
    // The guard matters while a document is still loading: SimHooks may not exist yet, and the
    // empty text simply matches no phase, so polling goes on without a script error.
    return js(page, QStringLiteral("window.SimHooks ? SimHooks.phase() : ''")).toString();
}

// Polls by running a script on each try, with the event loop turning inside js. The tests wait for
// "qr", "ready" and "offline"; a phase that comes and goes between two polls can be missed, so
// wait only for states that last.
bool waitPhase(QWebEnginePage *page, const QString &wanted, int timeoutMs = 15000)
{
    return QTest::qWaitFor([&] { return phase(page) == wanted; }, timeoutMs);
}

QString pageScript()
{
    QFile file(SimDir + QStringLiteral("/js.abr"));
    // A file that cannot be opened gives an empty script. That shows as a failed line count in the
    // provisioning test and as a failed function check in pairAndInject.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Waits for the next reply named `name` written at or after console index `from`.
QJsonObject waitReply(SimPage *page, const QString &name, int from, int timeoutMs = 5000)
{
    QJsonObject found;
    (void)QTest::qWaitFor(
        [&] {
            // Each poll scans again from the same start, so a reply that came before the wait
            // began is found too. The caller must take `from` before it runs the command, or a
            // fast answer falls in front of the index.
            for (const QJsonObject &r : page->replies(from)) {
                if (r.value(QLatin1String("name")).toString() == name) {
                    found = r;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    // The first match wins. After a timeout the object is empty, which callers check with
    // isEmpty() or notice because the expected text is absent.
    return found;
}

// The JSON text a reply carries in its result string.
QJsonValue inner(const QJsonObject &reply)
{
    // A reply is decoded twice: replies() parses the console line, this parses the text in its
    // result string. For result "{\"result\":true}" the value is an object whose own "result" is
    // true. Replies with plain text, such as the invitation link, must be read directly instead.
    const QByteArray text = reply.value(QLatin1String("result")).toString().toUtf8();
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

// Version text to number the way the script holder compares them: three digits per part.
qint64 versionNumber(QString v)
{
    v.replace(QLatin1Char(','), QLatin1Char('.'));
    QString digits;
    for (const QString &part : v.split(QLatin1Char('.')))
        digits += (part + QStringLiteral("00000000")).left(3);
    // Text with anything but digits in its parts, or too many parts for 64 bits, gives 0. The
    // callers demand a value above 0, so a malformed version fails rather than passing as very
    // old.
    bool ok = false;
    const qint64 n = digits.toLongLong(&ok);
    return ok ? n : 0;
}

// Lines the host acts on or logs as the page script's own: replies and "js.abr:" notes, from
// console index `from` on.
QStringList scriptLines(const SimPage *page, int from)
{
    QStringList out;
    // Everything else on the console is skipped, including the "websim:" lines of the simulated
    // page itself. Order is kept, because several tests compare the full list to prove which line
    // came first and that no other came with it.
    for (int i = from; i < page->console.size(); ++i)
        if (page->console[i].startsWith(QLatin1String("{\"")) ||
            page->console[i].startsWith(QLatin1String("js.abr:")))
            out << page->console[i];
    return out;
}

// A whole reply line as the page writes it: the result text is a JSON string.
QString replyLine(const QString &name, const QString &result)
{
    // QJsonObject writes its keys sorted, so "name" precedes "result" as in the page's own lines,
    // and the compact form adds no spaces. Quotes inside the result are escaped here, so callers
    // pass the plain inner text.
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("result"), result}})
            .toJson(QJsonDocument::Compact));
}

// The host's command texts, filled the way its routines fill them.
QString sendCommand(const QString &id, const QString &escapedText)
{
    // The text goes into a JavaScript string literal unchanged, so the caller escapes it first: a
    // backslash followed by n in the argument becomes a line break in the page. Both values are
    // filled in by one arg() call, so a "%1" inside the text would stay as it is.
    return QStringLiteral("window.WAPI.sendMessageToID(\"%1\",\"%2\")").arg(id, escapedText);
}

QString chatMessagesCommand(const QString &id)
{
    // No count is passed, so the page applies its own default number of messages.
    return QStringLiteral("window.WAPI.getChatMessages(\"%1\");").arg(id);
}

// The messages of a GetChatMessages reply as "body|fromMe|ack", in the order given; "missing" for
// the answer about a chat the page does not have (its id alone).
QStringList chatMessages(const QJsonObject &reply, const QString &id)
{
    const QJsonArray chats = inner(reply).toObject().value(QLatin1String("result")).toArray();
    // The reply must hold exactly one chat, and the one asked for. Otherwise, and also when
    // waitReply timed out with an empty object, the marker text makes the comparison fail with a
    // readable value.
    if (chats.size() != 1 || chats[0].toObject().value(QLatin1String("id")).toString() != id)
        return {QStringLiteral("bad reply")};
    const QJsonObject chat = chats[0].toObject();
    // Compared as a whole object: an unknown chat is reported with nothing but its id. A known
    // chat without messages has more keys and gives an empty list instead, so the two cases stay
    // apart.
    if (chat == QJsonObject{{QStringLiteral("id"), id}})
        return {QStringLiteral("missing")};
    QStringList out;
    for (const QJsonValue &m : chat.value(QLatin1String("messages")).toArray()) {
        const QJsonObject o = m.toObject();
        // The flag is formatted as a number, so an own message with acknowledgement 3 reads "Bom
        // dia, Ana! Abrimos das 9h às 13h.|1|3" and one from the other side ends in "|0|0".
        out << QStringLiteral("%1|%2|%3")
                   .arg(o.value(QLatin1String("body")).toString())
                   .arg(o.value(QLatin1String("fromMe")).toBool())
                   .arg(o.value(QLatin1String("ack")).toInt());
    }
    return out;
}

QString newCheckCommand(const QString &id)
{
    // The page script writes the answer itself, under the name NewCheckIsValidNumber; newCheckLine
    // builds the line expected for it.
    return QStringLiteral("window.WAPI.checkNumberStatus(\"%1\");").arg(id);
}

QString checkCommand(const QString &id)
{
    // Here the command text, not the called function, writes the console line once the promise
    // settles. Success and failure use the same reply name, so only the content tells them apart,
    // and a promise that never settles leaves no line at all.
    return QStringLiteral("window.WAPI.isValidNumber(\"%1\").then(result => SetConsoleMessage("
                          "\"GetCheckIsValidNumber\", JSON.stringify(result))).catch(error => "
                          "SetConsoleMessage(\"GetCheckIsValidNumber\", JSON.stringify(error)));")
        .arg(id);
}

QString newCheckLine(const QString &id, bool valid, int status)
{
    // Built as text so that the key order is fixed as id, valid, status. The tests use status 200
    // with a valid number and 404 with one that has no account.
    return replyLine(QStringLiteral("NewCheckIsValidNumber"),
                     QStringLiteral("{\"result\":{\"id\":\"%1\",\"valid\":%2,\"status\":%3}}")
                         .arg(id, valid ? QStringLiteral("true") : QStringLiteral("false"))
                         .arg(status));
}

// Decodes a PNG with the external program zbarimg, which must be on the PATH of the machine
// running the tests. On failure the error text is set and the result empty; on success the error
// is left as the caller passed it in, so it has to start empty.
QString zbarDecode(const QByteArray &png, QString *error)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("qr.png"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(png) != png.size()) {
        *error = QStringLiteral("cannot write %1").arg(file);
        return {};
    }
    // Closing flushes the picture to disk before another process reads it. The temporary directory
    // is removed when the function returns.
    out.close();
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), file});
    // waitForFinished is false when the program could not be started as well as after 20 seconds,
    // so a missing zbarimg also ends here. A picture without a readable code makes zbarimg exit
    // with a non-zero code.
    if (!zbar.waitForFinished(20000) || zbar.exitCode() != 0) {
        *error = QStringLiteral("zbarimg failed (%1): %2")
                     .arg(zbar.exitCode())
                     .arg(QString::fromLocal8Bit(zbar.readAllStandardError()));
        return {};
    }
    // With --raw the output is the bare code text followed by a line break, which is trimmed so it
    // can be compared with the token.
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

} // namespace

// Qt Test runs the private slots in order of declaration and calls a slot once per row of its
// _data function. Tests get a page in two ways: paired() gives one that all rows of a test share,
// so rows must clear or replace what earlier ones left, while Fresh gives one of its own to tests
// that end the session or need a page before pairing.
class TestWebSim : public QObject
{
    Q_OBJECT

    // Rows of one test share a paired page with the script injected; each test gets its own.
    std::unique_ptr<QWebEngineProfile> sharedProfile;
    std::unique_ptr<Sim> shared;
    // Name of the test function the shared page was made for; empty when there is no usable one.
    QByteArray sharedFor;

    // The window goes first, since it holds the page and the page must not outlive its profile.
    void dropShared()
    {
        shared.reset();
        sharedProfile.reset();
        sharedFor.clear();
    }

    SimPage *paired()
    {
        // currentTestFunction() is the same for every row of a test, so the second row finds its
        // name here and reuses the page, saving a load and a pairing per row. The next test
        // function has another name and starts over.
        if (sharedFor != QTest::currentTestFunction()) {
            dropShared();
            // A profile constructed without a name is off the record: nothing is read from or
            // written to disk, so the page begins without a login.
            sharedProfile = std::make_unique<QWebEngineProfile>();
            shared = std::make_unique<Sim>(sharedProfile.get());
            shared->page->load(simUrl());
            // On failure the name is not recorded yet, so the next row builds a new page instead
            // of using a half-prepared one. Callers must check for the null pointer.
            if (!pairAndInject(shared->page))
                return nullptr;
            sharedFor = QTest::currentTestFunction();
        }
        return shared->page;
    }

    // A fresh page on a fresh off-the-record profile, in the pairing phase.
    struct Fresh
    {
        // Has to stay declared before sim: members are initialised in order of declaration, and
        // the window is built from this profile.
        std::unique_ptr<QWebEngineProfile> profile = std::make_unique<QWebEngineProfile>();
        std::unique_ptr<Sim> sim = std::make_unique<Sim>(profile.get());
        ~Fresh() { sim.reset(); }
    };

    // Takes a loading page to the point where the host's commands work. It reports failure as
    // false, and callers wrap it in QVERIFY so that the test stops at their line.
    static bool pairAndInject(SimPage *page)
    {
        if (!waitPhase(page, QStringLiteral("qr")))
            return false;
        js(page, QStringLiteral("SimHooks.pair()"));
        if (!waitPhase(page, QStringLiteral("ready")))
            return false;
        // Injected only after "ready", because window.Store does not exist while the code page
        // shows. The script belongs to the document, so it has to be injected again after each
        // reload.
        js(page, pageScript());
        // Asking for one function the script defines shows that the script ran; if WAPI is absent
        // the expression throws, js returns an invalid value, and the comparison is false.
        return js(page, QStringLiteral("typeof window.WAPI.sendMessageToID")).toString() ==
               QLatin1String("function");
    }

private slots:
    void initTestCase()
    {
        // When initTestCase fails, Qt Test runs none of the tests, so a wrong source path gives
        // one clear message instead of a row of timeouts.
        QVERIFY2(QFile::exists(SimDir + QStringLiteral("/index.html")), qPrintable(SimDir));
    }

    void cleanupTestCase() { dropShared(); }

    // The script text must pass the checks the script holder applies before accepting it.
    void pageScriptPassesProvisioningChecks()
    {
        const QString script = pageScript();
        const QStringList lines = script.split(QLatin1Char('\n'));
        QVERIFY2(lines.size() >= 1400, qPrintable(QString::number(lines.size())));
        QVERIFY(lines[0].contains(QLatin1Char(';')));

        // The first line lists names and the second their values, both separated by semicolons and
        // paired by position. The first two characters of each line are cut off before splitting;
        // a difference in count would shift every later value to a wrong name.
        const QStringList names = lines[0].mid(2).split(QLatin1Char(';'));
        const QStringList values = lines[1].mid(2).split(QLatin1Char(';'));
        QCOMPARE(values.size(), names.size());
        QHash<QString, QString> header;
        for (int i = 0; i < names.size(); ++i)
            header.insert(names[i].trimmed(), values[i].trimmed());
        QVERIFY(!header.value(QStringLiteral("Version_JS")).isEmpty());
        QVERIFY(header.contains(QStringLiteral("Version_ZUduvuzMin")));
        QVERIFY(header.contains(QStringLiteral("Version_CEF4Min")));
        // This build is engine 4.0.2.0 on browser component 78.3.0; the script may not need more.
        const qint64 engineNeeded = versionNumber(header.value(QStringLiteral("Version_ZUduvuzMin")));
        const qint64 browserNeeded = versionNumber(header.value(QStringLiteral("Version_CEF4Min")));
        // The limit works out as 400000200000. The lower bound rejects a header value that is
        // missing or not numeric, which versionNumber turns into 0 and which would otherwise pass
        // as old enough.
        QVERIFY(engineNeeded > 0 && engineNeeded <= versionNumber(QStringLiteral("4.0.2.0")));
        QVERIFY(browserNeeded > 0 && browserNeeded <= versionNumber(QStringLiteral("78.3.0")));

        // Plain text search without regard to case, so the words must be present in the file, even
        // though their spelling in capitals may vary.
        for (const char *marker : {"!window.Store", "window.WAPI", "window.Store.Chat."})
            QVERIFY2(script.contains(QLatin1String(marker), Qt::CaseInsensitive), marker);
    }

    // What the host captures from the first canvas decodes to the code the page shows, also
    // after the page renewed it.
    void qrCodeDecodesToTheTokenShown()
    {
        Fresh f;
        SimPage *page = f.sim->page;
        page->load(simUrl(600));
        QVERIFY(waitPhase(page, QStringLiteral("qr")));
        QCOMPARE(js(page, QStringLiteral("document.getElementById('pair').textContent")).toString(),
                 QStringLiteral("Simular leitura pelo celular"));
        // An element that is not displayed has no offsetParent, so this checks that the button can
        // be seen, not just that it is in the document.
        QVERIFY(js(page, QStringLiteral("document.getElementById('pair').offsetParent !== null")).toBool());

        QString previous;
        // The first round checks the code as first shown, the second the code after at least one
        // renewal. Since `previous` starts empty, the inequality in round one only demands a token
        // that is not empty.
        for (int round = 0; round < 2; ++round) {
            const int from = page->console.size();
            // Capture and token read in one go, so both belong to the same code.
            const QString token = js(page, CaptureScript + QStringLiteral(";SimHooks.qr().token")).toString();
            const QJsonObject reply = waitReply(page, QStringLiteral("getQrCodeWEB"), from);
            const QString dataUrl =
                reply.value(QLatin1String("result")).toObject().value(QLatin1String("AQrCode")).toString();
            QVERIFY(dataUrl.startsWith(QLatin1String("data:image/png;base64,")));
            // The host takes shorter payloads for "no code yet".
            QVERIFY2(dataUrl.size() - 22 > 3000, qPrintable(QString::number(dataUrl.size())));
            QString error;
            // The prefix "data:image/png;base64," is 22 characters long, so mid(22) leaves the
            // Base64 text alone. The same 22 is taken off in the size check above.
            const QString decoded = zbarDecode(QByteArray::fromBase64(dataUrl.mid(22).toLatin1()), &error);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(decoded, token);
            QVERIFY(token != previous);
            previous = token;

            // The counter is read again here because decoding took time in which the code may have
            // changed. Waiting for one more renewal from this point ensures the next round sees a
            // different token.
            const int renewals = js(page, QStringLiteral("SimHooks.qr().renewals")).toInt();
            QVERIFY(QTest::qWaitFor(
                [&] { return js(page, QStringLiteral("SimHooks.qr().renewals")).toInt() > renewals; }, 5000));
        }
    }

    // The host takes the fourth title change as "logged in": the code page must stay below it
    // however long it shows, and pairing must reach it.
    void titleChangesThroughPairing_data()
    {
        QTest::addColumn<QString>("pairing");
        // Both ways of pairing must give the same titles: the click takes the path of a person at
        // the window, the hook is what the other tests use.
        QTest::newRow("visible button") << QStringLiteral("document.getElementById('pair').click()");
        QTest::newRow("test hook") << QStringLiteral("SimHooks.pair()");
    }

    void titleChangesThroughPairing()
    {
        QFETCH(QString, pairing);
        Fresh f;
        SimPage *page = f.sim->page;
        // A short interval of 300 ms lets four renewals pass in a little over a second, well
        // inside the 5 second limit below.
        page->load(simUrl(300));
        QVERIFY(waitPhase(page, QStringLiteral("qr")));
        // Several renewals of the code change nothing in the title.
        QVERIFY(QTest::qWaitFor(
            [&] { return js(page, QStringLiteral("SimHooks.qr().renewals")).toInt() >= 4; }, 5000));
        // Three is the highest count that still keeps the host from taking the page as logged in.
        // The renewals have to come before this check, or a title that changes with each new code
        // would go unnoticed.
        QVERIFY2(page->titles.size() <= 3, qPrintable(page->titles.join(QLatin1String(" | "))));
        QCOMPARE(js(page, QStringLiteral("typeof window.Store")).toString(), QStringLiteral("undefined"));

        js(page, pairing);
        // The comparison is for exactly 4 and is polled, since the title signal reaches the test
        // separately from the script's return.
        QTRY_COMPARE(page->titles.size(), 4);
        QCOMPARE(phase(page), QStringLiteral("ready"));
        // The host's script captures the first canvas in the document. With none left its array
        // access fails and it falls into its catch branch, so no other picture can be taken for a
        // pairing code after login.
        QCOMPARE(js(page, QStringLiteral("document.getElementsByTagName('canvas').length")).toInt(), 0);
        QCOMPARE(js(page, QStringLiteral("typeof window.Store.Chat.get")).toString(),
                 QStringLiteral("function"));
    }

    // Answers to the host's commands: reply name and the exact result text.
    void repliesToCommands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("name");
        // Text inside the reply's result string, compared character by character. Spaces or a
        // changed key order in the page's answer therefore fail a row.
        QTest::addColumn<QString>("result");

        QTest::newRow("own number") << "getMyNumber();"
                                    << "GetMyNumber"
                                    << "{\"result\":\"5511999990000@c.us\"}";
        QTest::newRow("battery") << "window.WAPI.getBatteryLevel();"
                                 << "GetBatteryLevel"
                                 << "{\"result\":87}";
        QTest::newRow("last delivered") << "window.WAPI.getDelivered();"
                                        << "getIsDelivered"
                                        << "{\"result\":\"5511988880001\"}";
        QTest::newRow("connected") << "window.WAPI.isConnected();"
                                   << "GetCheckIsConnected"
                                   << "{\"result\":true}";
        QTest::newRow("groups") << "window.WAPI.getAllGroups();"
                                << "getAllGroups"
                                << "{\"result\":[\"120363000000000001@g.us\",\"120363000000000002@g.us\"]}";
        QTest::newRow("group admins") << "window.WAPI.getGroupAdmins(\"120363000000000001@g.us\");"
                                      << "getAllGroupAdmins"
                                      << "{\"result\":[\"5511999990000@c.us\",\"5521977770003@c.us\"]}";
        // A group the page does not know is answered with an empty list, not with silence, so a
        // host waiting for the reply does not hang.
        QTest::newRow("admins of unknown group") << "window.WAPI.getGroupAdmins(\"120363999999999999@g.us\");"
                                                 << "getAllGroupAdmins"
                                                 << "{\"result\":[]}";
        // Members come as one text joined with commas, unlike the admins, which are a JSON array.
        QTest::newRow("group members")
            << "window.WAPI.getGroupParticipantIDs(\"120363000000000001@g.us\");"
            << "GetAllGroupContacts"
            << "{\"result\":\"5511999990000@c.us,5511988880001@c.us,5521977770003@c.us\"}";
        // The number is given without a suffix here and the answer carries "@c.us"; the next row
        // passes the suffix and gets it back once, not doubled.
        QTest::newRow("number with account") << "window.WAPI.checkNumberStatus(\"5511988880002\");"
                                             << "NewCheckIsValidNumber"
                                             << "{\"result\":{\"id\":\"5511988880002@c.us\",\"valid\":true,"
                                                "\"status\":200}}";
        QTest::newRow("number without account")
            << "window.WAPI.checkNumberStatus(\"5511900000000@c.us\");"
            << "NewCheckIsValidNumber"
            << "{\"result\":{\"id\":\"5511900000000@c.us\",\"valid\":false,"
               "\"status\":404}}";
        QTest::newRow("valid number promise")
            << "window.WAPI.isValidNumber(\"5511988880001@c.us\").then(result => "
               "SetConsoleMessage(\"GetCheckIsValidNumber\", JSON.stringify(result))).catch(error => "
               "SetConsoleMessage(\"GetCheckIsValidNumber\", JSON.stringify(error)));"
            << "GetCheckIsValidNumber"
            << "{\"result\":true,\"number\":\"5511988880001@c.us\"}";
        // A malformed number still produces a reply with "result":false and the input unchanged,
        // under the same name as a successful check.
        QTest::newRow("invalid number promise")
            << "window.WAPI.isValidNumber(\"abc\").then(result => "
               "SetConsoleMessage(\"GetCheckIsValidNumber\", JSON.stringify(result))).catch(error => "
               "SetConsoleMessage(\"GetCheckIsValidNumber\", JSON.stringify(error)));"
            << "GetCheckIsValidNumber"
            << "{\"result\":false,\"number\":\"abc\",\"error\":\"invalid number\"}";
        QTest::newRow("status message")
            << "window.WAPI.getStatus(\"5521977770003@c.us\");"
            << "GetStatusMessage"
            << "{\"result\":{\"id\":\"5521977770003@c.us\",\"status\":\"No trabalho\"}}";
        // The result is the bare link, not JSON, so it must not go through inner().
        QTest::newRow("invite link") << "window.WAPI.getGroupInviteLink(\"120363000000000001@g.us\");"
                                     << "GetGroupInviteLink"
                                     << "https://chat.whatsapp.com/SimVipConvite01";
        // The parentheses hold JavaScript assignments: each one stores its text in a variable and
        // passes it on, so the values count by position and the names on the left have no effect
        // on the order.
        QTest::newRow("no unread messages")
            << "window.WAPI.getUnreadMessages(includeMe=\"True\", includeNotifications=\"True\", "
               "use_unread_count=\"True\");"
            << "getUnreadMessages"
            << "{\"result\":[]}";
    }

    void repliesToCommands()
    {
        QFETCH(QString, command);
        QFETCH(QString, name);
        QFETCH(QString, result);
        SimPage *page = paired();
        QVERIFY(page);
        // Taken before the command runs, so neither the replies of earlier rows on the shared page
        // nor output from loading can be mistaken for this answer.
        const int from = page->console.size();
        js(page, command);
        const QJsonObject reply = waitReply(page, name, from);
        QVERIFY2(!reply.isEmpty(), qPrintable(page->console.mid(from).join(QLatin1Char('\n'))));
        QCOMPARE(reply.value(QLatin1String("result")).toString(), result);
        // Exactly one line per answer, and the empty unread list in the exact form the host skips.
        QCOMPARE(page->replies(from).size(), 1);
        // Here the raw line is checked as well, because the comparison above worked on decoded
        // JSON and would accept other spacing or key order.
        if (name == QLatin1String("getUnreadMessages"))
            QVERIFY(page->console.mid(from).contains(EmptyUnreadLine));
    }

    // List and record replies carry values of the types the host's records take.
    void recordPayloadShapes()
    {
        SimPage *page = paired();
        QVERIFY(page);
        int from = page->console.size();
        js(page, QStringLiteral("window.WAPI.getAllChats();"));
        // The result is decoded twice, by replies() and inner(); what follows tests JSON types,
        // since a number sent as text would decode just as well but not fit the host's record.
        QJsonValue chats = inner(waitReply(page, QStringLiteral("GetAllChats"), from));
        QJsonArray list = chats.toObject().value(QLatin1String("result")).toArray();
        QVERIFY(list.size() >= 3);
        for (const QJsonValue &v : list) {
            const QJsonObject chat = v.toObject();
            QVERIFY(chat.value(QLatin1String("id")).isString());
            QVERIFY(chat.value(QLatin1String("isGroup")).isBool());
            QVERIFY(chat.value(QLatin1String("t")).isDouble());
            QVERIFY(chat.value(QLatin1String("msgs")).isString());
            QVERIFY(chat.value(QLatin1String("contact")).isObject());
            // The kind has to agree with the group flag in each chat: "group" when isGroup is true
            // and "chat" otherwise.
            QCOMPARE(chat.value(QLatin1String("kind")).toString(),
                     chat.value(QLatin1String("isGroup")).toBool() ? QStringLiteral("group")
                                                                   : QStringLiteral("chat"));
        }

        from = page->console.size();
        js(page, QStringLiteral("window.WAPI.getAllContacts();"));
        list = inner(waitReply(page, QStringLiteral("GetAllContacts"), from))
                   .toObject()
                   .value(QLatin1String("result"))
                   .toArray();
        // Stays an empty object when the contact is not in the list, and the name comparison below
        // then fails.
        QJsonObject carla;
        for (const QJsonValue &v : list)
            if (v.toObject().value(QLatin1String("id")).toString() == QLatin1String("5521977770003@c.us"))
                carla = v.toObject();
        QCOMPARE(carla.value(QLatin1String("name")).toString(), QStringLiteral("Carla Mendes"));
        QCOMPARE(carla.value(QLatin1String("isMyContact")).toBool(), true);
        QVERIFY(carla.value(QLatin1String("profilePicThumbObj")).isObject());

        // The own profile is unwrapped by position: 10 characters off the front, 1 off the end.
        from = page->console.size();
        js(page, QStringLiteral("window.WAPI.getMe();"));
        const QString text =
            waitReply(page, QStringLiteral("GetMe"), from).value(QLatin1String("result")).toString();
        QVERIFY(text.startsWith(QLatin1String("{\"result\":{")));
        // The opening {"result": is 10 characters and the last brace is 1, so
        // {"result":{"me":...}} becomes {"me":...}. The prefix check above has to pass first: a
        // space or another key in front would shift the cut.
        const QJsonObject me = QJsonDocument::fromJson(text.mid(10).chopped(1).toUtf8()).object();
        QCOMPARE(me.value(QLatin1String("me")).toString(), Me);
        QCOMPARE(me.value(QLatin1String("battery")).toInt(), 87);
        QVERIFY(me.value(QLatin1String("phone")).toObject().value(QLatin1String("wa_version")).isString());
        QCOMPARE(me.value(QLatin1String("status")).toObject().value(QLatin1String("id")).toString(), Me);

        // A picture address the page gave out comes back as a PNG, cut by position as well.
        const QString url = carla.value(QLatin1String("profilePicThumb")).toString();
        QVERIFY(!url.isEmpty());
        from = page->console.size();
        // The address is serialised as a one-element JSON array and the brackets are cut off. What
        // is left is a quoted and escaped string that is valid in JavaScript, whatever characters
        // the address contains.
        js(page, QStringLiteral("window.WAPI.teste(%1);")
                     .arg(QString::fromUtf8(QJsonDocument(QJsonArray{url}).toJson(QJsonDocument::Compact))
                              .mid(1)
                              .chopped(1)));
        const QString pic = waitReply(page, QStringLiteral("GetProfilePicThumb"), from)
                                .value(QLatin1String("result"))
                                .toString();
        QVERIFY(pic.startsWith(QLatin1String("{\"result\":\"data:image/png;base64,")));
        QImage image;
        // The 33 characters in front are the 10 of {"result": plus one quote and the 22 of the
        // data prefix; the 2 at the end are the closing quote and brace. What remains must be
        // clean Base64 of a real PNG.
        QVERIFY(image.loadFromData(QByteArray::fromBase64(pic.mid(33).chopped(2).toLatin1()), "PNG"));
        QCOMPARE(image.width(), 96);
    }

    // Every send arrives with the exact arguments, and the simulated phone sends what it was given.
    void sendsReachThePage_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("fn");
        QTest::addColumn<QJsonArray>("args");
        QTest::addColumn<QString>("type"); // of the message the phone sent; empty: nothing sent
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // of that key in the sent message

        // The rows are data, so a new kind of send is covered by adding an entry with row,
        // command, fn, args, type, key and value. The value keeps its JSON type, so true and
        // "true" are different expectations.
        QFile file(QStringLiteral(TALVECAST_TEST_DATA "/websim/sends.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonArray rows = QJsonDocument::fromJson(file.readAll()).array();
        QVERIFY(!rows.isEmpty());
        for (const QJsonValue &v : rows) {
            const QJsonObject row = v.toObject();
            QTest::newRow(qPrintable(row.value(QLatin1String("row")).toString()))
                << row.value(QLatin1String("command")).toString() << row.value(QLatin1String("fn")).toString()
                << row.value(QLatin1String("args")).toArray() << row.value(QLatin1String("type")).toString()
                << row.value(QLatin1String("key")).toString() << row.value(QLatin1String("value"));
        }
    }

    void sendsReachThePage()
    {
        QFETCH(QString, command);
        QFETCH(QString, fn);
        QFETCH(QJsonArray, args);
        QFETCH(QString, type);
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        SimPage *page = paired();
        QVERIFY(page);
        // The rows share one page, and the counts below are meant for this command alone.
        js(page, QStringLiteral("SimHooks.clearLogs()"));
        js(page, command);

        // Read directly after the command without polling: the call itself must be on record by
        // the time the script returns, while the message may follow later.
        const QJsonArray calls = jsJson(page, QStringLiteral("SimHooks.calls()")).toArray();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].toObject().value(QLatin1String("fn")).toString(), fn);
        // JSON arrays compare by type as well as value, so an argument that arrives as text
        // instead of a number fails.
        QCOMPARE(calls[0].toObject().value(QLatin1String("args")).toArray(), args);

        if (type.isEmpty()) {
            // That nothing is sent cannot be waited for as an event, so the page gets 400 ms in
            // which a wrong message would appear.
            QTest::qWait(400);
            QCOMPARE(jsJson(page, QStringLiteral("SimHooks.sent()")).toArray().size(), 0);
            return;
        }
        // The phone may send later than the call is logged, for example after a file was read, so
        // the length is polled and the entry fetched only once it exists.
        QTRY_COMPARE(jsJson(page, QStringLiteral("SimHooks.sent().length")).toInt(), 1);
        const QJsonObject sent = jsJson(page, QStringLiteral("SimHooks.sent()[0]")).toObject();
        QCOMPARE(sent.value(QLatin1String("op")).toString(), QStringLiteral("sendMessage"));
        const QJsonObject message = sent.value(QLatin1String("args")).toObject();
        QCOMPARE(message.value(QLatin1String("type")).toString(), type);
        QCOMPARE(message.value(key), value);
    }

    // What the phone sent reads back whole and in the order of the send calls, also when an
    // earlier message waits for its file or for the lookup of a new chat.
    void sentReadsBackInCallOrder()
    {
        SimPage *page = paired();
        QVERIFY(page);
        js(page, QStringLiteral("SimHooks.clearLogs()"));
        // The slowest case goes first: a picture for a chat that has to be looked up. Were
        // messages sent as soon as each was prepared, the plain text to the existing chat would
        // overtake it and the order below would differ.
        js(page, QStringLiteral(
                     "window.WAPI.sendImage(\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAf"
                     "FcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==\",\"5511977770010@c.us\", "
                     "\"foto.png\", \"Legenda\\ncom quebra\")"));
        js(page, sendCommand(QStringLiteral("5511988880001@c.us"), QStringLiteral("Olá Ana\\nlinha 2")));
        js(page, sendCommand(QStringLiteral("5511977770011@c.us"), QStringLiteral("Outro")));
        const QString sent = QStringLiteral(
            "SimHooks.sent().filter(s => s.op === 'sendMessage').map(s => [s.args.chatId, s.args.type, "
            "s.args.body, s.args.caption, s.args.filename, s.args.mimetype].join('|'))");
        QTRY_COMPARE(jsJson(page, sent + QStringLiteral(".length")).toInt(), 3);
        QCOMPARE(
            jsJson(page, sent).toArray(),
            (QJsonArray{QStringLiteral("5511977770010@c.us|image||Legenda\ncom quebra|foto.png|image/png"),
                        QStringLiteral("5511988880001@c.us|chat|Olá Ana\nlinha 2|||"),
                        QStringLiteral("5511977770011@c.us|chat|Outro|||")}));
    }

    // Group management as the host drives it: each change shows in the lists the page reports.
    void groupManagement()
    {
        Fresh f;
        SimPage *page = f.sim->page;
        page->load(simUrl());
        QVERIFY(pairAndInject(page));
        // Runs one query and decodes its answer. It takes a new console index on each call, so
        // when it is polled each try judges a new answer and not the first one again.
        auto ask = [&](const QString &command, const QString &name) {
            const int from = page->console.size();
            js(page, command);
            return inner(waitReply(page, name, from));
        };
        auto groups = [&] {
            return ask(QStringLiteral("window.WAPI.getAllGroups();"), QStringLiteral("getAllGroups"))
                .toObject()
                .value(QLatin1String("result"))
                .toArray();
        };
        const QJsonArray before = groups();

        js(page, QStringLiteral("window.WAPI.createGroup(\"Clientes novos\", \"5511988880001\");"));
        QJsonArray after;
        // The assignment is part of the polled condition: each try asks for the list again, and
        // `after` ends up holding the one that had grown by one.
        QTRY_VERIFY((after = groups()).size() == before.size() + 1);
        QString id;
        // createGroup gives no id back to the test, so the new one is found as the entry that was
        // not in the list before.
        for (const QJsonValue &v : after)
            if (!before.contains(v))
                id = v.toString();
        QVERIFY2(id.endsWith(QLatin1String("@g.us")), qPrintable(id));

        const QString members = QStringLiteral("window.WAPI.getGroupParticipantIDs(\"%1\");").arg(id);
        const QString admins = QStringLiteral("window.WAPI.getGroupAdmins(\"%1\");").arg(id);
        js(page, QStringLiteral("window.WAPI.addParticipant(\"%1\", \"5521977770003@c.us\");").arg(id));
        QTRY_VERIFY(ask(members, QStringLiteral("GetAllGroupContacts"))
                        .toObject()
                        .value(QLatin1String("result"))
                        .toString()
                        .contains(QLatin1String("5521977770003@c.us")));
        js(page, QStringLiteral("window.WAPI.promoteParticipant(\"%1\", \"5521977770003@c.us\");").arg(id));
        // Exact list, with the account first: it created the group and is its admin from the
        // start. The command is accepted at once and takes effect later, hence the polling.
        QTRY_COMPARE(
            ask(admins, QStringLiteral("getAllGroupAdmins")).toObject().value(QLatin1String("result")),
            QJsonValue(QJsonArray{Me, QStringLiteral("5521977770003@c.us")}));
        js(page, QStringLiteral("window.WAPI.demoteParticipant(\"%1\", \"5521977770003@c.us\");").arg(id));
        QTRY_COMPARE(
            ask(admins, QStringLiteral("getAllGroupAdmins")).toObject().value(QLatin1String("result")),
            QJsonValue(QJsonArray{Me}));
        js(page, QStringLiteral("window.WAPI.removeParticipant(\"%1\", \"5521977770003@c.us\");").arg(id));
        // After the removal only the creator and the member named in createGroup are left, in that
        // order, as one text joined with a comma.
        QTRY_COMPARE(
            ask(members, QStringLiteral("GetAllGroupContacts")).toObject().value(QLatin1String("result")),
            QJsonValue(QStringLiteral("%1,5511988880001@c.us").arg(Me)));

        // The invitation link changes when revoked; the host gets the link as plain text.
        const QString link = QStringLiteral("window.WAPI.getGroupInviteLink(\"%1\");").arg(id);
        int from = page->console.size();
        js(page, link);
        const QString first = waitReply(page, QStringLiteral("GetGroupInviteLink"), from)
                                  .value(QLatin1String("result"))
                                  .toString();
        QVERIFY(first.startsWith(QLatin1String("https://chat.whatsapp.com/")));
        js(page, QStringLiteral("window.WAPI.revokeGroupInviteLink(\"%1\");").arg(id));
        // No reply is awaited for the revocation, and asking again too soon could return the old
        // link, so the page gets a moment first.
        QTest::qWait(200);
        from = page->console.size();
        js(page, link);
        const QString second = waitReply(page, QStringLiteral("GetGroupInviteLink"), from)
                                   .value(QLatin1String("result"))
                                   .toString();
        QVERIFY(second.startsWith(QLatin1String("https://chat.whatsapp.com/")));
        QVERIFY(second != first);

        js(page,
           QStringLiteral("window.WAPI.joinGroupViaLink(\"https://chat.whatsapp.com/SimPromoConvite3\");"));
        // The group behind this link has a known id in the simulated data. It also must be absent
        // at the start for the check to mean something, which the row "groups" of
        // repliesToCommands shows: it lists only the groups ending in 1 and 2.
        QTRY_VERIFY(groups().contains(QJsonValue(QStringLiteral("120363000000000003@g.us"))));
        js(page, QStringLiteral("window.WAPI.deleteConversation(\"%1\");").arg(id));
        QTRY_VERIFY(!groups().contains(QJsonValue(id)));

        QStringList ops;
        for (const QJsonValue &v : jsJson(page, QStringLiteral("SimHooks.sent()")).toArray())
            ops << v.toObject().value(QLatin1String("op")).toString();
        // Eight changing commands give nine operations, because deleting the conversation of a
        // group first leaves it and then deletes the chat. The queries asked in between do not
        // appear here, and the order must match the calls.
        QCOMPARE(ops, QStringList({"createGroup", "addParticipants", "promoteParticipants",
                                   "demoteParticipants", "removeParticipants", "revokeInviteCode",
                                   "joinGroup", "leaveGroup", "deleteChat"}));
    }

    // Once started, the page reports unread chats by itself until stopped.
    void monitorReportsIncomingMessages()
    {
        Fresh f;
        SimPage *page = f.sim->page;
        page->load(simUrl());
        QVERIFY(pairAndInject(page));
        int from = page->console.size();
        js(page, QStringLiteral("startMonitor(intervalSeconds=1)"));
        // The first report has nothing in it, so one empty line proves that the monitor runs
        // before a message is put in.
        QTRY_VERIFY(page->console.mid(from).contains(EmptyUnreadLine));

        // Time, position and name are given explicitly so that they can be compared exactly
        // further down. The sender's number has no suffix here and is reported with "@c.us".
        js(page, QStringLiteral("SimHooks.receive({from: '5511988880002', text: 'Quero o catálogo', "
                                "t: 1702300000, lat: -23.55, lng: -46.63, pushname: 'Bruno'})"));
        QJsonObject reply;
        // waitReply would stop at the first report of that name, which may well be an empty one,
        // as the monitor writes them each second. This loop skips the empty ones and keeps the
        // last report with content.
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (const QJsonObject &r : page->replies(from))
                    if (r.value(QLatin1String("name")).toString() == QLatin1String("getUnreadMessages") &&
                        r.value(QLatin1String("result")).toString() != QLatin1String("{\"result\":[]}"))
                        reply = r;
                return !reply.isEmpty();
            },
            5000));
        const QJsonArray chats = inner(reply).toObject().value(QLatin1String("result")).toArray();
        QCOMPARE(chats.size(), 1);
        const QJsonObject chat = chats[0].toObject();
        QCOMPARE(chat.value(QLatin1String("id")).toString(), QStringLiteral("5511988880002@c.us"));
        QCOMPARE(chat.value(QLatin1String("isGroup")).toBool(), false);
        const QJsonObject msg = chat.value(QLatin1String("messages")).toArray().at(0).toObject();
        QCOMPARE(msg.value(QLatin1String("body")).toString(), QStringLiteral("Quero o catálogo"));
        QCOMPARE(msg.value(QLatin1String("t")).toDouble(), 1702300000.0);
        QCOMPARE(msg.value(QLatin1String("lat")).toDouble(), -23.55);
        QCOMPARE(msg.value(QLatin1String("lng")).toDouble(), -46.63);
        const QJsonObject sender = msg.value(QLatin1String("sender")).toObject();
        QCOMPARE(sender.value(QLatin1String("id")).toString(), QStringLiteral("5511988880002@c.us"));
        QCOMPARE(sender.value(QLatin1String("fromMe")).toBool(), false);
        QCOMPARE(sender.value(QLatin1String("pushname")).toString(), QStringLiteral("Bruno"));

        // Marked read: the next reports are empty again.
        js(page, QStringLiteral("window.WAPI.sendSeen(\"5511988880002@c.us\")"));
        // Taken after the chat was marked read, so an empty report from before the message cannot
        // satisfy the check.
        from = page->console.size();
        QTRY_VERIFY(page->console.mid(from).contains(EmptyUnreadLine));

        // What the owner types on the phone is reported once, apart from the unread report.
        from = page->console.size();
        js(page, QStringLiteral("SimHooks.sendFromPhone({to: '5521977770003', text: 'Pedido separado', "
                                "t: 1702300100})"));
        const QJsonObject own = waitReply(page, QStringLiteral("getUnreadMessagesFromMe"), from);
        QVERIFY2(!own.isEmpty(), qPrintable(page->console.mid(from).join(QLatin1Char('\n'))));
        const QJsonObject ownChat =
            inner(own).toObject().value(QLatin1String("result")).toArray().at(0).toObject();
        QCOMPARE(ownChat.value(QLatin1String("id")).toString(), QStringLiteral("5521977770003@c.us"));
        const QJsonObject ownMsg = ownChat.value(QLatin1String("messages")).toArray().at(0).toObject();
        QCOMPARE(ownMsg.value(QLatin1String("fromMe")).toBool(), true);
        QCOMPARE(ownMsg.value(QLatin1String("body")).toString(), QStringLiteral("Pedido separado"));
        // More than two monitor intervals of one second, enough for a repeated report of the same
        // message to show up in the count.
        QTest::qWait(2200);
        int ownReports = 0;
        for (const QJsonObject &r : page->replies(from))
            ownReports +=
                r.value(QLatin1String("name")).toString() == QLatin1String("getUnreadMessagesFromMe");
        QCOMPARE(ownReports, 1);
        // Looks at the last three lines only: the unread report is still running and still empty,
        // so a message typed by the owner does not mark its chat as unread.
        QVERIFY(page->console.mid(page->console.size() - 3).contains(EmptyUnreadLine));

        js(page, QStringLiteral("stopMonitor();"));
        // The index is taken after the stop, and 2.5 seconds cover two full intervals. A timer
        // still running would have written a line by then.
        from = page->console.size();
        QTest::qWait(2500);
        QCOMPARE(page->replies(from).size(), 0);
    }

    // Each failure switch makes the page answer, or stay silent, the way the real service does
    // when it fails. All lines the commands bring are compared whole: the silent cases end with a
    // command whose answer would come after the missing one.
    void failureSwitches_data()
    {
        QTest::addColumn<QString>("switches"); // argument of SimHooks.failures
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QStringList>("lines");
        // Expression evaluated in the page after the commands, with its expected text in the next
        // column. Both are empty in rows where the console lines say enough.
        QTest::addColumn<QString>("stateExpr");
        QTest::addColumn<QString>("stateValue");

        const QString ana = QStringLiteral("5511988880001@c.us");
        const QString carla = QStringLiteral("5521977770003@c.us");
        const QString diego = QStringLiteral("5531966660004@c.us");
        const QString png = QStringLiteral(
            "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8"
            "DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==");
        // Gives refused messages, then " / ", then sent ones, each as chat and text. A row can
        // thus show in one value that a message moved to one side and is missing on the other.
        const QString refusedAndSent = QStringLiteral(
            "SimHooks.refused().map(r => [r.args.chatId, r.args.body, r.reason].join('|')).join()"
            " + ' / ' + SimHooks.sent().filter(s => s.op === 'sendMessage')"
            ".map(s => [s.args.chatId, s.args.body].join('|')).join()");

        // Two sends, one listed and one not: only the first may be refused and noted, and the
        // second has to go through, so the switch is shown to work per number.
        QTest::newRow("send rejected: the listed number only")
            << QStringLiteral("{rejectSend: ['5511988880001']}")
            << QStringList{sendCommand(ana, QStringLiteral("Oferta\\nlinha 2")),
                           sendCommand(carla, QStringLiteral("Oi Carla"))}
            << QStringList{QStringLiteral("js.abr: sendMessageToID: the service refused the message to ") +
                           ana}
            << refusedAndSent
            << ana + QStringLiteral("|Oferta\nlinha 2|the service refused the message to ") + ana +
                   QStringLiteral(" / ") + carla + QStringLiteral("|Oi Carla");
        // With true instead of a list the switch applies to every number. The refused entry still
        // carries name, type and caption of the file, and "/ 0" says nothing was sent.
        QTest::newRow("send rejected: every number, a file keeps its name and type")
            << QStringLiteral("{rejectSend: true}")
            << QStringList{QStringLiteral("window.WAPI.sendImage(\"%1\",\"%2\", \"foto.png\", \"Promoção\")")
                               .arg(png, ana)}
            << QStringList{QStringLiteral("js.abr: sendImage: the service refused the message to ") + ana}
            << QStringLiteral(
                   "SimHooks.refused().map(r => [r.args.chatId, r.args.type, r.args.filename, "
                   "r.args.mimetype, r.args.caption].join('|')).join() + ' / ' + SimHooks.sent().length")
            << ana + QStringLiteral("|image|foto.png|image/png|Promoção / 0");
        // The second check marks the end of the wait: once its line is there, the first answer
        // would have come already. The state value shows that both calls reached the page, so the
        // silence is the page's and not a lost command.
        QTest::newRow("check never answered")
            << QStringLiteral("{checkSilent: ['5511988880001']}")
            << QStringList{newCheckCommand(ana), newCheckCommand(carla)}
            << QStringList{newCheckLine(carla, true, 200)}
            << QStringLiteral("SimHooks.calls().map(c => c.fn + ':' + c.args[0]).join()")
            << QStringLiteral("checkNumberStatus:%1,checkNumberStatus:%2").arg(ana, carla);
        // The switch is written the way people write a phone number and must still match
        // 5511988880001, so the page has to reduce it to its digits.
        QTest::newRow("check never answered, the host's other check")
            << QStringLiteral("{checkSilent: ['+55 (11) 98888-0001']}")
            << QStringList{checkCommand(ana), checkCommand(carla)}
            << QStringList{replyLine(QStringLiteral("GetCheckIsValidNumber"),
                                     QStringLiteral("{\"result\":true,\"number\":\"%1\"}").arg(carla))}
            << QString() << QString();
        // The first check is held back by 600 ms, so the lines come in reverse order of the
        // commands. A host may not match answers to questions by position.
        QTest::newRow("check answered late, after a later one")
            << QStringLiteral("{slowCheck: {'5511988880001': 600}}")
            << QStringList{newCheckCommand(ana), newCheckCommand(carla)}
            << QStringList{newCheckLine(carla, true, 200), newCheckLine(ana, true, 200)} << QString()
            << QString();
        QTest::newRow("check answered with the account's own id")
            << QStringLiteral("{rewriteCheck: {'551188880001': '5511988880001'}}")
            << QStringList{newCheckCommand(QStringLiteral("551188880001@c.us"))}
            << QStringList{newCheckLine(ana, true, 200)} << QString() << QString();
        QTest::newRow("check answered with the account's own id, the host's other check")
            << QStringLiteral("{rewriteCheck: {'551188880001@c.us': '5511988880001@c.us'}}")
            << QStringList{checkCommand(QStringLiteral("551188880001@c.us"))}
            << QStringList{replyLine(QStringLiteral("GetCheckIsValidNumber"),
                                     QStringLiteral("{\"result\":true,\"number\":\"%1\"}").arg(ana))}
            << QString() << QString();
        QTest::newRow("number without an account: check")
            << QStringLiteral("{noAccount: ['5521977770003']}") << QStringList{newCheckCommand(carla)}
            << QStringList{newCheckLine(carla, false, 404)}
            << QStringLiteral("String(Store.Contact.get('5521977770003@c.us').isWAContact)")
            << QStringLiteral("false");
        // A number without an account is a third outcome: the message is in neither list, hence
        // 0/0. The trailing true shows that the switch of the row before, which hit the other
        // contact, no longer applies, as each call to failures replaces the whole set.
        QTest::newRow("number without an account: send")
            << QStringLiteral("{noAccount: ['5531966660004']}")
            << QStringList{sendCommand(diego, QStringLiteral("Oi Diego")), newCheckCommand(carla)}
            << QStringList{QStringLiteral("js.abr: sendMessageToID: number has no account: 5531966660004"),
                           newCheckLine(carla, true, 200)}
            << QStringLiteral("SimHooks.sent().length + '/' + SimHooks.refused().length + '/' + "
                              "Store.Contact.get('5521977770003@c.us').isWAContact")
            << QStringLiteral("0/0/true");
        // An empty object turns everything off; the same number that was refused and silent in
        // earlier rows is answered and served again.
        QTest::newRow("all switches off again")
            << QStringLiteral("{}")
            << QStringList{newCheckCommand(ana), sendCommand(ana, QStringLiteral("De novo"))}
            << QStringList{newCheckLine(ana, true, 200)} << refusedAndSent
            << QStringLiteral(" / ") + ana + QStringLiteral("|De novo");
    }

    void failureSwitches()
    {
        QFETCH(QString, switches);
        QFETCH(QStringList, commands);
        QFETCH(QStringList, lines);
        QFETCH(QString, stateExpr);
        QFETCH(QString, stateValue);
        SimPage *page = paired();
        QVERIFY(page);
        // Setting the switches must return something. A script error gives an invalid value here,
        // which reads as false, so a mistyped switch stops the row before it tests anything.
        QVERIFY(js(page, QStringLiteral("SimHooks.failures(%1) !== undefined").arg(switches)).toBool());
        // Switches are replaced by each row, but the logs would still hold the calls and messages
        // of earlier rows on the shared page.
        js(page, QStringLiteral("SimHooks.clearLogs()"));
        const int from = page->console.size();
        for (const QString &command : commands)
            js(page, command);
        if (!stateExpr.isEmpty())
            QTRY_COMPARE(js(page, stateExpr).toString(), stateValue);
        // The complete list is compared, so an extra note or a changed order fails as well as a
        // missing line.
        QTRY_COMPARE(scriptLines(page, from), lines);
    }

    // A session that ends in the middle of a run: the operation that ends it still gets through
    // and answers, the page reports the lost login once, and nothing is sent afterwards. A logout
    // drops the saved login; a lost connection keeps it.
    void sessionLostMidRun_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("phaseAfter");
        QTest::addColumn<QString>("phaseAfterReload");
        // After a logout the saved login is gone, so the page shows the code both at once and
        // after a reload. After a dropped connection it is offline, and a reload brings it back
        // without pairing.
        QTest::newRow("phone logs out") << "logout"
                                        << "UNPAIRED"
                                        << "qr"
                                        << "qr";
        QTest::newRow("connection drops") << "drop"
                                          << "TIMEOUT"
                                          << "offline"
                                          << "ready";
    }

    void sessionLostMidRun()
    {
        QFETCH(QString, how);
        QFETCH(QString, state);
        QFETCH(QString, phaseAfter);
        QFETCH(QString, phaseAfterReload);
        Fresh f;
        SimPage *page = f.sim->page;
        page->load(simUrl());
        QVERIFY(pairAndInject(page));
        // The session ends with the second operation: the send of "um" is the first and the check
        // the second. The check is still answered, and only then is the login reported lost.
        js(page, QStringLiteral("SimHooks.failures({loseSessionAfter: 2, loseSessionBy: '%1'})").arg(how));
        const QString ana = QStringLiteral("5511988880001@c.us");
        const QString carla = QStringLiteral("5521977770003@c.us");
        const int from = page->console.size();
        js(page, sendCommand(ana, QStringLiteral("um")));
        js(page, newCheckCommand(carla));
        const QStringList lost{
            newCheckLine(carla, true, 200), QStringLiteral("js.abr: login: lost (state %1)").arg(state),
            replyLine(QStringLiteral("OnChangeConnect"), QStringLiteral("{\"result\":false}"))};
        QTRY_COMPARE(scriptLines(page, from), lost);

        js(page, sendCommand(ana, QStringLiteral("dois")));
        js(page, newCheckCommand(carla));
        // The expected list repeats the earlier lines and adds two. Comparing all of them shows
        // that the lost login is not reported a second time when further commands fail.
        const QStringList refused =
            lost + QStringList{QStringLiteral("js.abr: sendMessageToID: the web client is not connected"),
                               QStringLiteral("js.abr: checkNumberStatus: the web client is not connected")};
        QTRY_COMPARE(scriptLines(page, from), refused);
        // "um" got out before the session ended and "dois" was kept back with the reason, so a
        // message tried after the loss is recorded and not silently dropped.
        QCOMPARE(js(page, QStringLiteral("SimHooks.sent().map(s => s.args.body).join() + ' / ' + "
                                         "SimHooks.refused().map(r => r.args.body + ':' + r.reason).join()"))
                     .toString(),
                 QStringLiteral("um / dois:the web client is not connected"));
        QVERIFY(waitPhase(page, phaseAfter));

        js(page, QStringLiteral("location.reload()"));
        QVERIFY(waitPhase(page, phaseAfterReload));
    }

    // The switches can come with the page address, for a program run against the page. A bad
    // one is reported on the console and leaves all of them off.
    void failureSwitchesFromAddress_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("switches"); // SimHooks.failures() as JSON
        QTest::addColumn<QString>("error");    // console line; empty: none
        QTest::addColumn<bool>("sendRefused");

        // Commas separate entries and a colon joins a number with its value. "all" becomes true,
        // the key "*" takes 250 as the delay for all numbers, and 5511988880001:0 makes an
        // exception with no delay.
        QTest::newRow("every switch")
            << QStringLiteral(
                   "rejectSend=5511988880001,5521977770003&checkSilent=all&slowCheck=*:250,"
                   "5511988880001:0&rewriteCheck=551188880001:5511988880001&noAccount=5531966660004"
                   "&loseSessionAfter=3&loseSessionBy=drop")
            << QStringLiteral(
                   R"({"rejectSend":["5511988880001","5521977770003"],"checkSilent":true,)"
                   R"("slowCheck":{"*":250,"5511988880001":0},)"
                   R"("rewriteCheck":{"551188880001":"5511988880001"},"noAccount":["5531966660004"],)"
                   R"("loseSessionAfter":3,"loseSessionBy":"drop"})")
            << QString() << true;
        // The address also holds a valid rejectSend, and it must not stay in force: the expected
        // state is all defaults, the send goes through, and the console names the switch and the
        // text it could not read.
        QTest::newRow("a bad switch turns all off")
            << QStringLiteral("rejectSend=5511988880001&loseSessionAfter=tres")
            << QStringLiteral(R"({"rejectSend":null,"checkSilent":null,"slowCheck":null,"rewriteCheck":null,)"
                              R"("noAccount":null,"loseSessionAfter":0,"loseSessionBy":"logout"})")
            << QStringLiteral("websim: failure switch loseSessionAfter: not a whole number above 0: \"tres\"")
            << false;
    }

    void failureSwitchesFromAddress()
    {
        QFETCH(QString, query);
        QFETCH(QString, switches);
        QFETCH(QString, error);
        QFETCH(bool, sendRefused);
        Fresh f;
        SimPage *page = f.sim->page;
        QUrl url = simUrl();
        // simUrl() always has a query, so the switches are appended with "&" and the renewal
        // interval is kept.
        url.setQuery(url.query() + QLatin1Char('&') + query);
        page->load(url);
        QVERIFY(pairAndInject(page));
        // Compared as objects, so the order of the keys in the expected text does not matter,
        // while the types do: true and a list are different settings.
        QCOMPARE(jsJson(page, QStringLiteral("SimHooks.failures()")).toObject(),
                 QJsonDocument::fromJson(switches.toUtf8()).object());
        QCOMPARE(page->console.contains(error), !error.isEmpty());

        const int from = page->console.size();
        js(page, sendCommand(QStringLiteral("5511988880001@c.us"), QStringLiteral("Oi")));
        // Waits for the message to land in either list before asking which one, so both outcomes
        // are checked at the same point and neither needs a fixed delay.
        QTRY_COMPARE(js(page, QStringLiteral("SimHooks.sent().length + SimHooks.refused().length")).toInt(),
                     1);
        QCOMPARE(js(page, QStringLiteral("SimHooks.refused().length")).toInt(), sendRefused ? 1 : 0);
        // A refusal leaves exactly one note on the console. A successful send writes nothing, so
        // the host cannot learn of it from a reply line.
        QCOMPARE(scriptLines(page, from).size(), sendRefused ? 1 : 0);
    }

    // Calls and a login ended on the phone are reported without being asked.
    void unaskedReplies()
    {
        Fresh f;
        SimPage *page = f.sim->page;
        page->load(simUrl());
        QVERIFY(pairAndInject(page));

        int from = page->console.size();
        js(page, QStringLiteral("SimHooks.call('5531966660004')"));
        // The call was announced for the bare number and is reported with the "@c.us" suffix,
        // without a command from the host in between.
        QCOMPARE(waitReply(page, QStringLiteral("GetIncomingCall"), from)
                     .value(QLatin1String("result"))
                     .toString(),
                 QStringLiteral("{\"result\":\"5531966660004@c.us\"}"));

        js(page, QStringLiteral("SimHooks.setBattery(15)"));
        from = page->console.size();
        js(page, QStringLiteral("window.WAPI.getBatteryLevel();"));
        QCOMPARE(waitReply(page, QStringLiteral("GetBatteryLevel"), from)
                     .value(QLatin1String("result"))
                     .toString(),
                 QStringLiteral("{\"result\":15}"));

        from = page->console.size();
        QVERIFY(js(page, QStringLiteral("SimHooks.logoutFromPhone()")).toBool());
        const QJsonObject lost = waitReply(page, QStringLiteral("OnChangeConnect"), from);
        QCOMPARE(lost.value(QLatin1String("result")).toString(), QStringLiteral("{\"result\":false}"));
        // A short pause in which a second report would show, so that the count below is meaningful
        // and the loss is reported just once.
        QTest::qWait(300);
        QCOMPARE(page->replies(from).size(), 1);

        // Asked afterwards, the page says it again; the pairing page comes back.
        from = page->console.size();
        // The function returns false and also writes the reply line, so the caller gets the answer
        // by both ways.
        QCOMPARE(js(page, QStringLiteral("WAPI.isLoggedIn();")).toBool(), false);
        QVERIFY(!waitReply(page, QStringLiteral("OnChangeConnect"), from).isEmpty());
        QVERIFY(waitPhase(page, QStringLiteral("qr")));
        QCOMPARE(js(page, QStringLiteral("localStorage.getItem('websim.session')")).isNull(), true);

        // Paired again in the same page, the injected script works on the new login.
        js(page, QStringLiteral("SimHooks.pair()"));
        // The document was not reloaded, so the script injected before the logout is still there.
        // It must look up the current state at each call instead of holding on to the objects of
        // the first login.
        QVERIFY(waitPhase(page, QStringLiteral("ready")));
        from = page->console.size();
        js(page, QStringLiteral("window.WAPI.isConnected();"));
        QCOMPARE(waitReply(page, QStringLiteral("GetCheckIsConnected"), from)
                     .value(QLatin1String("result"))
                     .toString(),
                 QStringLiteral("{\"result\":true}"));
        from = page->console.size();
        js(page, QStringLiteral("SimHooks.logoutFromPhone()"));
        // A second logout has to be reported too, so the page script's watch on the login must be
        // armed again after the new pairing.
        QVERIFY(!waitReply(page, QStringLiteral("OnChangeConnect"), from).isEmpty());
    }

    // One chat and its newest messages as the page script reports them: the account's own with
    // their acknowledgement, nothing the service refused, and a chat the page lacks by its id alone.
    void chatMessagesReply_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("ready"); // true once the setup has settled
        QTest::addColumn<QString>("chat");
        QTest::addColumn<int>("count"); // 0: the page's default
        QTest::addColumn<QStringList>("messages");
        const QString ana = QStringLiteral("5511988880001@c.us");
        // The rows build on one another on the shared page: this one sends the message that the
        // next one expects to find, so they have to run in this order. The ready expression waits
        // for acknowledgement 2, as the list would show a lower number before delivery.
        QTest::newRow("own message delivered, newest first")
            << sendCommand(ana, QStringLiteral("Oferta de hoje"))
            << QStringLiteral("Store.Chat.get('%1').msgs.models.some(m => m.body === 'Oferta de hoje' && "
                              "m.ack === 2)")
                   .arg(ana)
            << ana << 0
            << QStringList{"Oferta de hoje|1|2", "Bom dia, Ana! Abrimos das 9h às 13h.|1|3",
                           "Bom dia! Vocês abrem sábado?|0|0"};
        QTest::newRow("at most count")
            << QString() << QStringLiteral("true") << ana << 1 << QStringList{"Oferta de hoje|1|2"};
        // The setup is two statements in one script, the switch and then the send it refuses. The
        // refusal is awaited first, so the list is read when the message could have been there.
        QTest::newRow("refused send not listed")
            << QStringLiteral("SimHooks.failures({rejectSend: ['5521977770003']});") +
                   sendCommand(QStringLiteral("5521977770003@c.us"), QStringLiteral("Recusada"))
            << QStringLiteral("SimHooks.refused().length === 1") << QStringLiteral("5521977770003@c.us") << 0
            << QStringList{"Obrigada pelo atendimento.|0|0"};
        QTest::newRow("no such chat")
            << QString() << QStringLiteral("true") << QStringLiteral("5511955554444@c.us") << 0
            << QStringList{QStringLiteral("missing")};
    }

    void chatMessagesReply()
    {
        QFETCH(QString, setup);
        QFETCH(QString, ready);
        QFETCH(QString, chat);
        QFETCH(int, count);
        QFETCH(QStringList, messages);
        SimPage *page = paired();
        QVERIFY(page);
        if (!setup.isEmpty())
            js(page, setup);
        QTRY_VERIFY(js(page, ready).toBool());
        const int from = page->console.size();
        // A count of 0 stands for leaving the argument out, which is a different command text and
        // tests the page's default.
        js(page, count ? QStringLiteral("window.WAPI.getChatMessages(\"%1\", %2);").arg(chat).arg(count)
                       : chatMessagesCommand(chat));
        QCOMPARE(chatMessages(waitReply(page, QStringLiteral("GetChatMessages"), from), chat), messages);
        // Takes the switch set by a row off again, so it cannot refuse messages in the rows that
        // follow on the same page.
        js(page, QStringLiteral("SimHooks.failures({})"));
    }

    // A sent message counts (is in sent(), in its chat) only after the write that stores it has
    // completed; one whose session ends while it is stored stays in its chat, failed.
    void sentOnlyOnceStored()
    {
        SimPage *page = paired();
        QVERIFY(page);
        // Logs two kinds of events in one list: "stored" when a write has completed, "counted"
        // when an own message is added, along with how often its text is in sent() then. The
        // wrapped write passes its result on, so the page works as before. The closing "true"
        // gives the script a simple value to return.
        js(page,
           QStringLiteral(
               "window.__order = [];"
               "const write = WebSim.db.write;"
               "WebSim.db.write = (db, ops) => write(db, ops).then((r) => {"
               "  for (const m of ops.msgs || []) __order.push('stored ' + m.key + ' ' + m.ack);"
               "  return r; });"
               "Store.Msg.on('add', (m) => { if (m.fromMe) __order.push('counted ' + m.id._serialized + "
               "  ' ' + m.ack + ' ' + SimHooks.sent().filter(s => s.args.body === m.body).length); });"
               "true"));
        js(page, sendCommand(QStringLiteral("5511988880001@c.us"), QStringLiteral("Um")));
        js(page, sendCommand(QStringLiteral("5511977770030@c.us"), QStringLiteral("Dois")));
        // The second message goes to a chat that has to be created first, so both the existing and
        // the new chat are covered; the log is read once both messages have shown.
        QTRY_COMPARE(
            jsJson(page, QStringLiteral("__order.filter(e => e.startsWith('counted')).length")).toInt(), 2);
        const QStringList order = jsJson(page, QStringLiteral("__order")).toVariant().toStringList();
        for (const QString &entry : order) {
            if (!entry.startsWith(QLatin1String("counted ")))
                continue;
            // Splits into the word "counted", the message id, the acknowledgement and the number
            // found in sent(), so index 1 is the id and index 3 the count.
            const QStringList parts = entry.split(QLatin1Char(' '));
            const qsizetype at = order.indexOf(entry);
            // Only the entries before this one are searched, for the write of the same message
            // with acknowledgement 0. Finding it there proves the order, where a search of the
            // full list would only prove that both happened.
            QVERIFY2(order.mid(0, at).contains(QStringLiteral("stored %1 0").arg(parts[1])),
                     qPrintable(entry));
            QCOMPARE(parts[3], QStringLiteral("1")); // in sent() when it shows
        }

        // The connection drops while the message is being stored.
        js(page,
           QStringLiteral("window.__failed = '';"
                          "Store.sendMessage(Store.Chat.get('5511988880001@c.us'), "
                          "  {type: 'chat', body: 'Interrompida'}).catch((e) => { __failed = e.message; });"
                          "SimHooks.dropConnection();"));
        // The send rejects with the reason, so a caller that waits on the promise learns that its
        // message was not delivered.
        QTRY_COMPARE(js(page, QStringLiteral("__failed")).toString(),
                     QStringLiteral("the web client is not connected"));
        const int from = page->console.size();
        js(page, chatMessagesCommand(QStringLiteral("5511988880001@c.us")));
        // The newest message is first in the reply, so element 0 is the interrupted one. It is
        // kept in the chat as an own message with acknowledgement -1, the mark for failed.
        QCOMPARE(chatMessages(waitReply(page, QStringLiteral("GetChatMessages"), from),
                              QStringLiteral("5511988880001@c.us"))
                     .value(0),
                 QStringLiteral("Interrompida|1|-1"));
        // The earlier two messages were sent, so the refused list holds this one text only. A
        // message must end up in one of the two lists and not in both.
        QCOMPARE(jsJson(page, QStringLiteral("SimHooks.refused().map(r => r.args.body)")).toArray(),
                 QJsonArray{QStringLiteral("Interrompida")});
        QVERIFY(!jsJson(page, QStringLiteral("SimHooks.sent().some(s => s.args.body === 'Interrompida')"))
                     .toBool());
        // This page has a replaced write function and no connection, so it is given up here and
        // not left for another use.
        dropShared();
    }

    // Chats and messages live in the profile's storage: a reload and a restart find them with their
    // acknowledgements and unread marks; resetStore, freshStore=1 and a new pairing start again
    // from the starting data.
    void chatsSurviveReloadAndRestart()
    {
        QTemporaryDir storage;
        QVERIFY(storage.isValid());
        // A profile with a name stores its data on disk. The random part keeps this run apart from
        // other profiles, and the name stays the same within the test so that each reopening finds
        // the same data.
        const QString name = QStringLiteral("websim-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        auto openProfile = [&] {
            auto profile = std::make_unique<QWebEngineProfile>(name);
            profile->setPersistentStoragePath(storage.path());
            profile->setCachePath(storage.filePath(QStringLiteral("cache")));
            return profile;
        };
        // A number without a chat in the starting data, so "missing" means that the data was reset
        // and any message found must come from this test.
        const QString kept = QStringLiteral("5511977770020@c.us");
        // Stands for a program start. The previous window and profile must have been reset before,
        // window first: assigning a new profile while the old window lives would destroy the
        // profile under its page.
        auto open = [&](std::unique_ptr<QWebEngineProfile> &profile, std::unique_ptr<Sim> &sim,
                        const QUrl &url) {
            profile = openProfile();
            sim = std::make_unique<Sim>(profile.get());
            sim->page->load(url);
        };
        // The chat kept, as getChatMessages reports it once the page is ready again.
        auto keptChat = [&](SimPage *page) {
            // Waits for "ready" without pairing, so each use also proves that the login was kept.
            // A page that shows the code instead gives "not ready".
            if (!waitPhase(page, QStringLiteral("ready")))
                return QStringList{QStringLiteral("not ready")};
            // Each document starts without the page script, so it is injected again after a reload
            // or restart.
            js(page, pageScript());
            const int from = page->console.size();
            js(page, chatMessagesCommand(kept));
            return chatMessages(waitReply(page, QStringLiteral("GetChatMessages"), from), kept);
        };
        // Reloads and waits for the new document, so that nothing is asked of the old one.
        auto reload = [](SimPage *page) {
            // The spy has to exist before the reload is triggered, or the signal could be missed.
            // Without this wait a phase query could be answered "ready" by the old document.
            QSignalSpy loaded(page, &QWebEnginePage::loadFinished);
            page->triggerAction(QWebEnginePage::Reload);
            return loaded.wait(15000);
        };
        // Waits until the page has no write in progress. Closing or reloading it earlier could cut
        // off a write, and the test would then look for data that never reached the disk.
        auto settled = [](SimPage *page) {
            return QTest::qWaitFor(
                [&] { return js(page, QStringLiteral("SimHooks.writing()")).toInt() == 0; });
        };

        std::unique_ptr<QWebEngineProfile> profile;
        std::unique_ptr<Sim> sim;
        open(profile, sim, simUrl());
        QVERIFY(pairAndInject(sim->page));
        js(sim->page, sendCommand(kept, QStringLiteral("Guardada")));
        js(sim->page, QStringLiteral("SimHooks.receive({from: '5511988880002', text: 'Oi loja'})"));
        // Polled until the message reaches acknowledgement 2, as the expected text "Guardada|1|2"
        // contains it. The first half of the expression covers the time before the chat exists.
        QTRY_VERIFY(js(sim->page,
                       QStringLiteral("Store.Chat.get('%1') && Store.Chat.get('%1').msgs.models[0].ack === 2")
                           .arg(kept))
                        .toBool());
        QVERIFY(settled(sim->page));
        const QStringList expected{QStringLiteral("Guardada|1|2")};

        QVERIFY(reload(sim->page));
        QCOMPARE(keptChat(sim->page), expected);
        // The message received from the other number was not read, so one unread chat or message
        // has to survive along with the texts.
        QCOMPARE(js(sim->page, QStringLiteral("SimHooks.unreadCount()")).toInt(), 1);

        sim.reset();
        profile.reset();
        open(profile, sim, simUrl());
        QCOMPARE(keptChat(sim->page), expected);
        QCOMPARE(js(sim->page, QStringLiteral("SimHooks.unreadCount()")).toInt(), 1);

        // The address asks for the starting data: nothing of the chat, also on the next load.
        sim.reset();
        profile.reset();
        QUrl fresh = simUrl();
        // Appended to the existing query, which holds the renewal interval.
        fresh.setQuery(fresh.query() + QStringLiteral("&freshStore=1"));
        open(profile, sim, fresh);
        QCOMPARE(keptChat(sim->page), QStringList{QStringLiteral("missing")});
        QCOMPARE(js(sim->page, QStringLiteral("SimHooks.unreadCount()")).toInt(), 0);
        QVERIFY(settled(sim->page));
        sim.reset();
        profile.reset();
        // Opened without the parameter this time. The chat is still missing, so the earlier load
        // replaced the stored data and did not just hide it for one session.
        open(profile, sim, simUrl());
        QCOMPARE(keptChat(sim->page), QStringList{QStringLiteral("missing")});

        // The hook does the same from inside the page.
        js(sim->page, sendCommand(kept, QStringLiteral("De novo")));
        // A message has to be there first, or the reset would have nothing to remove and the check
        // after it would pass without meaning.
        QTRY_VERIFY(jsJson(sim->page, QStringLiteral("SimHooks.sent().length")).toInt() == 1);
        QVERIFY(js(sim->page, QStringLiteral("SimHooks.resetStore()")).toBool());
        QVERIFY(settled(sim->page));
        // The reload makes the page read its storage again, so the result shows what was stored
        // and not what was left in memory.
        QVERIFY(reload(sim->page));
        QCOMPARE(keptChat(sim->page), QStringList{QStringLiteral("missing")});

        // So does a new pairing after the host's logout.
        js(sim->page, sendCommand(kept, QStringLiteral("Antes do logout")));
        QTRY_VERIFY(js(sim->page, QStringLiteral("!!Store.Chat.get('%1')").arg(kept)).toBool());
        QVERIFY(settled(sim->page));
        js(sim->page, QStringLiteral("localStorage.clear(); location.reload();"));
        // Clearing localStorage removed the login, so the page comes up with the code and has to
        // be paired anew. The messages were settled to storage before, and it is the new pairing
        // that discards them.
        QVERIFY(pairAndInject(sim->page));
        const int from = sim->page->console.size();
        js(sim->page, chatMessagesCommand(kept));
        QCOMPARE(chatMessages(waitReply(sim->page, QStringLiteral("GetChatMessages"), from), kept),
                 QStringList{QStringLiteral("missing")});
        sim.reset();
    }

    // The login lives in the profile's storage: a restart comes back logged in without a code,
    // through four title changes; the host's logout command ends it.
    void loginSurvivesRestart()
    {
        QTemporaryDir storage;
        QVERIFY(storage.isValid());
        const QString name = QStringLiteral("websim-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The same name and path on each call give the same stored data, so each block below acts
        // as one run of the program on one profile.
        auto openProfile = [&] {
            auto profile = std::make_unique<QWebEngineProfile>(name);
            profile->setPersistentStoragePath(storage.path());
            profile->setCachePath(storage.filePath(QStringLiteral("cache")));
            return profile;
        };

        {
            auto profile = openProfile();
            auto sim = std::make_unique<Sim>(profile.get());
            sim->page->load(simUrl());
            QVERIFY(waitPhase(sim->page, QStringLiteral("qr")));
            js(sim->page, QStringLiteral("SimHooks.pair()"));
            QVERIFY(waitPhase(sim->page, QStringLiteral("ready")));
            // The window is closed explicitly while its profile still exists; the profile follows
            // at the end of the block and leaves the login on disk.
            sim.reset();
        }
        {
            auto profile = openProfile();
            auto sim = std::make_unique<Sim>(profile.get());
            SimPage *page = sim->page;
            page->load(simUrl());
            QVERIFY(waitPhase(page, QStringLiteral("ready")));
            // The host counts four changes here as well, so a start without a code must produce as
            // many as a pairing does, or the host would wait forever for the login.
            QTRY_COMPARE(page->titles.size(), 4);
            // The titles the page went through must not include that of the code page, not even
            // for a moment, because the saved login makes it unnecessary.
            QVERIFY(
                !js(page, QStringLiteral("SimHooks.titles().includes('Conectar ao WhatsApp Web')")).toBool());
            QCOMPARE(js(page, QStringLiteral("document.getElementsByTagName('canvas').length")).toInt(), 0);
            js(page, pageScript());
            const int from = page->console.size();
            js(page, QStringLiteral("getMyNumber();"));
            QCOMPARE(waitReply(page, QStringLiteral("GetMyNumber"), from)
                         .value(QLatin1String("result"))
                         .toString(),
                     QStringLiteral("{\"result\":\"5511999990000@c.us\"}"));

            // Only the localStorage entry carries the login, so clearing it and loading again
            // leads back to the code page.
            js(page, QStringLiteral("localStorage.clear(); location.reload();"));
            QVERIFY(waitPhase(page, QStringLiteral("qr")));
            sim.reset();
        }
        {
            auto profile = openProfile();
            auto sim = std::make_unique<Sim>(profile.get());
            // A third start shows that the logout was stored too and did not only affect the
            // document that was open.
            sim->page->load(simUrl());
            QVERIFY(waitPhase(sim->page, QStringLiteral("qr")));
            sim.reset();
        }
    }
};

int main(int argc, char **argv)
{
    // This attribute takes effect only if it is set before the application object exists, and Qt
    // WebEngine needs the shared contexts for drawing its pages.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // Created after the application and so destroyed before it, which lets the windows and
    // profiles it may still hold go while Qt is running.
    TestWebSim test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_websim.moc"
