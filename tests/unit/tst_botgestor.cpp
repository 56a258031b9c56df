// Chat sessions: unread chat lists from a real engine (with a recording page host) turned into
// conversations with a limit, a queue, an administrator, inactivity time-outs and one event stream.

#include "app/uBotGestor.h"
#include "engine/uZUduvuz.ConfigCEF.h"
#include "engine/uZUduvuz.h"
#include "platform/DialogService.h"
#include "platform/WorkerHandBack.h"
#include "protocol/uZUduvuz.Classes.h"
#include "tests/support/ScriptFixture.h"
#include "tests/support/TestConsoleHost.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const int Long = 600000; // never runs out during a test

QJsonObject Sender(const QString &id, const QString &pushname, const QString &formattedName, bool fromMe)
{
    return QJsonObject{
        {"id", id}, {"pushname", pushname}, {"formattedName", formattedName}, {"fromMe", fromMe}};
}

// A message from id; t < 0 leaves the time out.
QJsonObject Message(const QString &id, const QString &body, double t, const QString &pushname = "Cliente",
                    bool fromMe = false)
{
    QJsonObject m{{"id", "false_" + id + "_" + QString::number(t)},
                  {"body", body},
                  {"type", "chat"},
                  {"from", id},
                  {"sender", Sender(id, pushname, "+" + id.section('@', 0, 0), fromMe)}};
    if (t >= 0)
        m.insert("t", t);
    return m;
}

QJsonObject Located(QJsonObject m, double lat, double lng)
{
    m.insert("type", "location");
    m.insert("lat", lat);
    m.insert("lng", lng);
    return m;
}

QJsonObject Chat(const QString &id, const QJsonArray &messages, bool group = false)
{
    return QJsonObject{
        {"id", id}, {"isGroup", group}, {"kind", group ? "group" : "chat"}, {"messages", messages}};
}

// The reply record exactly as the page host decodes it.
std::unique_ptr<TChatList> List(const QJsonArray &chats)
{
    return std::make_unique<TChatList>(
        QString::fromUtf8(QJsonDocument(QJsonObject{{"result", chats}}).toJson(QJsonDocument::Compact)));
}

QString Id(int n)
{
    return QStringLiteral("55119%1@c.us").arg(n, 8, 10, QLatin1Char('0'));
}

QJsonObject ChatFrom(int n, const QString &body, double t, const QString &name = QString())
{
    const QString id = Id(n);
    return Chat(id, {Message(id, body, t, name.isEmpty() ? "C" + QString::number(n) : name)});
}

} // namespace

class TstBotGestor : public QObject
{
    Q_OBJECT

    QTemporaryDir FAppDir;
    std::unique_ptr<ZUduvuz> FEngine;
    TTestConsoleHost *FHost = nullptr;
    std::unique_ptr<TBotManager> FGestor;
    // One entry per OnInteracao: "Nome:state".
    QStringList FEvents;

    void Take(const QJsonArray &chats)
    {
        const std::unique_ptr<TChatList> list = List(chats);
        FGestor->AdministrarChatList(FEngine.get(), list.get());
    }

    QStringList States() const
    {
        QStringList s;
        for (const TBotConversa *c : FGestor->Conversas())
            s << c->Nome() + ':' + SituacaoConversaNome(c->Situacao());
        return s;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(StartEngineWithTestHost(FAppDir));
        SetDecodePauseEnabled(false);
    }

    void init()
    {
        FEvents.clear();
        FEngine = std::make_unique<ZUduvuz>();
        FEngine->FormQrCodeStart(false);
        FHost = static_cast<TTestConsoleHost *>(ZUduvuzConsole());
        QVERIFY(FHost);
        FHost->Calls.clear();
        FGestor = std::make_unique<TBotManager>();
        FGestor->SetSimultaneos(2);
        FGestor->SetTempoInatividade(Long);
        FGestor->OnInteracao = [this](TBotConversa *c) {
            QVERIFY(c);
            FEvents << c->Nome() + ':' + SituacaoConversaNome(c->Situacao());
        };
    }

    void cleanup()
    {
        FGestor.reset();
        WorkerHandBack::ShutDown();
        FEngine.reset();
        if (TZUduvuzConsole *host = ZUduvuzConsole())
            delete host->ConsoleObject();
        FHost = nullptr;
    }

    void defaults()
    {
        TBotManager m;
        QCOMPARE(m.SenhaADM(), QString());
        QCOMPARE(m.Conversas().size(), 0);
        TBotConversa c;
        QCOMPARE(c.Situacao(), saIndefinido);
        QCOMPARE(c.TipoUsuario(), tpCliente);
        QCOMPARE(c.IDMensagem(), 0.0L);
        QVERIFY(!c.TimerAtivo());
        QVERIFY(!c.Listaendereco_aux);
        QVERIFY(!c.Items);
        QVERIFY(!c.DataPedido().isValid());
        QCOMPARE(c.MaiorValor(), qint64(0));
    }

    // A real-shaped unread list: the person's chat becomes a conversation, the group chat is left
    // alone and unread.
    void fromRealShapedFixture()
    {
        QFile f(QStringLiteral(TALVECAST_TEST_DATA "/records/chatlist.json"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const TChatList list(QString::fromUtf8(f.readAll()).trimmed());
        FGestor->AdministrarChatList(FEngine.get(), &list);
        QCOMPARE(FHost->Calls, QStringList{"ReadMessages(5511987654321@c.us)"});
        QCOMPARE(FGestor->Conversas().size(), 1);
        const TBotConversa *c = FGestor->Conversas()[0];
        QCOMPARE(c->ID(), QStringLiteral("5511987654321@c.us"));
        QCOMPARE(c->Telefone(), QStringLiteral("5511987654321"));
        QCOMPARE(c->Nome(), QStringLiteral("Maria"));
        QCOMPARE(c->Resposta(), QStringLiteral("Olá, quero saber o preço"));
        QCOMPARE(c->IDMensagem(), 1702540700.0L);
        QCOMPARE(c->TipoUsuario(), tpCliente);
        QCOMPARE(c->TempoInatividade(), Long);
        QVERIFY(c->TimerAtivo());
        QCOMPARE(FEvents, QStringList{"Maria:saNova"});
    }

    // Groups are skipped unread; every other chat is marked read (and deleted by an auto-delete
    // engine); only a first message from someone else, with a sender, opens a conversation.
    void groupAndOwnChats_data()
    {
        QTest::addColumn<bool>("autoDelete");
        QTest::newRow("marks read") << false;
        QTest::newRow("auto-delete engine") << true;
    }

    void groupAndOwnChats()
    {
        QFETCH(bool, autoDelete);
        FEngine->Config()->SetAutoDelete(autoDelete);
        const QString group = QStringLiteral("120363000000000001@g.us");
        const QString own = Id(1), empty = Id(2), noSender = Id(3), ownFirst = Id(4), client = Id(5);
        QJsonObject bare = Message(noSender, "sem remetente", 10);
        bare.remove("sender");
        Take({Chat(group, {Message(Id(9), "no grupo", 10)}, true),
              Chat(own, {Message(own, "eu mesmo", 11, "Eu", true)}), Chat(empty, {}), Chat(noSender, {bare}),
              Chat(ownFirst, {Message(ownFirst, "minha", 12, "Eu", true), Message(ownFirst, "dele", 13)}),
              Chat(client, {Message(client, "oi", 14, "Ana")})});
        QStringList expected;
        for (const QString &id : {own, empty, noSender, ownFirst, client}) {
            expected << "ReadMessages(" + id + ')';
            if (autoDelete)
                expected << "DeleteMessages(" + id + ')';
        }
        QCOMPARE(FHost->Calls, expected);
        QCOMPARE(States(), QStringList{"Ana:saNova"});
        QCOMPARE(FEvents, QStringList{"Ana:saNova"});
    }

    // Without an engine nothing is marked read; without a list nothing happens.
    void withoutEngineOrList()
    {
        const std::unique_ptr<TChatList> list = List({ChatFrom(1, "oi", 5)});
        FGestor->AdministrarChatList(nullptr, list.get());
        FGestor->AdministrarChatList(FEngine.get(), nullptr);
        QCOMPARE(FHost->Calls, QStringList());
        QCOMPARE(States(), QStringList{"C1:saNova"});
    }

    // The list counts queued conversations too; a queued one has no countdown.
    void limitAndQueue()
    {
        Take({ChatFrom(1, "a", 1), ChatFrom(2, "b", 2), ChatFrom(3, "c", 3)});
        Take({ChatFrom(4, "d", 4)});
        QCOMPARE(States(), (QStringList{"C1:saNova", "C2:saNova", "C3:saEmEspera", "C4:saEmEspera"}));
        QCOMPARE(FEvents, (QStringList{"C1:saNova", "C2:saNova", "C3:saEmEspera", "C4:saEmEspera"}));
        const QList<TBotConversa *> &all = FGestor->Conversas();
        QVERIFY(all[0]->TimerAtivo());
        QVERIFY(all[1]->TimerAtivo());
        QVERIFY(!all[2]->TimerAtivo());
        QVERIFY(!all[3]->TimerAtivo());
        QCOMPARE(FGestor->BuscarConversaEmEspera(), all[2]);

        // A queued person's messages are still taken over and reported, without a countdown.
        Take({ChatFrom(3, "c de novo", 30)});
        QCOMPARE(all[2]->Resposta(), QStringLiteral("c de novo"));
        QCOMPARE(FEvents.last(), QStringLiteral("C3:saEmEspera"));
        QVERIFY(!all[2]->TimerAtivo());

        // Serving the queue takes the first queued one in list order.
        QCOMPARE(FGestor->AtenderProximoEmEspera(), all[2]);
        QCOMPARE(all[2]->Situacao(), saNova);
        QVERIFY(all[2]->TimerAtivo());
        QCOMPARE(FEvents.last(), QStringLiteral("C3:saNova"));
    }

    void administrator_data()
    {
        QTest::addColumn<QString>("senha");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("adm");
        QTest::newRow("pass code") << "Segredo#1"
                                   << "Segredo#1" << true;
        QTest::newRow("other case") << "Segredo#1"
                                    << "segredo#1" << false;
        QTest::newRow("extra space") << "Segredo#1"
                                     << "Segredo#1 " << false;
        QTest::newRow("empty code, empty text") << ""
                                                << "" << false;
        QTest::newRow("empty code, some text") << ""
                                               << "Segredo#1" << false;
    }

    // An administrator is served even when the limit is reached.
    void administrator()
    {
        QFETCH(QString, senha);
        QFETCH(QString, body);
        QFETCH(bool, adm);
        FGestor->SetSenhaADM(senha);
        FGestor->SetSimultaneos(1);
        Take({ChatFrom(1, "cliente", 1), ChatFrom(2, body, 2, "Adm")});
        const TBotConversa *c = FGestor->BuscarConversa(Id(2));
        QVERIFY(c);
        QCOMPARE(c->TipoUsuario(), adm ? tpAdm : tpCliente);
        QCOMPARE(c->Situacao(), adm ? saNova : saEmEspera);
        QCOMPARE(FGestor->Conversas()[0]->TipoUsuario(), tpCliente);
    }

    // The same unread message reported again is taken over once; a new one is taken over again.
    void repeatedMessage()
    {
        Take({ChatFrom(1, "primeira", 100)});
        Take({ChatFrom(1, "primeira", 100)});
        QCOMPARE(FEvents, QStringList{"C1:saNova"});
        Take({ChatFrom(1, "segunda", 101)});
        QCOMPARE(FEvents, (QStringList{"C1:saNova", "C1:saNova"}));
        QCOMPARE(FGestor->Conversas().size(), 1);
        QCOMPARE(FGestor->Conversas()[0]->Resposta(), QStringLiteral("segunda"));
        QCOMPARE(FGestor->Conversas()[0]->IDMensagem(), 101.0L);
        QCOMPARE(FHost->Calls.size(), 3); // marked read every time
    }

    void locationRule_data()
    {
        QTest::addColumn<QList<QPointF>>("locations"); // (lat, lng) of successive messages
        QTest::addColumn<QPointF>("expected");
        QTest::newRow("location") << QList<QPointF>{{-23.5, -46.6}} << QPointF(-23.5, -46.6);
        QTest::newRow("plain message keeps it")
            << QList<QPointF>{{-23.5, -46.6}, {0, 0}} << QPointF(-23.5, -46.6);
        QTest::newRow("latitude 0 keeps it")
            << QList<QPointF>{{-23.5, -46.6}, {0, -47.1}} << QPointF(-23.5, -46.6);
        QTest::newRow("longitude 0 keeps it")
            << QList<QPointF>{{-23.5, -46.6}, {-22.9, 0}} << QPointF(-23.5, -46.6);
        QTest::newRow("a new location replaces it")
            << QList<QPointF>{{-23.5, -46.6}, {0, 0}, {-22.9, -43.2}} << QPointF(-22.9, -43.2);
        QTest::newRow("never a location") << QList<QPointF>{{0, 0}, {0, 5}} << QPointF(0, 0);
    }

    void locationRule()
    {
        QFETCH(QList<QPointF>, locations);
        QFETCH(QPointF, expected);
        const QString id = Id(1);
        double t = 1;
        for (const QPointF &p : locations)
            Take({Chat(id, {Located(Message(id, "local", t++), p.x(), p.y())})});
        QCOMPARE(FGestor->Conversas().size(), 1);
        QCOMPARE(FGestor->Conversas()[0]->Lat(), expected.x());
        QCOMPARE(FGestor->Conversas()[0]->Lng(), expected.y());
        QCOMPARE(FEvents.size(), locations.size());
    }

    void newConversationFields_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("pushname");
        QTest::addColumn<QString>("formattedName");
        QTest::addColumn<QString>("telefone");
        QTest::addColumn<QString>("nome");
        QTest::newRow("person") << "5511988887777@c.us"
                                << "Ana"
                                << "+55 11 98888-7777"
                                << "5511988887777"
                                << "Ana";
        QTest::newRow("no pushname") << "5511988887777@c.us"
                                     << ""
                                     << "+55 11 98888-7777"
                                     << "5511988887777"
                                     << "+55 11 98888-7777";
        QTest::newRow("no @") << "5511988887777"
                              << "Ana"
                              << ""
                              << ""
                              << "Ana";
        QTest::newRow("first @") << "a@b@c"
                                 << "Ana"
                                 << ""
                                 << "a"
                                 << "Ana";
        QTest::newRow("@ first") << "@c.us"
                                 << ""
                                 << ""
                                 << ""
                                 << "";
    }

    void newConversationFields()
    {
        QFETCH(QString, id);
        QFETCH(QString, pushname);
        QFETCH(QString, formattedName);
        QFETCH(QString, telefone);
        QFETCH(QString, nome);
        QJsonObject m = Message(id, "oi", 7);
        m.insert("sender", Sender(id, pushname, formattedName, false));
        Take({Chat(id, {m})});
        QCOMPARE(FGestor->Conversas().size(), 1);
        const TBotConversa *c = FGestor->Conversas()[0];
        QCOMPARE(c->ID(), id);
        QCOMPARE(c->Telefone(), telefone);
        QCOMPARE(c->Nome(), nome);
        QCOMPARE(c->Resposta(), QStringLiteral("oi"));
        // The key matches exactly, letter case included.
        QCOMPARE(FGestor->BuscarConversa(id), c);
        QCOMPARE(FGestor->BuscarConversa(id.toUpper()), id.toUpper() == id ? c : nullptr);
        QCOMPARE(FGestor->BuscarConversa(id + ' '), nullptr);
    }

    // One of two in service times out: it is reported and released, and the first queued person is
    // served with a fresh countdown and reported, in that order.
    void timeOutServesQueue()
    {
        FGestor->SetTempoInatividade(40);
        Take({ChatFrom(1, "a", 1)});
        FGestor->SetTempoInatividade(Long);
        Take({ChatFrom(2, "b", 2), ChatFrom(3, "c", 3), ChatFrom(4, "d", 4)});
        QPointer<TBotConversa> first = FGestor->Conversas()[0];
        QCOMPARE(FEvents, (QStringList{"C1:saNova", "C2:saNova", "C3:saEmEspera", "C4:saEmEspera"}));

        QTRY_COMPARE_WITH_TIMEOUT(FEvents.size(), 6, 10000);
        QCOMPARE(FEvents.mid(4), (QStringList{"C1:saInativa", "C3:saNova"}));
        QCOMPARE(States(), (QStringList{"C2:saNova", "C3:saNova", "C4:saEmEspera"}));
        QVERIFY(FGestor->Conversas()[1]->TimerAtivo());
        QTRY_VERIFY(first.isNull());
        // The person who timed out writes again: a new conversation, queued behind C4.
        Take({ChatFrom(1, "voltei", 50)});
        QCOMPARE(States(), (QStringList{"C2:saNova", "C3:saNova", "C4:saEmEspera", "C1:saEmEspera"}));
    }

    // Ending from inside the tick: everything is reported before the tick returns, the conversation
    // stays readable during its own report and is released only afterwards (the sanitizer build
    // catches any use after release).
    void releasedAfterItsOwnTick()
    {
        FGestor->SetSimultaneos(1);
        FGestor->SetTempoInatividade(20);
        Take({ChatFrom(1, "a", 1), ChatFrom(2, "b", 2)});
        QPointer<TBotConversa> first = FGestor->Conversas()[0];
        QPointer<TBotConversa> second = FGestor->Conversas()[1];
        QStringList seen;
        FGestor->OnInteracao = [&](TBotConversa *c) {
            // Reported while still listed: it is removed only after its report.
            seen << c->Nome() + ':' + SituacaoConversaNome(c->Situacao()) + ':' + c->Resposta() + ':' +
                        (FGestor->Conversas().contains(c) ? "listed" : "gone");
            // The queue is served inside the tick, when the ended one is unlisted but not yet released.
            if (c == second && c->Situacao() == saNova)
                seen << QStringLiteral("first unlisted:%1, released:%2")
                            .arg(!FGestor->Conversas().contains(first.data()))
                            .arg(first.isNull());
        };
        QTRY_VERIFY_WITH_TIMEOUT(seen.size() >= 3, 10000);
        QCOMPARE(seen.mid(0, 3), (QStringList{"C1:saInativa:a:listed", "C2:saNova:b:listed",
                                              "first unlisted:1, released:0"}));
        QTRY_VERIFY(first.isNull());
        // The served one times out in turn, with nobody waiting.
        QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 4, 10000);
        QCOMPARE(seen.last(), QStringLiteral("C2:saInativa:b:listed"));
        QTRY_VERIFY(second.isNull());
        QCOMPARE(FGestor->Conversas().size(), 0);
    }

    // An application that ends a conversation from inside a report: once reported, once removed,
    // one place freed.
    void endedFromInsideAReport()
    {
        FGestor->SetSimultaneos(1);
        FGestor->SetTempoInatividade(20);
        Take({ChatFrom(1, "a", 1)});
        FGestor->SetTempoInatividade(Long);
        Take({ChatFrom(2, "b", 2), ChatFrom(3, "c", 3)});
        QPointer<TBotConversa> first = FGestor->Conversas()[0];
        FEvents.clear();
        const TNotifyConversa log = FGestor->OnInteracao;
        FGestor->OnInteracao = [&](TBotConversa *c) {
            log(c);
            if (c->Situacao() == saInativa) {
                c->SetSituacao(saFinalizada);
                // Still there for the handler that ended it.
                FEvents << "after:" + c->Nome() + ':' + SituacaoConversaNome(c->Situacao());
            }
        };
        QTRY_COMPARE_WITH_TIMEOUT(FEvents.size(), 4, 10000);
        QCOMPARE(FEvents,
                 (QStringList{"C1:saInativa", "C1:saFinalizada", "C2:saNova", "after:C1:saFinalizada"}));
        QCOMPARE(States(), (QStringList{"C2:saNova", "C3:saEmEspera"}));
        QTRY_VERIFY(first.isNull());

        // Finishing a served one right at its first report ends it the same way.
        FGestor->OnInteracao = [&](TBotConversa *c) {
            log(c);
            if (c->Situacao() == saNova) {
                c->SetSituacao(saFinalizada);
                FEvents << "after:" + c->Nome();
            }
        };
        QPointer<TBotConversa> second = FGestor->Conversas()[0];
        Take({ChatFrom(2, "tchau", 20)});
        QCOMPARE(FEvents.mid(4), (QStringList{"C2:saNova", "C2:saFinalizada", "C3:saNova", "C3:saFinalizada",
                                              "after:C3", "after:C2"}));
        QCOMPARE(FGestor->Conversas().size(), 0);
        QTRY_VERIFY(second.isNull());
    }

    // A message without a time is never "taken over" (it matches the new conversation's 0), but the
    // conversation it opened still counts down and gives its place up.
    void messageWithoutTime()
    {
        FGestor->SetSimultaneos(1);
        FGestor->SetTempoInatividade(20);
        Take({ChatFrom(1, "sem hora", -1)});
        FGestor->SetTempoInatividade(Long);
        Take({ChatFrom(2, "b", 2)});
        QCOMPARE(States(), (QStringList{"C1:saNova", "C2:saEmEspera"}));
        QCOMPARE(FGestor->Conversas()[0]->Resposta(), QString());
        QCOMPARE(FEvents, QStringList{"C2:saEmEspera"});
        QTRY_COMPARE_WITH_TIMEOUT(FEvents.size(), 3, 10000);
        QCOMPARE(FEvents.mid(1), (QStringList{"C1:saInativa", "C2:saNova"}));
        QCOMPARE(States(), QStringList{"C2:saNova"});
    }

    void stateSetter()
    {
        TBotConversa c;
        c.SetTempoInatividade(Long);
        QStringList changes;
        c.OnSituacaoAlterada = [&](TBotConversa *x) { changes << SituacaoConversaNome(x->Situacao()); };
        c.SetSituacao(saNova);
        c.SetSituacao(saNova);
        QCOMPARE(changes, QStringList{"saNova"});
        QVERIFY(!c.TimerAtivo()); // only saEmAtendimento starts it by itself
        c.ReiniciarTimer();
        QVERIFY(c.TimerAtivo());
        c.SetSituacao(saEmAtendimento);
        QVERIFY(c.TimerAtivo());
        c.SetSituacao(saEmEspera);
        QVERIFY(!c.TimerAtivo());
        c.ReiniciarTimer();
        QVERIFY(!c.TimerAtivo());
        for (TSituacaoConversa s : {saInativa, saFinalizada, saIndefinido}) {
            c.SetSituacao(s);
            c.ReiniciarTimer();
            QVERIFY(!c.TimerAtivo());
        }
        QCOMPARE(changes, (QStringList{"saNova", "saEmAtendimento", "saEmEspera", "saInativa", "saFinalizada",
                                       "saIndefinido"}));
    }

    // A conversation that the application took up (saEmAtendimento) also ends by inactivity.
    void inServiceTimesOut()
    {
        FGestor->SetTempoInatividade(20);
        Take({ChatFrom(1, "a", 1)});
        FGestor->Conversas()[0]->SetSituacao(saEmAtendimento);
        QTRY_COMPARE_WITH_TIMEOUT(FEvents, (QStringList{"C1:saNova", "C1:saInativa"}), 10000);
        QCOMPARE(FGestor->Conversas().size(), 0);
    }

    // A session never ends before its inactivity time, counted from the last message taken over
    // (a coarse timer may fire 5 % early). Eight sessions run at once; one of them gets a second
    // message half-way, which starts its time again.
    void neverEndsEarly_data()
    {
        QTest::addColumn<int>("ms");
        QTest::newRow("20 ms") << 20;
        QTest::newRow("150 ms") << 150;
        QTest::newRow("400 ms") << 400;
    }
    void neverEndsEarly()
    {
        QFETCH(int, ms);
        FGestor->SetSimultaneos(10);
        FGestor->SetTempoInatividade(ms);
        QElapsedTimer clock;
        QHash<QString, qint64> ended;
        FGestor->OnInteracao = [&](TBotConversa *c) {
            if (c->Situacao() == saInativa)
                ended.insert(c->Nome(), clock.elapsed());
        };
        QJsonArray chats;
        for (int n = 1; n <= 8; ++n)
            chats << ChatFrom(n, "oi", n);
        clock.start();
        Take(chats);
        qint64 again = -1;
        QTimer::singleShot(ms / 2, this, [&] {
            again = clock.elapsed();
            Take({ChatFrom(2, "de novo", 20)});
        });
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 8, 20000);
        QVERIFY(again >= 0);
        for (int n = 1; n <= 8; ++n) {
            const QString name = "C" + QString::number(n);
            if (n != 2)
                QVERIFY2(ended.value(name) >= ms,
                         qPrintable(name + ": " + QString::number(ended.value(name))));
        }
        QVERIFY2(
            ended.value("C2") >= again + ms,
            qPrintable(
                QStringLiteral("C2: %1 after the second message at %2").arg(ended.value("C2")).arg(again)));
    }

    // Without a handler nothing is reported, but the time-out and the queue work the same.
    void withoutHandler()
    {
        FGestor->OnInteracao = nullptr;
        FGestor->SetSimultaneos(1);
        FGestor->SetTempoInatividade(20);
        Take({ChatFrom(1, "a", 1)});
        FGestor->SetTempoInatividade(Long);
        Take({ChatFrom(2, "b", 2)});
        QTRY_COMPARE_WITH_TIMEOUT(States(), QStringList{"C2:saNova"}, 10000);
    }

    // The application may raise the manager's report through the conversation.
    void respostaRecebidaReports()
    {
        Take({ChatFrom(1, "a", 1)});
        TBotConversa *c = FGestor->Conversas()[0];
        QVERIFY(c->OnRespostaRecebida);
        c->OnRespostaRecebida(c);
        QCOMPARE(FEvents, (QStringList{"C1:saNova", "C1:saNova"}));
    }

    // Releasing the manager releases every conversation, also one ended and not yet released,
    // without a report.
    void managerReleasesAll()
    {
        Take({ChatFrom(1, "a", 1), ChatFrom(2, "b", 2), ChatFrom(3, "c", 3)});
        QList<QPointer<TBotConversa>> all;
        for (TBotConversa *c : FGestor->Conversas())
            all << c;
        all[0]->SetSituacao(saFinalizada); // removed; released once the event loop runs
        QCOMPARE(FEvents.mid(3), (QStringList{"C1:saFinalizada", "C3:saNova"}));
        QVERIFY(!all[0].isNull());
        FEvents.clear();
        FGestor.reset();
        for (const QPointer<TBotConversa> &p : all)
            QVERIFY(p.isNull());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(FEvents, QStringList());
    }

    // An application that deletes a conversation itself leaves no dangling entry.
    void deletedByTheApplication()
    {
        Take({ChatFrom(1, "a", 1), ChatFrom(2, "b", 2)});
        delete FGestor->Conversas()[0];
        QCOMPARE(States(), QStringList{"C2:saNova"});
    }

    void logLines_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("name");
        QTest::newRow("saIndefinido") << int(saIndefinido) << "saIndefinido";
        QTest::newRow("saNova") << int(saNova) << "saNova";
        QTest::newRow("saEmAtendimento") << int(saEmAtendimento) << "saEmAtendimento";
        QTest::newRow("saEmEspera") << int(saEmEspera) << "saEmEspera";
        QTest::newRow("saInativa") << int(saInativa) << "saInativa";
        QTest::newRow("saFinalizada") << int(saFinalizada) << "saFinalizada";
    }

    void logLines()
    {
        QFETCH(int, state);
        QFETCH(QString, name);
        TBotConversa c;
        c.SetNome(QStringLiteral("Maria Souza"));
        c.SetTelefone(QStringLiteral("5511987654321"));
        c.SetSituacao(TSituacaoConversa(state));
        const QDateTime agora(QDate(2026, 3, 5), QTime(7, 8, 9));
        QCOMPARE(LinhasGestorInteracao(c, agora),
                 "05/03/2026 07:08:09 - Maria Souza(5511987654321) \r" + name + "\n---------------");
    }
};

QTEST_GUILESS_MAIN(TstBotGestor)
#include "tst_botgestor.moc"
