// Every outgoing command of the engine, called through its public API, in real Chromium (Qt
// WebEngine, offscreen) against the simulated web client: the page receives the script call with
// the adjusted number and the exact arguments, and where the page answers, the engine raises the
// event for that reply kind with its typed record. Page reports that no command asks for, and two
// engines sharing the one page host of the process, are covered as well.

#include "engine/uZUduvuz.ConfigCEF.h"
#include "engine/uZUduvuz.h"
#include "host/uZUduvuz.Console.h"
#include "host/uZUduvuz.Desktop.h"
#include "platform/DialogService.h"
#include "platform/TApplication.h"
#include "platform/TChromium.h"
#include "protocol/uZUduvuz.Classes.h"
#include "tests/support/ConsolePageEval.h"
#include "tests/support/SimulatedClientTest.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

using TAction = std::function<void(ZUduvuz &)>;
// Lets an action travel through a Qt Test data table: addColumn and QFETCH need the type known to
// the meta-type system. The macro has to stand at global scope, outside the unnamed namespace
// below.
Q_DECLARE_METATYPE(TAction)

namespace {

// The ids the page is expected to receive. Rows mostly pass short numbers, so "11988880001" must
// arrive as this text, with 55 in front and "@c.us" behind. Some page expressions spell the same
// ids out and have to be changed along with them.
const QString Ana = QStringLiteral("5511988880001@c.us");
const QString Bruno = QStringLiteral("5511988880002@c.us");
const QString Carla = QStringLiteral("5521977770003@c.us");
const QString Diego = QStringLiteral("5531966660004@c.us");
const QString Me = QStringLiteral("5511999990000@c.us");
const QString Vip = QStringLiteral("120363000000000001@g.us");
const QString Vendas = QStringLiteral("120363000000000002@g.us");
// Not in the group list at first. The GroupJoinViaLink row adds it and the GroupDelete row removes
// it again.
const QString Promo = QStringLiteral("120363000000000003@g.us");

QVariant Eval(const QString &PCode, int PTimeoutMs = 10000)
{
    return EvalInConsolePage(PCode, PTimeoutMs);
}

// A call as "fn" followed by its arguments as compact JSON. Keys are sorted on both sides, so
// an object literal's key order does not matter.
QString NormCall(const QString &PFn, const QJsonArray &PArgs)
{
    // QJsonObject keeps its keys sorted and the compact form has no spaces, so equal arguments
    // give equal text however they were written.
    return PFn + QString::fromUtf8(QJsonDocument(PArgs).toJson(QJsonDocument::Compact));
}

QString NormCall(const QString &PCall)
{
    // The name ends at the first bracket, which also works for a dotted name such as
    // console.clear. A text without a bracket comes back unchanged, and one whose rest is not
    // valid JSON ends up with an empty argument list.
    const qsizetype open = PCall.indexOf(QLatin1Char('['));
    if (open < 0)
        return PCall;
    return NormCall(PCall.left(open), QJsonDocument::fromJson(PCall.mid(open).toUtf8()).array());
}

// The calls in a fixed order, one text, so that a failure shows both lists whole.
QString Sorted(QStringList PList)
{
    // The list is taken by value, so sorting leaves the caller's order alone.
    std::sort(PList.begin(), PList.end());
    return PList.join(QStringLiteral(" | "));
}

// The calls the page received since the last clearLogs. The page host's login check every 10 s
// is left out: it runs on its own timer, not because of a command.
QStringList PageCalls()
{
    // The page hands its log over as one JSON text, which is parsed here, so numbers and texts in
    // the arguments keep their kinds.
    const QString text = Eval(QStringLiteral("JSON.stringify(SimHooks.calls())")).toString();
    QStringList calls;
    for (const QJsonValue &c : QJsonDocument::fromJson(text.toUtf8()).array()) {
        const QString fn = c.toObject().value(QStringLiteral("fn")).toString();
        if (fn != QLatin1String("isLoggedIn"))
            calls << NormCall(fn, c.toObject().value(QStringLiteral("args")).toArray());
    }
    return calls;
}

// Waits until the page has at least the expected number of calls, lets stragglers arrive and
// answers them all.
QStringList WaitPageCalls(int PCount, int PTimeoutMs = 10000)
{
    // The result of the wait is dropped on purpose: after a time-out the caller compares the short
    // list and its failure message shows what did arrive.
    QStringList calls;
    (void)QTest::qWaitFor(
        [&] {
            calls = PageCalls();
            return calls.size() >= PCount;
        },
        PTimeoutMs);
    // The list is read anew after this pause, so a call too many is seen as well. With PCount 0
    // the condition holds at the first look, and this pause is the whole time in which an unwanted
    // call can show up.
    QTest::qWait(300);
    return PageCalls();
}

// An expected event text: exact, except that "*" stands for any run of characters and "~" for a
// run of digits (an id the page makes up).
bool Matches(const QString &PPattern, const QString &PText)
{
    // The pattern is cut at "*" first, then each part at "~", and only the pieces between are
    // escaped. So "120363~@g.us" becomes 120363, then \d+, then @g.us with its dot taken
    // literally.
    QStringList parts = PPattern.split(QLatin1Char('*'));
    for (QString &part : parts) {
        QStringList digits = part.split(QLatin1Char('~'));
        for (QString &d : digits)
            d = QRegularExpression::escape(d);
        part = digits.join(QStringLiteral("\\d+"));
    }
    // Anchored at both ends, so text before or after the pattern counts as a difference. The dot
    // also takes line breaks, as message bodies can hold them.
    const QRegularExpression re(QRegularExpression::anchoredPattern(parts.join(QStringLiteral(".*"))),
                                QRegularExpression::DotMatchesEverythingOption);
    return re.match(PText).hasMatch();
}

// Searches everything gathered since the last ClearPage. Neither the order of the events nor a
// repeated one makes a difference here.
bool HasEvent(const QStringList &PEvents, const QString &PPattern)
{
    return std::any_of(PEvents.begin(), PEvents.end(),
                       [&](const QString &e) { return Matches(PPattern, e); });
}

// Renders a list as id[from:body,from:body];id[...]. A chat without messages shows as id[], an
// empty list as an empty text and a missing one as "null", so a pattern can tell these apart.
QString Chats(const TChatList *PList)
{
    if (!PList)
        return QStringLiteral("null");
    QStringList chats;
    for (const auto &chat : PList->result()) {
        QStringList msgs;
        for (const auto &m : chat->messages())
            msgs << m->from() + QLatin1Char(':') + m->body();
        chats << chat->id() + QLatin1Char('[') + msgs.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    return chats.join(QLatin1Char(';'));
}

// Every event of an engine, rendered with the fields of its record, goes into PSink.
void Watch(ZUduvuz *PEngine, QStringList *PSink)
{
    // The handlers keep plain pointers to the engine and to the list. Both must stay alive for as
    // long as the engine can raise events, or until another Watch replaces the handlers.
    const auto rec = [PSink](const QString &PText) { *PSink << PText; };
    // A notification names the engine itself as sender; anything else is marked.
    const auto who = [PEngine](QObject *PSender) {
        // The right sender adds nothing to the text, so expected texts need not mention it; a
        // wrong one adds a suffix that makes an exact text fail.
        return PSender == PEngine ? QString() : QStringLiteral("[foreign sender]");
    };
    // The flag is rendered as 1 or 0, which is how the rows write it: CheckIsValidNumber:<id>:1.
    PEngine->OnGetCheckIsValidNumber = [rec, who](QObject *s, const QString &n, bool v) {
        rec(QStringLiteral("CheckIsValidNumber:%1:%2%3").arg(n).arg(v).arg(who(s)));
    };
    PEngine->OnNewGetNumber = [rec](const TReturnCheckNumber *r) {
        rec(r ? QStringLiteral("NewGetNumber:id=%1|valid=%2").arg(r->id()).arg(r->valid())
              : QStringLiteral("NewGetNumber:null"));
    };
    // This notification has no value of its own, so the handler reads it back from the engine. The
    // property therefore has to be set before the event is raised. The two battery events work in
    // the same way.
    PEngine->OnGetIsDelivered = [rec, who, PEngine](QObject *s) {
        rec(QStringLiteral("IsDelivered:") + PEngine->IsDelivered() + who(s));
    };
    PEngine->OnIsConnected = [rec, who](QObject *s, bool c) {
        rec(QStringLiteral("IsConnected:%1%2").arg(c).arg(who(s)));
    };
    PEngine->SetOnLowBattery([rec, who, PEngine](QObject *s) {
        rec(QStringLiteral("LowBattery:%1%2").arg(PEngine->BatteryLevel()).arg(who(s)));
    });
    PEngine->OnGetBatteryLevel = [rec, who, PEngine](QObject *s) {
        rec(QStringLiteral("BatteryLevel:%1%2").arg(PEngine->BatteryLevel()).arg(who(s)));
    };
    PEngine->OnGetUnReadMessages = [rec](const TChatList *c) { rec(QStringLiteral("UnRead:") + Chats(c)); };
    PEngine->OnGetUnReadMessagesFromMe = [rec](const TChatList *c) {
        rec(QStringLiteral("UnReadFromMe:") + Chats(c));
    };
    PEngine->OnGetChatList = [rec, PEngine](const TChatList *c) {
        // The engine reads single chats from the list the page host keeps from this answer.
        const std::size_t n = c ? c->result().size() : 0;
        // Two look-ups at the limits of the kept list: index 0, and n, one past the last entry.
        // With three chats, indexes 0 to 2 exist and GetChat(3) has to give nothing.
        const TChatClass *first = PEngine->GetChat(0);
        rec(QStringLiteral("ChatList:%1|GetChat(0)=%2|GetChat(%3)=%4")
                .arg(Chats(c), first ? first->id() : QStringLiteral("null"))
                .arg(n)
                .arg(PEngine->GetChat(int(n)) ? QStringLiteral("entry") : QStringLiteral("null")));
    };
    PEngine->OnGetAllContactList = [rec](const TRetornoAllContacts *r) {
        QStringList contacts;
        // A missing record and an empty one both render as "AllContacts:" with nothing behind it.
        if (r)
            for (const auto &c : r->result())
                contacts << c->id() + QLatin1Char('/') + c->name() + QLatin1Char('/') + c->pushname();
        rec(QStringLiteral("AllContacts:") + contacts.join(QLatin1Char(';')));
    };
    PEngine->OnGetAllGroupList = [rec](const TRetornoAllGroups *r) {
        rec(QStringLiteral("AllGroups:") +
            (r ? r->Numbers().join(QLatin1Char(',')) : QStringLiteral("null")));
    };
    PEngine->OnGetAllGroupAdmins = [rec](const TRetornoAllGroupAdmins *r) {
        rec(QStringLiteral("GroupAdmins:") +
            (r ? r->Numbers().join(QLatin1Char(',')) : QStringLiteral("null")));
    };
    PEngine->OnGetAllGroupContacts = [rec](const TClassAllGroupContacts *r) {
        rec(QStringLiteral("GroupContacts:") + (r ? r->result() : QStringLiteral("null")));
    };
    PEngine->OnGetProfilePicThumb = [rec, who](QObject *s, const QString &b) {
        // The picture itself, not just some text: it must decode as an image.
        QImage img;
        // The format is given as PNG, so other data fails to load. The size goes into the text,
        // and data that does not load shows its first 40 characters instead, which keeps a failure
        // readable.
        const bool ok = img.loadFromData(QByteArray::fromBase64(b.toLatin1()), "PNG");
        rec(QStringLiteral("ProfilePicThumb:%1%2")
                .arg(ok ? QStringLiteral("png %1x%2").arg(img.width()).arg(img.height())
                        : QStringLiteral("not a picture: ") + b.left(40))
                .arg(who(s)));
    };
    PEngine->OnGetMe = [rec](const TGetMeClass *me) {
        if (!me) {
            rec(QStringLiteral("Me:null"));
            return;
        }
        // The phone and status parts are checked one by one, because the record can exist without
        // them. The status shows as its id, a slash and its text.
        rec(QStringLiteral("Me:me=%1|pushname=%2|battery=%3|device=%4|status=%5/%6")
                .arg(me->me(), me->pushname())
                .arg(me->battery())
                .arg(me->phone() ? me->phone()->device_model() : QStringLiteral("null"),
                     me->status() ? me->status()->id() : QStringLiteral("null"),
                     me->status() ? me->status()->status() : QStringLiteral("null")));
    };
    PEngine->OnGetStatusMessage = [rec](const TResponseStatusMessage *r) {
        rec(r ? QStringLiteral("StatusMessage:id=%1|status=%2").arg(r->id(), r->status())
              : QStringLiteral("StatusMessage:null"));
    };
    PEngine->OnGetInviteGroup = [rec](const QString &link) { rec(QStringLiteral("InviteGroup:") + link); };
    PEngine->OnGetIncomingCall = [rec](const TReturnIncomingCall *r) {
        rec(QStringLiteral("IncomingCall:") + (r ? r->contact() : QStringLiteral("null")));
    };
    PEngine->OnDisconnectedBrute = [rec, who](QObject *s) {
        rec(QStringLiteral("DisconnectedBrute") + who(s));
    };
    // Text and additional information are joined with "#". The prefix "Error:" is also what
    // CheckRow searches for when a row expects no error.
    PEngine->OnErroAndWarning = [rec](QObject *, const QString &e, const QString &i) {
        rec(QStringLiteral("Error:") + e + QLatin1Char('#') + i);
    };
}

// Without a second argument the call has no arguments: Call("getMe") gives getMe[]. Arguments have
// to be written as a JSON array, since NormCall splits at the first bracket.
QString Call(const QString &PFn, const QString &PArgsJson = QStringLiteral("[]"))
{
    return NormCall(PFn + PArgsJson);
}

// A call whose arguments are all texts.
QString CallT(const QString &PFn, const QStringList &PArgs)
{
    // The texts are given unescaped and encoded here, so a quote or a backslash in a row is
    // written as the page should see it.
    return NormCall(PFn, QJsonArray::fromStringList(PArgs));
}

} // namespace

// The slots run in the order they are declared and share one engine, one page and one login.
// twoEnginesShareOneHost replaces the engine on the way, and the last row of command ends the
// session that logoutEndsTheSession then looks at.
class TstEngineCommands : public QObject
{
    Q_OBJECT

    std::unique_ptr<ZUduvuz> FEngine;
    // Filled by the handlers of Watch in order of arrival and emptied by ClearPage.
    QStringList FEvents;
    QList<TStatusType> FStatuses;

    // Starts a fresh observation on both sides, the page's log and the engine's events. Chats,
    // groups and profile stay as they are, which is why rows can build on earlier ones.
    void ClearPage()
    {
        Eval(QStringLiteral("SimHooks.clearLogs(); true"));
        // Emptied after the page call, so an event raised while that call was pending goes too.
        FEvents.clear();
    }

    // The handlers belong to the engine object, so this has to be called again whenever FEngine
    // holds another one.
    void WatchMain()
    {
        Watch(FEngine.get(), &FEvents);
        FEngine->OnGetStatus = [this](QObject *) { FStatuses << FEngine->Status(); };
    }

    // Starts the page host and waits for a ready session. PExpectQr tells whether a code must
    // appear, as it does without a saved login. A failed check leaves only this helper, and the
    // calling slot goes on after it.
    void StartAndReachInitialized(bool PExpectQr)
    {
        FEngine->FormQrCodeStart(true);
        QVERIFY(FrmConsole);
        if (PExpectQr) {
            QTRY_COMPARE_WITH_TIMEOUT(Eval(QStringLiteral("SimHooks.phase()")).toString(), QString("qr"),
                                      20000);
            // Takes the place of scanning the code with the phone, so the page has to be showing
            // one first.
            Eval(QStringLiteral("SimHooks.pair()"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(FEngine->Authenticated(), 30000);
        // The engine that opened the host must be registered as its owner, because the answers of
        // the page go to the owner.
        QVERIFY(FrmConsole->Owner() == FEngine.get());
    }

    // The common check of a table row: the page gets exactly the expected calls (in any order:
    // queued and immediate page commands reach the page in different turns), the expected events
    // arrive, the page shows the effect, and no error is reported unless one is expected.
    void CheckRow(const QStringList &calls, const QStringList &events, const QString &pageExpr,
                  const QString &pageValue)
    {
        // Rows already normalise through Call and CallT; doing it again changes nothing for them.
        QStringList expected;
        for (const QString &c : calls)
            expected << NormCall(c);
        // The group commands ask the page again after 3 s.
        const QStringList got = WaitPageCalls(int(expected.size()), 10000);
        // Whole lists are compared, so a call too many fails just like a missing one. Sorting only
        // takes the order out of the comparison.
        QCOMPARE(Sorted(got), Sorted(expected));
        // Answers can come later than the calls they belong to, so each pattern gets a wait of its
        // own.
        for (const QString &e : events)
            QTRY_VERIFY2_WITH_TIMEOUT(
                HasEvent(FEvents, e),
                qPrintable(e + QStringLiteral(" not among: ") + FEvents.join(QStringLiteral(" || "))), 10000);
        // An empty expression means that the row has no effect in the page to look at.
        if (!pageExpr.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(Eval(pageExpr).toString(), pageValue, 10000);
        // One expected error switches the check below off for the whole row.
        const bool errorExpected = std::any_of(events.begin(), events.end(),
                                               [](const QString &e) { return e.startsWith("Error:"); });
        // Comes last, so that errors raised during the waits above are caught too.
        if (!errorExpected)
            QVERIFY2(!HasEvent(FEvents, QStringLiteral("Error:*")),
                     qPrintable(FEvents.join(QStringLiteral(" || "))));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(GlobalCEFApp && GlobalCEFApp->IniFIle());
        Dialogs::SetNonInteractive(true);
        FEngine = std::make_unique<ZUduvuz>();
        // No random pause: the rows wait for the page, not for the pacing of sends.
        FEngine->Config()->SetAutoDelay(0);
        // Attached before the start, so that events raised while the page script loads are
        // gathered as well.
        WatchMain();
        StartAndReachInitialized(true);
        // The own number is asked by the engine itself while the script starts.
        QTRY_COMPARE(FEngine->MyNumber(), QStringLiteral("+55 (11) 9.9999-0000"));
    }

    // Reports the page sends without a command, and routing cases of the reply kinds.
    void pageReport_data()
    {
        // Each row has a script to run in the page and the event patterns it must cause. An empty
        // list means that silence is expected, which pageReport checks by waiting.
        QTest::addColumn<QString>("pageAction");
        QTest::addColumn<QStringList>("events");

        // First, while nothing is unread: the page monitor then reports nothing by itself.
        QTest::newRow("empty list: neither routed nor raised")
            << QStringLiteral("SetConsoleMessage('getAllGroups', '{\"result\":[]}')") << QStringList();
        // The event carries the unknown name in its text and the result behind the "#", so nothing
        // the page reported is lost.
        QTest::newRow("unknown reply name: error event with the result text")
            << QStringLiteral("SetConsoleMessage('RespostaNova', 'abc')")
            << QStringList{QStringLiteral("Error:Retorno JS.ABR não conhecido#abc")};
        // The page is given the bare number, and the event has to carry the full chat id.
        QTest::newRow("GetIncomingCall: OnGetIncomingCall with the caller")
            << QStringLiteral("SimHooks.call('5531966660004', false)")
            << QStringList{QStringLiteral("IncomingCall:") + Diego};
        // The stars leave room for other chats in the same report and for the sender id, which
        // this row does not fix.
        QTest::newRow("getUnreadMessagesFromMe: OnGetUnReadMessagesFromMe")
            << QStringLiteral("SimHooks.sendFromPhone({to: '5511988880001', text: 'Já separei seu pedido'})")
            << QStringList{QStringLiteral("UnReadFromMe:*") + Ana +
                           QStringLiteral("[*:Já separei seu pedido]*")};
        // Leaves an unread message in Bruno's chat. That is one reason why the silent row has to
        // come before this one.
        QTest::newRow("getUnreadMessages from the monitor: OnGetUnReadMessages")
            << QStringLiteral("SimHooks.receive({from: '5511988880002', text: 'Chegou?'})")
            << QStringList{QStringLiteral("UnRead:*") + Bruno + QLatin1Char('[') + Bruno +
                           QStringLiteral(":Chegou?]*")};
    }

    void pageReport()
    {
        QFETCH(QString, pageAction);
        QFETCH(QStringList, events);
        ClearPage();
        // The script runs in the page directly, without an engine command, so the events below
        // come from the page's report alone.
        Eval(pageAction + QStringLiteral("; true"));
        for (const QString &e : events)
            QTRY_VERIFY2_WITH_TIMEOUT(
                HasEvent(FEvents, e),
                qPrintable(e + QStringLiteral(" not among: ") + FEvents.join(QStringLiteral(" || "))), 10000);
        if (events.isEmpty()) {
            // Longer than one round of the page monitor.
            QTest::qWait(3500);
            // Compared with an empty list rather than a pattern, so an event of any kind fails the
            // row.
            QCOMPARE(FEvents, QStringList());
        }
        // A report reaches nothing else: no call into the page follows from it.
        QCOMPARE(PageCalls(), QStringList());
    }

    // Two engines in one process share the one page host: commands of either reach the page, the
    // answers and the status belong to the engine that started the host, and either may go while
    // the other keeps working.
    void twoEnginesShareOneHost()
    {
        ClearPage();
        // Created while the page host already runs for FEngine, so it only uses that host and does
        // not own it.
        auto second = std::make_unique<ZUduvuz>();
        second->Config()->SetAutoDelay(0);
        QStringList secondEvents;
        QList<TStatusType> secondStatuses;
        Watch(second.get(), &secondEvents);
        ZUduvuz *secondEngine = second.get();
        second->OnGetStatus = [&secondStatuses, secondEngine](QObject *) {
            secondStatuses << secondEngine->Status();
        };
        // The status belongs to each engine: this one stays disconnected although its commands
        // reach the page, as the calls further down show.
        QCOMPARE(second->Status(), Server_Disconnected);
        QVERIFY(!second->Auth(false));

        second->NewCheckIsValidNumber(QStringLiteral("21977770003"));
        second->Send(QStringLiteral("11988880001"), QStringLiteral("Enviado pelo segundo"));
        // Three calls from two commands: the number check is one, and Send makes two, the read and
        // the message.
        QCOMPARE(Sorted(WaitPageCalls(3)),
                 Sorted({CallT("checkNumberStatus", {Carla}), CallT("sendSeen", {Ana}),
                         CallT("sendMessageToID", {Ana, QStringLiteral("Enviado pelo segundo")})}));
        // The second engine asked, but the answer is raised by the owner of the host.
        QTRY_VERIFY2(
            HasEvent(FEvents, QStringLiteral("NewGetNumber:id=") + Carla + QStringLiteral("|valid=1")),
            qPrintable(FEvents.join(QStringLiteral(" || "))));
        // Its own failed checks still reach its own error event.
        second->Send(QStringLiteral("551190000001"), QStringLiteral("x"));
        // Compared right after Send, without a wait, so the error has to be raised within the call
        // itself. The exact list also shows that the answer to the number check above did not
        // reach this engine.
        QCOMPARE(secondEvents, QStringList{QStringLiteral("Error:Número inválido#551190000001")});
        QVERIFY(!HasEvent(FEvents, QStringLiteral("Error:*")));
        QVERIFY(secondStatuses.isEmpty());
        QCOMPARE(second->Status(), Server_Disconnected);
        QVERIFY(!second->Auth(false));
        QCOMPARE(FEngine->Status(), Inject_Initialized);
        QVERIFY(FrmConsole->Owner() == FEngine.get());

        // Pairing and QR settings of the second engine leave the owner's page alone: a reload or a
        // stop would drop the page script or the monitor under the owner's session.
        second->FormQrCodeStart(false);
        second->SetQrCodeStyle(Ft_Desktop);
        // Time for an unwanted reload or stop to show up as a change of status before it is
        // compared.
        QTest::qWait(1500);
        QCOMPARE(FEngine->Status(), Inject_Initialized);
        QVERIFY(secondStatuses.isEmpty());

        // The second engine goes; the owner keeps sending and receiving.
        second.reset();
        // Destroying an engine that does not own the host must leave the host open.
        QVERIFY(FrmConsole);
        ClearPage();
        FEngine->CheckIsConnected();
        QCOMPARE(WaitPageCalls(1), QStringList{Call("isConnected")});
        QTRY_VERIFY(HasEvent(FEvents, QStringLiteral("IsConnected:1")));

        // The owner goes: the page host stays, and another engine's commands still reach the page.
        // Answers then have no receiver and raise nothing anywhere.
        auto third = std::make_unique<ZUduvuz>();
        // No pause for this engine either. The setting matters beyond this slot, because the
        // engine becomes FEngine further down.
        third->Config()->SetAutoDelay(0);
        QStringList thirdEvents;
        Watch(third.get(), &thirdEvents);
        // The third engine already exists when the owner is destroyed, so the host loses its owner
        // but not its last user.
        FEngine.reset();
        QVERIFY(FrmConsole);
        QVERIFY(!FrmConsole->Owner());
        ClearPage();
        third->Send(QStringLiteral("11988880001"), QStringLiteral("Depois do dono"));
        third->GetMe();
        // Again three calls: read and message from Send, plus the profile request.
        QCOMPARE(Sorted(WaitPageCalls(3)),
                 Sorted({CallT("sendSeen", {Ana}),
                         CallT("sendMessageToID", {Ana, QStringLiteral("Depois do dono")}), Call("getMe")}));
        // The call reaching the page is not enough; the message must also leave the simulated
        // phone.
        QTRY_VERIFY(
            Eval(QStringLiteral("SimHooks.sent().some(s => s.args.body === 'Depois do dono')")).toBool());
        QTest::qWait(300);
        // The answer to GetMe has been given by now, and the engine that asked must not have
        // received it.
        QCOMPARE(thirdEvents, QStringList());

        // It can close the host it did not start, and then start one of its own.
        third->Disconnect();
        // Checked without a wait, so the host has to be gone when Disconnect returns.
        QVERIFY(!FrmConsole);
        QVERIFY(!ZUduvuzConsole());
        QCOMPARE(third->Status(), Server_Disconnected);
        // From here on the former third engine is the one the remaining slots work with.
        FEngine = std::move(third);
        // Replaces the handlers set above. They write to thirdEvents, which is local to this slot
        // and gone once it returns, while the engine lives on.
        WatchMain();
        StartAndReachInitialized(false); // the saved login: no code to scan
        QCOMPARE(FEngine->Status(), Inject_Initialized);
    }

    // One row per outgoing command. Rows share the page's state, so their order matters: the
    // group rows build on each other, and the logout ends the web login for good.
    void command_data()
    {
        // A row has the command to run, the page calls it must cause, the event patterns, and a
        // page expression with the value it must reach. Where both texts are empty, CheckRow skips
        // the look into the page.
        QTest::addColumn<TAction>("action");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("pageExpr");
        QTest::addColumn<QString>("pageValue");
        // Stands for "no call" or "no event", depending on the column it is put in.
        const QStringList none;

        // ---- sending ----
        QTest::newRow("Send: read, then send the text as escaped for the page")
            << TAction([](ZUduvuz &e) {
                   // The line break is sent as CR LF and arrives as a single LF, while the quotes
                   // and the backslash come through unchanged.
                   e.Send("11988880001", QStringLiteral("Olá, \"Ana\"\r\nsegunda linha \\ fim"));
               })
            << QStringList{CallT("sendSeen", {Ana}),
                           CallT("sendMessageToID",
                                 {Ana, QStringLiteral("Olá, \"Ana\"\nsegunda linha \\ fim")})}
            << none
            << QStringLiteral(
                   "SimHooks.sent().filter(s => s.op === 'sendMessage').map(s => s.args.body).join()")
            << QStringLiteral("Olá, \"Ana\"\nsegunda linha \\ fim");
        // The number is given with brackets and a dash and must arrive as the same kind of id as
        // plain digits. Two reads are expected, one belonging to the send and one to the deletion.
        QTest::newRow("Send with a step: read and delete the chat afterwards")
            << TAction(
                   [](ZUduvuz &e) { e.Send("(11) 98888-0002", QStringLiteral("Pedido confirmado"), "1"); })
            << QStringList{CallT("sendSeen", {Bruno}), CallT("sendMessageToID", {Bruno, "Pedido confirmado"}),
                           CallT("sendSeen", {Bruno}), CallT("deleteConversation", {Bruno})}
            << none
            // A read leaves the phone only for a chat with unread messages, which the rows before
            // may have left in the kept chats; the send and the deletion always do.
            << QStringLiteral("SimHooks.sent().map(s => s.op).filter(op => op !== 'sendSeen').join() + '/' + "
                              "!!Store.Chat.get('5511988880002@c.us')")
            << QStringLiteral("sendMessage,deleteChat/false");
        QTest::newRow("SendLinkPreview")
            << TAction([](ZUduvuz &e) {
                   e.SendLinkPreview("11988880001", "https://loja.example.com/ofertas", "Veja as ofertas");
               })
            << QStringList{CallT("sendSeen", {Ana}),
                           CallT("sendLinkWithAutoPreview",
                                 {Ana, "https://loja.example.com/ofertas", "Veja as ofertas"})}
            << none << QString() << QString();
        // The coordinates stand in quotes in the expected JSON, so a page call with plain numbers
        // would not compare equal.
        QTest::newRow("SendLocation: coordinates travel as texts")
            << TAction([](ZUduvuz &e) {
                   e.SendLocation("11988880001", "-23.5505", "-46.6333", "Loja Centro", "Rua Direita, 10");
               })
            << QStringList{CallT("sendSeen", {Ana}),
                           Call(
                               "sendLocation",
                               QStringLiteral(
                                   R"js(["5511988880001@c.us",{"lat":"-23.5505","lng":"-46.6333","name":"Loja Centro","address":"Rua Direita, 10"}])js"))}
            << none
            << QStringLiteral("SimHooks.sent().filter(s => s.op === 'sendMessage').map(s => s.args.lat + '/' "
                              "+ s.args.lng).join()")
            << QStringLiteral("-23.5505/-46.6333");
        // Only the receiver is adjusted. As the list of calls must match exactly, a read before
        // the card would fail the row.
        QTest::newRow("SendContact: no read, the card number as given")
            << TAction([](ZUduvuz &e) { e.SendContact("11988880001", Carla, "Carla"); })
            << QStringList{CallT("sendContact", {Ana, Carla})} << none << QString() << QString();
        // The buttons are passed as JSON text and have to reach the page as an array; as one
        // quoted text they would not match.
        QTest::newRow("SendButtons: buttons as a literal")
            << TAction([](ZUduvuz &e) {
                   e.SendButtons("11988880001", "Confirma o pedido?",
                                 R"js([{"id":"1","text":"Sim"},{"id":"2","text":"Não"}])js",
                                 "Loja Talvecast");
               })
            << QStringList{CallT("sendSeen", {Ana}),
                           Call(
                               "sendButtons",
                               QStringLiteral(
                                   R"js(["5511988880001@c.us","Confirma o pedido?",[{"id":"1","text":"Sim"},{"id":"2","text":"Não"}],"Loja Talvecast"])js"))}
            << none << QString() << QString();
        // The method takes five arguments and the page function gets six: the empty text goes in
        // between the title and the description.
        QTest::newRow("SendButtonList: the third argument is always empty")
            << TAction([](ZUduvuz &e) {
                   e.SendButtonList(
                       "11988880001", "Cardápio", "Escolha um prato", "Ver opções",
                       R"js([{"title":"Pratos","rows":[{"title":"Feijoada"},{"title":"Moqueca"}]}])js");
               })
            << QStringList{CallT("sendSeen", {Ana}),
                           Call(
                               "sendOptions",
                               QStringLiteral(
                                   R"js(["5511988880001@c.us","Cardápio","","Escolha um prato","Ver opções",[{"title":"Pratos","rows":[{"title":"Feijoada"},{"title":"Moqueca"}]}]])js"))}
            << none << QString() << QString();
        // The method returns an empty text because the answer only comes later with the event. A
        // QVERIFY in an action leaves only the action, so CheckRow still runs after it.
        QTest::newRow("CheckDelivered: IsDelivered and OnGetIsDelivered")
            << TAction([](ZUduvuz &e) { QVERIFY(e.CheckDelivered().isEmpty()); })
            << QStringList{Call("getDelivered")}
            << QStringList{QStringLiteral("IsDelivered:+55 (11) 9.8888-0001")} << QString() << QString();
        QTest::newRow("sendPool: a group id passes unchanged, no read")
            << TAction(
                   [](ZUduvuz &e) { e.sendPool(Vip, "Qual dia prefere?", R"js(["Sábado","Domingo"])js"); })
            << QStringList{Call(
                   "sendPool",
                   QStringLiteral(
                       R"js(["120363000000000001@g.us","Qual dia prefere?",["Sábado","Domingo"]])js"))}
            << none
            << QStringLiteral(
                   "SimHooks.sent().filter(s => s.op === 'sendMessage').map(s => s.args.type).join()")
            << QStringLiteral("poll_creation");

        // ---- checks and state ----
        QTest::newRow("CheckIsValidNumber: OnGetCheckIsValidNumber")
            << TAction([](ZUduvuz &e) { e.CheckIsValidNumber("11988880001"); })
            << QStringList{CallT("isValidNumber", {Ana})}
            << QStringList{QStringLiteral("CheckIsValidNumber:") + Ana + QStringLiteral(":1")} << QString()
            << QString();
        // The page answers that the number is unknown. This is an ordinary answer with 0 and not
        // an error event.
        QTest::newRow("CheckIsValidNumber without account")
            << TAction([](ZUduvuz &e) { e.CheckIsValidNumber("11911111111"); })
            << QStringList{CallT("isValidNumber", {"5511911111111@c.us"})}
            << QStringList{QStringLiteral("CheckIsValidNumber:5511911111111@c.us:0")} << QString()
            << QString();
        // The page refuses a group id, and the event still comes with 0. A handler therefore gets
        // the same flag as for a number without an account.
        QTest::newRow("CheckIsValidNumber refused by the page: the error answer")
            << TAction([](ZUduvuz &e) { e.CheckIsValidNumber(Vip); })
            << QStringList{CallT("isValidNumber", {Vip})}
            << QStringList{QStringLiteral("CheckIsValidNumber:") + Vip + QStringLiteral(":0")} << QString()
            << QString();
        QTest::newRow("NewCheckIsValidNumber: OnNewGetNumber")
            << TAction([](ZUduvuz &e) { e.NewCheckIsValidNumber("21977770003"); })
            << QStringList{CallT("checkNumberStatus", {Carla})}
            << QStringList{QStringLiteral("NewGetNumber:id=") + Carla + QStringLiteral("|valid=1")}
            << QString() << QString();
        QTest::newRow("CheckIsConnected: OnIsConnected")
            << TAction([](ZUduvuz &e) { e.CheckIsConnected(); }) << QStringList{Call("isConnected")}
            << QStringList{QStringLiteral("IsConnected:1")} << QString() << QString();
        QTest::newRow("GetBatteryStatus, low: OnLowBattery") << TAction([](ZUduvuz &e) {
            // Set within the action, since it is page state and not a command. It does not appear
            // among the recorded calls, which hold only the battery request.
            Eval(QStringLiteral("SimHooks.setBattery(12, false); true"));
            e.GetBatteryStatus();
        }) << QStringList{Call("getBatteryLevel")} << QStringList{QStringLiteral("LowBattery:12")}
                                                             << QString() << QString();
        // The level stays at 64 afterwards, and the GetMe row further down expects to find it in
        // the profile.
        QTest::newRow("GetBatteryStatus, high: OnGetBatteryLevel") << TAction([](ZUduvuz &e) {
            Eval(QStringLiteral("SimHooks.setBattery(64, true); true"));
            e.GetBatteryStatus();
        }) << QStringList{Call("getBatteryLevel")} << QStringList{QStringLiteral("BatteryLevel:64")}
                                                                   << QString() << QString();
        // The message is put into the page first, so that there is something unread to report. The
        // three arguments are the texts "True", not booleans. Diego's chat is then used by the two
        // ReadMessages rows.
        QTest::newRow("GetUnReadMessages: OnGetUnReadMessages")
            << TAction([](ZUduvuz &e) {
                   Eval(QStringLiteral(
                       "SimHooks.receive({from: '5531966660004', text: 'Tem entrega?'}); true"));
                   QVERIFY(e.GetUnReadMessages().isEmpty());
               })
            << QStringList{CallT("getUnreadMessages", {"True", "True", "True"})}
            << QStringList{QStringLiteral("UnRead:*") + Diego + QLatin1Char('[') + Diego +
                           QStringLiteral(":Tem entrega?]*")}
            << QString() << QString();

        // ---- reading and deleting ----
        QTest::newRow("ReadMessages: the id as given")
            << TAction([](ZUduvuz &e) { e.ReadMessages(Diego); }) << QStringList{CallT("sendSeen", {Diego})}
            << none << QStringLiteral("Store.Chat.get('5531966660004@c.us').unreadCount")
            << QStringLiteral("0");
        // The setting is switched back straight after the call and the deletion is still expected,
        // so the engine has to read it within ReadMessages. Left on, it would carry over into
        // later rows.
        QTest::newRow("ReadMessages with AutoDelete: read and delete")
            << TAction([](ZUduvuz &e) {
                   e.Config()->SetAutoDelete(true);
                   e.ReadMessages(Diego);
                   e.Config()->SetAutoDelete(false);
               })
            << QStringList{CallT("sendSeen", {Diego}), CallT("deleteConversation", {Diego})} << none
            << QStringLiteral("!!Store.Chat.get('5531966660004@c.us')") << QStringLiteral("false");
        // Takes a complete id, unlike the sending commands, which accept a short number.
        QTest::newRow("deleteConversation: read and delete, not adjusted")
            << TAction([](ZUduvuz &e) { e.deleteConversation(Carla); })
            << QStringList{CallT("sendSeen", {Carla}), CallT("deleteConversation", {Carla})} << none
            << QStringLiteral("!!Store.Chat.get('5521977770003@c.us')") << QStringLiteral("false");
        // The chat itself remains and only its messages go. The GetAllChats row relies on this
        // when it expects Ana's chat with empty brackets.
        QTest::newRow("CleanALLChat: the adjusted number")
            << TAction([](ZUduvuz &e) { e.CleanALLChat("11988880001"); })
            << QStringList{CallT("clearChat", {Ana})} << none
            << QStringLiteral("Store.Chat.get('5511988880001@c.us').msgs.length") << QStringLiteral("0");

        // ---- lists and profile ----
        QTest::newRow("GetAllContacts: OnGetAllContactList")
            << TAction([](ZUduvuz &e) { e.GetAllContacts(); }) << QStringList{Call("getAllContacts")}
            << QStringList{QStringLiteral("AllContacts:*") + Ana + QStringLiteral("/Ana Souza/Ana;*") +
                           Diego + QStringLiteral("//Diego*")}
            << QString() << QString();
        // The pattern has no wildcard, so these two groups in this order are the whole list. The
        // rows that create or join a group have to come later.
        QTest::newRow("GetAllGroups: OnGetAllGroupList")
            << TAction([](ZUduvuz &e) { e.GetAllGroups(); }) << QStringList{Call("getAllGroups")}
            << QStringList{QStringLiteral("AllGroups:") + Vip + QLatin1Char(',') + Vendas} << QString()
            << QString();
        // The first look-up must give some id and the one past the end must give nothing. Both are
        // made in the handler while the answer is being delivered.
        QTest::newRow("GetAllChats: OnGetChatList, GetChat reads the kept list")
            << TAction([](ZUduvuz &e) { e.GetAllChats(); }) << QStringList{Call("getAllChats")}
            << QStringList{QStringLiteral("ChatList:*") + Ana +
                           QStringLiteral("[]*|GetChat(0)=*@*|GetChat(*)=null")}
            << QString() << QString();
        // With no calls expected, CheckRow looks after its short pause and fails if any arrived.
        QTest::newRow("GetContact: always nothing, nothing reaches the page")
            << TAction([](ZUduvuz &e) { QVERIFY(!e.GetContact(0)); }) << none << none << QString()
            << QString();
        // The address goes to the page function "teste" unchanged. The answer has to decode as a
        // picture of 96 by 96, the size named in the address.
        QTest::newRow("getProfilePicThumb: OnGetProfilePicThumb with the picture")
            << TAction([](ZUduvuz &e) {
                   e.getProfilePicThumb(
                       "https://media.websim.invalid/pp/5511988880001.png?tag=1600880001&size=96");
               })
            << QStringList{CallT(
                   "teste", {"https://media.websim.invalid/pp/5511988880001.png?tag=1600880001&size=96"})}
            << QStringList{QStringLiteral("ProfilePicThumb:png 96x96")} << QString() << QString();
        // The name stays set, and the GetMe row expects it again, quotes and backslash included.
        QTest::newRow("SetProfileName: quotes and a backslash arrive as typed")
            << TAction([](ZUduvuz &e) { e.SetProfileName("Loja \"Centro\" \\ 2"); })
            << QStringList{CallT("setMyName", {"Loja \"Centro\" \\ 2"})} << none
            << QStringLiteral("Store.Conn.pushname") << QStringLiteral("Loja \"Centro\" \\ 2");
        QTest::newRow("SetStatus") << TAction([](ZUduvuz &e) { e.SetStatus("Fechado para balanço"); })
                                   << QStringList{CallT("setMyStatus", {"Fechado para balanço"})} << none
                                   << QStringLiteral("Store.Conn.status")
                                   << QStringLiteral("Fechado para balanço");
        // Depends on three rows above: the battery level of 64, the profile name and the status
        // text. Run alone, this row would find other values.
        QTest::newRow("GetMe: OnGetMe with the profile just set")
            << TAction([](ZUduvuz &e) { e.GetMe(); }) << QStringList{Call("getMe")}
            << QStringList{QStringLiteral("Me:me=") + Me +
                           QStringLiteral(
                               "|pushname=Loja \"Centro\" \\ 2|battery=64|device=Celular de teste|status=") +
                           Me + QStringLiteral("/Fechado para balanço")}
            << QString() << QString();
        QTest::newRow("GetStatusContact: OnGetStatusMessage")
            << TAction([](ZUduvuz &e) { e.GetStatusContact("11988880001"); })
            << QStringList{CallT("getStatus", {Ana})}
            << QStringList{QStringLiteral("StatusMessage:id=") + Ana + QStringLiteral("|status=Disponível")}
            << QString() << QString();

        // ---- groups (each answer that comes 3 s later included) ----
        QTest::newRow("createGroup: the groups 3 s later")
            << TAction([](ZUduvuz &e) { e.createGroup("Clientes Ouro", "11988880002"); })
            << QStringList{CallT("createGroup", {"Clientes Ouro", Bruno}), Call("getAllGroups")}
            << QStringList{QStringLiteral("AllGroups:") + Vip + QLatin1Char(',') + Vendas +
                           QStringLiteral(",120363~@g.us")}
            << QStringLiteral("Store.GroupMetadata.filter(m => m.subject === 'Clientes Ouro').length")
            << QStringLiteral("1");
        // Bruno is added at the end of the member list. The second call comes only after 3 s, well
        // within the 10 s that CheckRow waits for calls.
        QTest::newRow("GroupAddParticipant: the members 3 s later")
            << TAction([](ZUduvuz &e) { e.GroupAddParticipant(Vip, "11988880002"); })
            << QStringList{CallT("addParticipant", {Vip, Bruno}), CallT("getGroupParticipantIDs", {Vip})}
            << QStringList{QStringLiteral("GroupContacts:%1,%2,%3,%4").arg(Me, Ana, Carla, Bruno)}
            << QString() << QString();
        // Needs Bruno as a member from the row before. Carla is already an admin, so the list
        // grows from two to three.
        QTest::newRow("GroupPromoteParticipant: the admins 3 s later")
            << TAction([](ZUduvuz &e) { e.GroupPromoteParticipant(Vip, "11988880002"); })
            << QStringList{CallT("promoteParticipant", {Vip, Bruno}), CallT("getGroupAdmins", {Vip})}
            << QStringList{QStringLiteral("GroupAdmins:%1,%2,%3").arg(Me, Carla, Bruno)} << QString()
            << QString();
        // Carla loses the role but remains a member, as the next row's list shows.
        QTest::newRow("GroupDemoteParticipant: the admins 3 s later")
            << TAction([](ZUduvuz &e) { e.GroupDemoteParticipant(Vip, "21977770003"); })
            << QStringList{CallT("demoteParticipant", {Vip, Carla}), CallT("getGroupAdmins", {Vip})}
            << QStringList{QStringLiteral("GroupAdmins:%1,%2").arg(Me, Bruno)} << QString() << QString();
        // Bruno was also an admin. After this row he is in neither list, which the
        // listGroupContacts row confirms.
        QTest::newRow("GroupRemoveParticipant: the members 3 s later")
            << TAction([](ZUduvuz &e) { e.GroupRemoveParticipant(Vip, "11988880002"); })
            << QStringList{CallT("removeParticipant", {Vip, Bruno}), CallT("getGroupParticipantIDs", {Vip})}
            << QStringList{QStringLiteral("GroupContacts:%1,%2,%3").arg(Me, Ana, Carla)} << QString()
            << QString();
        // One command makes two requests and gets two separate events. The expected lists are the
        // outcome of the four rows above: three members, and only the own number left as admin.
        QTest::newRow("listGroupContacts: members and admins")
            << TAction([](ZUduvuz &e) { e.listGroupContacts(Vip); })
            << QStringList{CallT("getGroupParticipantIDs", {Vip}), CallT("getGroupAdmins", {Vip})}
            << QStringList{QStringLiteral("GroupContacts:%1,%2,%3").arg(Me, Ana, Carla),
                           QStringLiteral("GroupAdmins:%1").arg(Me)}
            << QString() << QString();
        // Expects the group's first invitation code, so it has to run before the row that
        // withdraws it.
        QTest::newRow("GetGroupInviteLink: OnGetInviteGroup")
            << TAction([](ZUduvuz &e) { e.GetGroupInviteLink(Vip); })
            << QStringList{CallT("getGroupInviteLink", {Vip})}
            << QStringList{QStringLiteral("InviteGroup:https://chat.whatsapp.com/SimVipConvite01")}
            << QString() << QString();
        // The new code cannot be foretold, so the expression only compares it with the old one and
        // has to become false.
        QTest::newRow("GroupRemoveInviteLink: a new code")
            << TAction([](ZUduvuz &e) { e.GroupRemoveInviteLink(Vip); })
            << QStringList{CallT("revokeGroupInviteLink", {Vip})} << none
            << QStringLiteral(
                   "Store.GroupMetadata.get('120363000000000001@g.us').inviteCode === 'SimVipConvite01'")
            << QStringLiteral("false");
        // By now there are four groups: the two from the start, the one made by createGroup, whose
        // id is matched by "~", and the joined one at the end.
        QTest::newRow("GroupJoinViaLink: the groups 3 s later")
            << TAction([](ZUduvuz &e) { e.GroupJoinViaLink("https://chat.whatsapp.com/SimPromoConvite3"); })
            << QStringList{CallT("joinGroupViaLink", {"https://chat.whatsapp.com/SimPromoConvite3"}),
                           Call("getAllGroups")}
            << QStringList{QStringLiteral("AllGroups:%1,%2,120363~@g.us,%3").arg(Vip, Vendas, Promo)}
            << QString() << QString();
        // No event belongs to this command, so the row checks in the page that the own number is
        // no longer among the members.
        QTest::newRow("GroupLeave") << TAction([](ZUduvuz &e) { e.GroupLeave(Vendas); })
                                    << QStringList{CallT("leaveGroup", {Vendas})} << none
                                    << QStringLiteral("!!Store.GroupMetadata.get('120363000000000002@g.us')."
                                                      "participants.get('5511999990000@c.us')")
                                    << QStringLiteral("false");
        // The page side is the same deleteConversation call that is used for chats. Two groups
        // remain, as the row before has left Vendas and this one removes Promo.
        QTest::newRow("GroupDelete: the groups 3 s later")
            << TAction([](ZUduvuz &e) { e.GroupDelete(Promo); })
            << QStringList{CallT("deleteConversation", {Promo}), Call("getAllGroups")}
            << QStringList{QStringLiteral("AllGroups:") + Vip + QStringLiteral(",120363~@g.us")}
            << QStringLiteral("!!Store.Chat.get('120363000000000003@g.us')") << QStringLiteral("false");

        // ---- the page itself ----
        QTest::newRow("ConsoleClear") << TAction([](ZUduvuz &e) { e.ConsoleClear(); })
                                      << QStringList{Call("console.clear")} << none << QString() << QString();
        // The page reloads without its script; the session is over (see logoutEndsTheSession).
        QTest::newRow("Logtout: the login is gone, the engine is told")
            << TAction([](ZUduvuz &e) { e.Logtout(); }) << none
            << QStringList{QStringLiteral("DisconnectedBrute")} << QString() << QString();
    }

    void command()
    {
        QFETCH(TAction, action);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, events);
        QFETCH(QString, pageExpr);
        QFETCH(QString, pageValue);
        // A row that lost the session would make the rows after it fail for the wrong reason; this
        // check names the cause at once.
        QVERIFY(FEngine->Authenticated());
        // Cleared right before the action, so that the calls and events compared below come from
        // this row.
        ClearPage();
        action(*FEngine);
        CheckRow(calls, events, pageExpr, pageValue);
    }

    // After a logout nothing in the page answers any more: the engine must not go on reporting a
    // ready session. It closes the page host like after a logout on the phone, and the next start
    // shows a new code, since the saved login went with the logout.
    void logoutEndsTheSession()
    {
        // The logout was the last row of command, and the engine notices it in its own time, so
        // the status is waited for.
        QTRY_COMPARE_WITH_TIMEOUT(FEngine->Status(), Inject_Destroy, 20000);
        QVERIFY(!FEngine->Auth(false));
        QTRY_VERIFY(!ZUduvuzConsole());
        // A code must appear this time. In twoEnginesShareOneHost the same helper was told not to
        // expect one, because closing the host had kept the login.
        StartAndReachInitialized(true);
    }

    void cleanupTestCase()
    {
        // Either may be missing here: the engine if an earlier slot broke off halfway, the page
        // host if it was already closed.
        if (FEngine && ZUduvuzConsole())
            FEngine->Disconnect();
        // Released here rather than with the test object, so the engine is gone before the run
        // winds down.
        FEngine.reset();
    }
};

int main(int argc, char **argv)
{
    // QTEST_MAIN would set the source path by itself; a main function written by hand has to do
    // it, so that Qt Test can find files relative to this source.
    QTEST_SET_MAIN_SOURCE_PATH
    return RunSimulatedClientTest<TstEngineCommands>(argc, argv, 700, true);
}

#include "tst_engine_commands.moc"
