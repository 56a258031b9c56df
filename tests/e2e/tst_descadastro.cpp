// Opt-out during a run, against the real MariaDB of the test run and the simulated web client in
// real Chromium: two people answer an opt-out word while their campaign is being sent, one who
// already got the campaign (and has a second message row still to come) and one further down the
// list. Neither is sent anything more, each gets the confirmation exactly once, as typed, the
// campaign closes, and the log says who opted out.

#include "app/uBotDAO.h"
#include "app/uRegistroDescadastro.h"
#include "app/uServicoPrincipal.h"
#include "engine/uZUduvuz.Config.h"
#include "engine/uZUduvuz.h"
#include "host/uZUduvuz.Console.h"
#include "host/uZUduvuz.Desktop.h"
#include "platform/DialogService.h"
#include "platform/TApplication.h"
#include "tests/db/DbFixture.h"
#include "tests/support/ConsolePageEval.h"
#include "tests/support/PainelTexto.h"
#include "tests/support/SimulatedClientRun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

constexpr int Campanha = 850;
constexpr int Contatos = 10;

QVariant Eval(const QString &code)
{
    return EvalInConsolePage(code, 10000);
}

// The contact's phone and the chat a dispatch writes to (the extra 9 dropped).
QString Telefone(int i)
{
    return QStringLiteral("11 9555%1-%2").arg(i % 10).arg(2000 + i);
}
QString ChatDoDisparo(int i)
{
    return QStringLiteral("5511555%1%2@c.us").arg(i % 10).arg(2000 + i);
}
// The service's own id of the same number, which keeps the 9.
QString IdDoServico(int i)
{
    return QStringLiteral("55119555%1%2@c.us").arg(i % 10).arg(2000 + i);
}

// The texts the simulated phone sent, per chat id, since the last clearLogs.
QHash<QString, QStringList> Enviados()
{
    QHash<QString, QStringList> out;
    const QString text = Eval(QStringLiteral("JSON.stringify(SimHooks.sent())")).toString();
    for (const QJsonValue &v : QJsonDocument::fromJson(text.toUtf8()).array()) {
        const QJsonObject o = v.toObject();
        if (o.value(QStringLiteral("op")).toString() != QLatin1String("sendMessage"))
            continue;
        const QJsonObject args = o.value(QStringLiteral("args")).toObject();
        out[args.value(QStringLiteral("chatId")).toString()] << args.value(QStringLiteral("body")).toString();
    }
    return out;
}

// A message the person types on their phone; the text goes into the page as JSON.
void Recebe(const QString &de, const QString &texto)
{
    const QByteArray json =
        QJsonDocument(QJsonObject{{"from", de}, {"text", texto}}).toJson(QJsonDocument::Compact);
    Eval(QStringLiteral("SimHooks.receive(%1); true").arg(QString::fromUtf8(json)));
}

} // namespace

class TstDescadastro : public QObject
{
    Q_OBJECT

public:
    explicit TstDescadastro(const QTemporaryDir &appDir) : FAppDir(appDir) {}

private:
    const QTemporaryDir &FAppDir;
    TTestServer FServer = TTestServer::FromEnvironment();
    TTestDatabase FDb{FServer};
    TPainelTexto FPainel;
    std::unique_ptr<TBotDAO> FDao;
    std::unique_ptr<TServicoPrincipal> FServico;

    QString Scalar(const QString &sql) { return FDb.Scalar(sql).toString(); }

private slots:
    void initTestCase()
    {
        Dialogs::SetNonInteractive(true);
        TALVECAST_REQUIRE_DB(FServer);
        FDb.Create(QStringLiteral("tst_descadastro_e2e"), true, true);
        // One second between contacts: the page's monitor reports an answer within three.
        FDb.Exec(QStringLiteral("update cliente set disparos_tempo = 1, disparos_quebra = 0, "
                                "disparos_tempo_quebra = 0 where codigo = 1"));
        FDb.Exec(
            QStringLiteral("insert into whatsap_disparo (codigo, campanha, imagem, titulo, texto, status, "
                           "empresa, lista) values (%1, %2, '', 'Oferta', 'Texto A', 'A', 1, 'L'), "
                           "(%3, %2, '', 'Oferta 2', 'Texto B', 'A', 1, 'L')")
                .arg(Campanha * 10)
                .arg(Campanha)
                .arg(Campanha * 10 + 1));
        for (int i = 0; i < Contatos; ++i) {
            FDb.Exec(
                QStringLiteral("insert into whatsap_contatos (codigo, nome, telefone, whatsapp, validado, "
                               "ativo) values (%1, 'Pessoa %2', '%3', 'S', 'S', 'S')")
                    .arg(Campanha * 100 + i)
                    .arg(i)
                    .arg(Telefone(i)));
            FDb.Exec(QStringLiteral("insert into whatsap_disparo_contatos (disparo, contato, enviado) values "
                                    "(%1, %2, 'N')")
                         .arg(Campanha * 10)
                         .arg(Campanha * 100 + i));
        }
        // The first person has a second message row, sent after everybody else.
        FDb.Exec(
            QStringLiteral("insert into whatsap_disparo_contatos (disparo, contato, enviado) values (%1, "
                           "%2, 'N')")
                .arg(Campanha * 10 + 1)
                .arg(Campanha * 100));
        const QString ini = FAppDir.filePath(QStringLiteral("ERP.INI"));
        WriteErpConnection(ini, FServer, FDb.Name(), FServer.Port);
        FPainel.Ecoa = false;
        FDao = std::make_unique<TBotDAO>(nullptr, ini);
        FDao->codigo_cliente = 1;
        FServico = std::make_unique<TServicoPrincipal>(FPainel, *FDao);
        FServico->Inject1->Config()->SetAutoDelay(100);
        FServico->Inject1->FormQrCodeStart(false);
        QTRY_VERIFY_WITH_TIMEOUT(Eval(QStringLiteral("window.SimHooks ? SimHooks.phase() : ''")).toString() ==
                                     QLatin1String("qr"),
                                 60000);
        QVERIFY(Eval(QStringLiteral("SimHooks.pair()")).toBool());
        QTRY_VERIFY_WITH_TIMEOUT(FServico->Inject1->Authenticated(), 30000);
    }

    void cleanupTestCase()
    {
        if (FServico && FrmConsole) {
            FServico->Inject1->Disconnect();
            QTRY_VERIFY_WITH_TIMEOUT(FrmConsole == nullptr, 30000);
        }
        FServico.reset();
        FDao.reset();
    }

    void optOutDuringTheRun()
    {
        // A confirmation with what could break a page command if it were pasted into one.
        const QString confirmacao =
            QStringLiteral("Você saiu da lista \"VIP\" \\ até </script>'); alert(1); //\nAté logo 👋");
        FDao->diario_preparado = false;
        FServico->diario.Prepara();
        TRegistroDescadastro(*FDao).GravaConfig(1, {PalavrasDescadastroPadrao(), confirmacao},
                                                QStringLiteral("op"));
        FDao->disparo_atual = Campanha;
        Eval(QStringLiteral("SimHooks.clearLogs(); true"));

        bool respondeu = false;
        QTimer vigia;
        vigia.setInterval(50);
        connect(&vigia, &QTimer::timeout, this, [&] {
            if (FPainel.Linhas.filter(QStringLiteral("] ID: ")).size() < 2 || respondeu)
                return;
            respondeu = true;
            vigia.stop();
            // The first person answers from the service's own id of the number (with the 9), the
            // ninth from the chat the program will write to.
            Recebe(IdDoServico(0).section('@', 0, 0), QStringLiteral(" Parar! "));
            Recebe(ChatDoDisparo(8).section('@', 0, 0), QStringLiteral("sáir"));
            Recebe(ChatDoDisparo(5).section('@', 0, 0), QStringLiteral("parar de receber"));
        });
        vigia.start();
        FServico->IniciaDisparo();
        QVERIFY(respondeu);

        const QHash<QString, QStringList> enviados = Enviados();
        const QString primeiro = ChatDoDisparo(0);
        const QString nono = ChatDoDisparo(8);
        const QString confirmacaoNaPagina = confirmacao; // the line break arrives as it was typed
        // The first person: the campaign once, then the confirmation once (in the chat the answer came
        // from), and not the second message row that came after the answer.
        QVERIFY2(enviados.value(primeiro).size() == 1, qPrintable(enviados.value(primeiro).join('|')));
        QVERIFY(!enviados.value(primeiro).contains(confirmacao));
        const QString servicoPrimeiro = IdDoServico(0);
        QCOMPARE(enviados.value(servicoPrimeiro), QStringList{confirmacaoNaPagina});
        // The ninth: nothing of the campaign, the confirmation once.
        QCOMPARE(enviados.value(nono), QStringList{confirmacaoNaPagina});
        // Everybody else got the campaign once, "parar de receber" included.
        for (int i = 1; i < Contatos; ++i) {
            if (i == 8)
                continue;
            QCOMPARE(enviados.value(ChatDoDisparo(i)).size(), 1);
        }

        QCOMPARE(Scalar(QStringLiteral("select count(*) from talvecast_descadastros where cliente = 1 and "
                                       "confirmacao = 'enviada' and reativado is null")),
                 QStringLiteral("2"));
        QCOMPARE(Scalar(QStringLiteral("select group_concat(mensagem order by codigo separator '|') from "
                                       "talvecast_descadastros")),
                 QStringLiteral(" Parar! |sáir"));
        // Their assignments stay unsent, and the campaign, with nothing else pending, is closed.
        QCOMPARE(Scalar(QStringLiteral(
                            "select group_concat(concat(disparo, ':', contato) order by disparo, contato) "
                            "from whatsap_disparo_contatos where disparo in (%1, %2) and enviado = 'N'")
                            .arg(Campanha * 10)
                            .arg(Campanha * 10 + 1)),
                 QStringLiteral("%1:%3,%2:%4")
                     .arg(Campanha * 10)
                     .arg(Campanha * 10 + 1)
                     .arg(Campanha * 100 + 8)
                     .arg(Campanha * 100));
        QCOMPARE(
            Scalar(
                QStringLiteral("select max(status) from whatsap_disparo where campanha = %1").arg(Campanha)),
            QStringLiteral("E"));
        QCOMPARE(FPainel.Linhas.filter(QStringLiteral("Descadastro: ")).size(), 2);
        // Skipped when its turn came. Sharing the campaign with other senders, a contact who opted out
        // before its turn is not even reserved (the opt-out is one of the pending conditions), and
        // only one reserved just before the answer was recorded is skipped with the line.
        const bool compartilhada =
            !FPainel.Linhas.filter(QStringLiteral("Vários remetentes podem")).isEmpty();
        const qsizetype pulados =
            FPainel.Linhas.filter(QStringLiteral("pediu para não receber mais mensagens (descadastro)"))
                .size();
        if (compartilhada)
            QVERIFY2(pulados <= 2, qPrintable(QString::number(pulados)));
        else
            QCOMPARE(pulados, qsizetype(2));

        // Reported again later (the chats read, the program still watching), nothing more is sent.
        // ("parar de receber" was read by the send to that person that followed it.)
        QCOMPARE(Eval(QStringLiteral("SimHooks.unreadCount()")).toInt(), 0);
        Recebe(IdDoServico(0).section('@', 0, 0), QStringLiteral("SAIR"));
        QCOMPARE(Eval(QStringLiteral("SimHooks.unreadCount()")).toInt(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(Eval(QStringLiteral("SimHooks.unreadCount()")).toInt() == 0, 15000);
        QCOMPARE(Enviados().value(servicoPrimeiro), QStringList{confirmacaoNaPagina});
    }
};

int main(int argc, char **argv)
{
    QTemporaryDir appDir;
    if (!StartSimulatedClientRun(appDir, 2000))
        return 1;
    TApplication app(argc, argv);
    InstallZUduvuzDesktop();
    TstDescadastro tc(appDir);
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_descadastro.moc"
