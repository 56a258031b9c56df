// The messaging service failing under the engine, in real Chromium (Qt WebEngine, offscreen)
// against the simulated web client with its failure switches: a refused send, a check that never
// answers or answers late, a check answered with the service's own id, a number without an
// account, and the session lost in the middle of a run. Each case shows exactly which engine
// events follow (and which do not), and what the page did.

#include "engine/uZUduvuz.ConfigCEF.h"
#include "engine/uZUduvuz.h"
#include "host/uZUduvuz.Console.h"
#include "host/uZUduvuz.Desktop.h"
#include "platform/DialogService.h"
#include "platform/TApplication.h"
#include "protocol/uZUduvuz.Classes.h"
#include "tests/support/ConsolePageEval.h"
#include "tests/support/SimulatedClientTest.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using TAction = std::function<void(ZUduvuz &)>;
Q_DECLARE_METATYPE(TAction)

namespace {

const QString Ana = QStringLiteral("5511988880001@c.us");
const QString Carla = QStringLiteral("5521977770003@c.us");

QVariant Eval(const QString &PCode, int PTimeoutMs = 10000)
{
    return EvalInConsolePage(PCode, PTimeoutMs);
}

QString Checked(const QString &PId, bool PValid)
{
    return QStringLiteral("NewGetNumber:id=%1|valid=%2").arg(PId).arg(PValid);
}

// Everything the engine's console log holds so far.
QString ConsoleLog()
{
    QString all;
    const QDir dir(GlobalCEFApp->LogConsole());
    for (const QString &name : dir.entryList({QStringLiteral("ConsoleMessage*.log")}, QDir::Files)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            all += QString::fromLatin1(f.readAll());
    }
    return all;
}

} // namespace

class TstEnginePageFailures : public QObject
{
    Q_OBJECT

    std::unique_ptr<ZUduvuz> FEngine;
    QStringList FEvents;
    QTemporaryDir FFiles;

    void Start(bool PExpectQr)
    {
        FEngine->FormQrCodeStart(true);
        QVERIFY(FrmConsole);
        if (PExpectQr) {
            QTRY_COMPARE_WITH_TIMEOUT(Eval(QStringLiteral("SimHooks.phase()")).toString(), QString("qr"),
                                      20000);
            Eval(QStringLiteral("SimHooks.pair()"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(FEngine->Authenticated(), 30000);
    }

    void SetFailures(const QString &PSwitches)
    {
        QVERIFY2(Eval(QStringLiteral("SimHooks.failures(%1) !== undefined; SimHooks.clearLogs(); true")
                          .arg(PSwitches))
                     .toBool(),
                 qPrintable(PSwitches));
        FEvents.clear();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(GlobalCEFApp && GlobalCEFApp->IniFIle());
        QVERIFY(FFiles.isValid());
        Dialogs::SetNonInteractive(true);
        FEngine = std::make_unique<ZUduvuz>();
        FEngine->Config()->SetAutoDelay(0);
        FEngine->OnNewGetNumber = [this](const TReturnCheckNumber *r) {
            FEvents << (r ? Checked(r->id(), r->valid()) : QStringLiteral("NewGetNumber:null"));
        };
        FEngine->OnGetCheckIsValidNumber = [this](QObject *, const QString &n, bool v) {
            FEvents << QStringLiteral("CheckIsValidNumber:%1:%2").arg(n).arg(v);
        };
        FEngine->OnErroAndWarning = [this](QObject *, const QString &e, const QString &i) {
            FEvents << QStringLiteral("Error:") + e + QLatin1Char('#') + i;
        };
        FEngine->OnDisconnectedBrute = [this](QObject *) { FEvents << QStringLiteral("DisconnectedBrute"); };
        Start(true);
    }

    // One row per switch. The events are compared whole, in order, once the last one expected
    // arrived; the rows whose failure is silence end with a check that the page answers after the
    // one that stays unanswered.
    void failure_data()
    {
        QTest::addColumn<QString>("switches");
        QTest::addColumn<TAction>("action");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("pageExpr");
        QTest::addColumn<QString>("pageValue");
        QTest::addColumn<QString>("logged"); // a line the console log must hold afterwards

        QTest::newRow("check answered with the service's id: OnNewGetNumber carries it")
            << QStringLiteral("{rewriteCheck: {'551188880001': '5511988880001'}}")
            << TAction([](ZUduvuz &e) { e.NewCheckIsValidNumber(QStringLiteral("551188880001@c.us")); })
            << QStringList{Checked(Ana, true)}
            << QStringLiteral("SimHooks.calls().map(c => c.fn + ':' + c.args[0]).join()")
            << QStringLiteral("checkNumberStatus:551188880001@c.us") << QString();
        QTest::newRow("the same through CheckIsValidNumber")
            << QStringLiteral("{rewriteCheck: {'551188880001': '5511988880001'}}")
            << TAction([](ZUduvuz &e) { e.CheckIsValidNumber(QStringLiteral("551188880001@c.us")); })
            << QStringList{QStringLiteral("CheckIsValidNumber:%1:1").arg(Ana)} << QString() << QString()
            << QString();
        QTest::newRow("number without an account: not valid, the number asked")
            << QStringLiteral("{noAccount: ['5521977770003']}")
            << TAction([](ZUduvuz &e) { e.NewCheckIsValidNumber(QStringLiteral("21977770003")); })
            << QStringList{Checked(Carla, false)} << QString() << QString() << QString();
        QTest::newRow("check never answered: no event, later checks still answer")
            << QStringLiteral("{checkSilent: ['5511988880001']}") << TAction([](ZUduvuz &e) {
                   e.NewCheckIsValidNumber(QStringLiteral("11988880001"));
                   e.NewCheckIsValidNumber(QStringLiteral("21977770003"));
               })
            << QStringList{Checked(Carla, true)}
            << QStringLiteral("SimHooks.calls().map(c => c.args[0]).join()") << Ana + QLatin1Char(',') + Carla
            << QString();
        QTest::newRow("check answered late: its event after a later check's")
            << QStringLiteral("{slowCheck: {'5511988880001': 800}}") << TAction([](ZUduvuz &e) {
                   e.NewCheckIsValidNumber(QStringLiteral("11988880001"));
                   e.NewCheckIsValidNumber(QStringLiteral("21977770003"));
               })
            << QStringList{Checked(Carla, true), Checked(Ana, true)} << QString() << QString() << QString();
        // A send has no answer in the page contract: the refusal raises no event and reaches only
        // the console log, as the page script's note.
        QTest::newRow("send rejected: no event, nothing sent, the note in the log")
            << QStringLiteral("{rejectSend: ['5511988880001']}") << TAction([](ZUduvuz &e) {
                   e.Send(QStringLiteral("11988880001"), QStringLiteral("Oferta\r\nsó hoje"));
                   e.NewCheckIsValidNumber(QStringLiteral("21977770003"));
               })
            << QStringList{Checked(Carla, true)}
            << QStringLiteral(
                   "SimHooks.refused().map(r => r.args.chatId + '|' + r.args.body).join() + ' / ' + "
                   "SimHooks.sent().filter(s => s.op === 'sendMessage').length")
            << Ana + QStringLiteral("|Oferta\nsó hoje / 0")
            << QStringLiteral("js.abr: sendMessageToID: the service refused the message to ") + Ana;
        QTest::newRow("file rejected: no event, name and type as handed over")
            << QStringLiteral("{rejectSend: true}") << TAction([this](ZUduvuz &e) {
                   const QString photo = FFiles.filePath(QStringLiteral("oferta.png"));
                   QImage img(8, 8, QImage::Format_RGB32);
                   img.fill(Qt::blue);
                   QVERIFY(img.save(photo, "PNG"));
                   e.SendFile(QStringLiteral("11988880001"), photo, QStringLiteral("Legenda"));
                   e.NewCheckIsValidNumber(QStringLiteral("21977770003"));
               })
            << QStringList{Checked(Carla, true)}
            << QStringLiteral("SimHooks.refused().map(r => [r.args.chatId, r.args.filename, r.args.mimetype, "
                              "r.args.caption].join('|')).join() + ' / ' + SimHooks.sent().length")
            << Ana + QStringLiteral("|oferta.png|image/png|Legenda / 0")
            << QStringLiteral("js.abr: sendImage: the service refused the message to ") + Ana;
    }

    void failure()
    {
        QFETCH(QString, switches);
        QFETCH(TAction, action);
        QFETCH(QStringList, events);
        QFETCH(QString, pageExpr);
        QFETCH(QString, pageValue);
        QFETCH(QString, logged);
        QVERIFY(FEngine->Authenticated());
        SetFailures(switches);
        action(*FEngine);
        QTRY_VERIFY_WITH_TIMEOUT(FEvents.contains(events.last()), 10000);
        QCOMPARE(FEvents, events);
        if (!pageExpr.isEmpty())
            QTRY_COMPARE(Eval(pageExpr).toString(), pageValue);
        if (!logged.isEmpty())
            QTRY_VERIFY2(ConsoleLog().contains(logged), qPrintable(logged));
    }

    // What the page's chat holds after a send, asked through the engine: the message with its
    // acknowledgement once the service took it, nothing when the service refused it. Either way
    // the page host ran the send's command: only the chat tells the two apart.
    void chatAfterSend_data()
    {
        QTest::addColumn<QString>("switches");
        QTest::addColumn<bool>("listed");
        QTest::newRow("sent: listed with its acknowledgement") << QStringLiteral("{}") << true;
        QTest::newRow("refused: not listed") << QStringLiteral("{rejectSend: ['5521977770003']}") << false;
    }

    void chatAfterSend()
    {
        QFETCH(QString, switches);
        QFETCH(bool, listed);
        QVERIFY(FEngine->Authenticated());
        SetFailures(switches);
        const QString text = QStringLiteral("Conferir: %1").arg(QLatin1String(QTest::currentDataTag()));
        QStringList found; // "fromMe|acknowledged" of the message in each answer
        int answers = 0;
        FEngine->OnGetChatMessages = [&](const TChatList *chats) {
            ++answers;
            for (const auto &chat : chats->result())
                for (const auto &m : chat->messages())
                    if (m->body() == text)
                        found << QStringLiteral("%1|%2").arg(m->fromMe()).arg(m->ack() >= 1);
        };
        const auto clear = qScopeGuard([this] { FEngine->OnGetChatMessages = nullptr; });
        FEngine->TakeHandedSendTokens();
        FEngine->Send(QStringLiteral("21977770003"), text);
        const quint64 token = FEngine->AcceptedSends();
        QList<quint64> handed;
        QTRY_VERIFY((handed += FEngine->TakeHandedSendTokens()).contains(token));
        QVERIFY(FEngine->TakeDroppedSendTokens().isEmpty());
        // The page settles it: acknowledged by the service, or refused.
        QTRY_VERIFY_WITH_TIMEOUT(
            Eval(listed ? QStringLiteral(
                              "Store.Chat.get('%1').msgs.models.some(m => m.body === '%2' && m.ack >= 1)")
                              .arg(Carla, text)
                        : QStringLiteral("SimHooks.refused().length === 1"))
                .toBool(),
            10000);
        FEngine->GetChatMessages(QStringLiteral("21977770003"));
        QTRY_COMPARE_WITH_TIMEOUT(answers, 1, 10000);
        QCOMPARE(found, listed ? QStringList{QStringLiteral("1|1")} : QStringList{});
        QVERIFY(!FEvents.join(' ').contains(QLatin1String("Error:")));
    }

    // The session ends after the second of three checks: both answer, then the engine learns of
    // the lost login and closes the page host; the third is never answered. A logout on the phone
    // takes a new code to start again, a lost connection does not.
    void sessionLostMidRun_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("qrAfter");
        QTest::newRow("connection drops") << QStringLiteral("drop") << false;
        QTest::newRow("phone logs out") << QStringLiteral("logout") << true;
    }

    void sessionLostMidRun()
    {
        QFETCH(QString, how);
        QFETCH(bool, qrAfter);
        QVERIFY(FEngine->Authenticated());
        SetFailures(QStringLiteral("{loseSessionAfter: 2, loseSessionBy: '%1'}").arg(how));
        FEngine->NewCheckIsValidNumber(QStringLiteral("11988880001"));
        FEngine->NewCheckIsValidNumber(QStringLiteral("21977770003"));
        FEngine->NewCheckIsValidNumber(QStringLiteral("31966660004"));
        QTRY_VERIFY_WITH_TIMEOUT(FEvents.contains(QStringLiteral("DisconnectedBrute")), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!ZUduvuzConsole(), 20000);
        QCOMPARE(FEngine->Status(), Inject_Destroy);
        QVERIFY(!FEngine->Auth(false));
        QCOMPARE(FEvents, (QStringList{Checked(Ana, true), Checked(Carla, true),
                                       QStringLiteral("DisconnectedBrute")}));

        Start(qrAfter);
        QCOMPARE(FEngine->Status(), Inject_Initialized);
    }

    void cleanupTestCase()
    {
        if (FEngine && ZUduvuzConsole())
            FEngine->Disconnect();
        FEngine.reset();
    }
};

int main(int argc, char **argv)
{
    QTEST_SET_MAIN_SOURCE_PATH
    return RunSimulatedClientTest<TstEnginePageFailures>(argc, argv, 700, true);
}

#include "tst_engine_pagefailures.moc"
