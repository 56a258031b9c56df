// Opt-outs against a real MariaDB server: the program's own tables with their version rows, the
// number keys the statements compute agreeing with the program's chat-id rules, one record and one
// confirmation per opt-out whoever sees the message, opting in again with its history, the
// pending list and the pending count leaving opted-out contacts out, the customer's settings, and
// the campaign engine's unread chats (a real engine with a recording page host) turned into opt-outs.

#include "app/uBotDAO.h"
#include "app/uConfiguracaoControle.h"
#include "app/uDiarioEnvios.h"
#include "app/uDisparo.h"
#include "app/uEstadoCampanha.h"
#include "app/uMonitorDescadastro.h"
#include "app/uRegistroDescadastro.h"
#include "engine/uZUduvuz.h"
#include "platform/Exceptions.h"
#include "platform/Waits.h"
#include "platform/WorkerHandBack.h"
#include "protocol/uZUduvuz.ChatId.h"
#include "protocol/uZUduvuz.Classes.h"
#include "tests/db/DbFixture.h"
#include "tests/support/TestConsoleHost.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// An unread chat as the page reports it: one message from `id`.
QJsonObject Conversa(const QString &id, const QString &texto, const QString &mensagemId, bool grupo = false,
                     bool daConta = false, const QString &tipo = QStringLiteral("chat"))
{
    const QJsonObject sender{
        {"id", id}, {"pushname", "Cliente"}, {"formattedName", "+" + id}, {"fromMe", daConta}};
    const QJsonObject m{{"id", mensagemId}, {"body", texto},     {"type", tipo},    {"t", 1700000000},
                        {"from", id},       {"fromMe", daConta}, {"sender", sender}};
    return QJsonObject{
        {"id", id}, {"isGroup", grupo}, {"kind", grupo ? "group" : "chat"}, {"messages", QJsonArray{m}}};
}

std::unique_ptr<TChatList> Lista(const QJsonArray &chats)
{
    return std::make_unique<TChatList>(
        QString::fromUtf8(QJsonDocument(QJsonObject{{"result", chats}}).toJson(QJsonDocument::Compact)));
}

} // namespace

class TstDescadastro : public QObject
{
    Q_OBJECT

private:
    TDataModuleFixture F;
    QTemporaryDir FAppDir;
    std::unique_ptr<TBotDAO> FDao;

    QString Scalar(const QString &sql) { return F.FDb.Scalar(sql).toString(); }

    void Limpa()
    {
        F.FDb.Truncate();
        FDao->diario_preparado = false;
        TDiarioEnvios(*FDao).Prepara();
    }
    void Contato(int codigo, const QString &telefone, const QString &idWhatsap, int disparo)
    {
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("fixture-%1").arg(F.FDb.Name())));
        q.prepare(
            QStringLiteral("insert into whatsap_contatos (codigo, nome, telefone, id_whatsap, whatsapp, "
                           "validado, ativo) values (?, ?, ?, ?, 'S', 'S', 'S')"));
        q.addBindValue(codigo);
        q.addBindValue(QStringLiteral("P%1").arg(codigo));
        q.addBindValue(telefone);
        q.addBindValue(idWhatsap.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(idWhatsap));
        if (!q.exec())
            qFatal("%s", qPrintable(q.lastError().text()));
        if (disparo > 0)
            F.FDb.Exec(
                QStringLiteral("insert into whatsap_disparo_contatos (disparo, contato, enviado) values "
                               "(%1, %2, 'N')")
                    .arg(disparo)
                    .arg(codigo));
    }
    QList<int> Pendentes(int campanha)
    {
        TQuery &q = *FDao->qdisparo_clientes;
        FDao->disparo_atual = campanha;
        q.Close();
        q.Open();
        QList<int> out;
        for (q.First(); !q.Eof(); q.Next())
            out << q.FieldByName(QStringLiteral("contato")).AsInteger();
        q.Close();
        return out;
    }

private slots:
    void initTestCase()
    {
        TALVECAST_REQUIRE_DB(F.FServer);
        F.FDb.Create(QStringLiteral("tst_descadastro"));
        F.WriteConnection(F.FServer.Port);
        FDao = std::make_unique<TBotDAO>(nullptr, F.IniFile());
        QVERIFY(StartEngineWithTestHost(FAppDir));
        SetDecodePauseEnabled(false);
    }

    void cleanupTestCase() { FDao.reset(); }

    void tablesOfOurOwnWithTheirVersions()
    {
        Limpa();
        FDao->diario_preparado = false;
        TDiarioEnvios(*FDao).Prepara(); // a second program starting on the same database
        for (const auto &[tabela, versao] :
             {std::pair{"talvecast_envios", "3"}, std::pair{"talvecast_descadastros", "1"},
              std::pair{"talvecast_descadastro_config", "1"}})
            QCOMPARE(Scalar(QStringLiteral("select versao from talvecast_esquema where tabela = '%1'")
                                .arg(QLatin1String(tabela))),
                     QLatin1String(versao));
        // A newer program's table is not touched by this one.
        F.FDb.Exec(QStringLiteral("update talvecast_esquema set versao = 2 where tabela = "
                                  "'talvecast_descadastros'"));
        FDao->diario_preparado = false;
        try {
            TDiarioEnvios(*FDao).Prepara();
            QFAIL("no exception");
        } catch (const Exception &e) {
            QVERIFY2(e.Message().contains(QStringLiteral("versão mais nova")), qPrintable(e.Message()));
        }
        Limpa();
    }

    // The statements find a contact by the same keys the program computes: the id the service gave
    // and the id a dispatch builds from the phone, each with or without the extra 9.
    void keysAgreeWithTheChatIdRules_data()
    {
        QTest::addColumn<QString>("telefone");
        QTest::addColumn<QString>("idWhatsap");
        QTest::newRow("mobile with the 9, punctuated") << "(11) 98888-0001" << QString();
        QTest::newRow("mobile with the 9, digits") << "11988880001"
                                                   << "";
        QTest::newRow("mobile without the 9") << "1188880001"
                                              << "0";
        QTest::newRow("landline") << "21 3333-4444"
                                  << "5521933334444";
        QTest::newRow("with country code typed") << "+55 11 988880001"
                                                 << "";
        QTest::newRow("service id with the 9") << "11 98888-0001"
                                               << "5511988880001@c.us";
        QTest::newRow("service id without the 9") << "11 98888-0001"
                                                  << "551188880001@c.us";
        QTest::newRow("service id with blanks") << ""
                                                << " 5511988880001@c.us ";
        QTest::newRow("foreign service id") << ""
                                            << "351912345678@c.us";
        QTest::newRow("no phone") << ""
                                  << "";
    }
    void keysAgreeWithTheChatIdRules()
    {
        QFETCH(QString, telefone);
        QFETCH(QString, idWhatsap);
        Limpa();
        Contato(1, telefone, idWhatsap, 0);
        TQuery q(&FDao->con, QStringLiteral("qchaves"));
        q.SQL =
            QStringList{QStringLiteral("select ") + DescadastroSql::ChaveDoTelefone(QStringLiteral("c")) +
                        QStringLiteral(" as tel, ") + DescadastroSql::ChaveDoIdWhatsap(QStringLiteral("c")) +
                        QStringLiteral(" as id from whatsap_contatos c where codigo = 1")};
        q.Open();
        QCOMPARE(q.FieldByName(QStringLiteral("tel")).AsString(), ChatIdMatchKey(IdDestinatario(telefone)));
        const QVariant id = q.FieldByName(QStringLiteral("id")).Value();
        if (IdDoServico(idWhatsap))
            QCOMPARE(id.toString(), ChatIdMatchKey(idWhatsap.trimmed()));
        else
            QVERIFY2(id.isNull(), qPrintable(id.toString()));
    }

    // However often the message is seen, and by however many programs, it is one opt-out with one
    // confirmation; another message of the number while it holds changes nothing.
    void oneRecordAndOneConfirmation()
    {
        Limpa();
        TRegistroDescadastro a(*FDao), b(*FDao);
        const QString chat = QStringLiteral("5511988880001@c.us");
        const qint64 codigo =
            a.Registra(1, chat, QStringLiteral("Ana"), QStringLiteral("Sair!"), QStringLiteral("m1"));
        QVERIFY(codigo > 0);
        QCOMPARE(b.Registra(1, chat, QStringLiteral("Ana"), QStringLiteral("Sair!"), QStringLiteral("m1")),
                 codigo);
        // The same number under its other form, in a later message.
        QCOMPARE(b.Registra(1, QStringLiteral("551188880001@c.us"), QString(), QStringLiteral("stop"),
                            QStringLiteral("m2")),
                 codigo);
        QCOMPARE(Scalar(QStringLiteral("select count(*) from talvecast_descadastros")), QStringLiteral("1"));
        QVERIFY(a.ReservaConfirmacao(codigo));
        QVERIFY(!b.ReservaConfirmacao(codigo));
        QVERIFY(!a.ReservaConfirmacao(codigo));
        a.ConfirmacaoEnviada(codigo);
        const TDescadastro d = a.Le(codigo);
        QCOMPARE(d.Numero, QStringLiteral("5511988880001"));
        QCOMPARE(d.Mensagem, QStringLiteral("Sair!"));
        QCOMPARE(d.Nome, QStringLiteral("Ana"));
        QCOMPARE(d.Confirmacao, TConfirmacaoDescadastro::Enviada);
        QVERIFY(d.Recebido.isValid() && d.ConfirmacaoEm.isValid() && d.Vigente());
        QVERIFY(a.NumeroDescadastrado(1, QStringLiteral("551188880001@c.us")));
        QVERIFY(!a.NumeroDescadastrado(2, chat)); // another customer's
        // Text from outside is stored as it came.
        const QString estranho = QStringLiteral("'); drop table talvecast_descadastros; -- \\ \" SAIR");
        const qint64 outro =
            a.Registra(1, QStringLiteral("5521977776666@c.us"), estranho, estranho, estranho);
        QCOMPARE(a.Le(outro).Mensagem, estranho);
        QCOMPARE(a.Le(outro).Nome, estranho);
    }

    // Opting in is the operator's, recorded with who and when; the old row stays, and a new opt-out
    // is a new row with a confirmation of its own. The message that opted out once does not again.
    void optInKeepsTheHistory()
    {
        Limpa();
        TRegistroDescadastro r(*FDao);
        const QString chat = QStringLiteral("5511988880001@c.us");
        const qint64 primeiro = r.Registra(1, chat, QString(), QStringLiteral("SAIR"), QStringLiteral("m1"));
        QVERIFY(r.ReservaConfirmacao(primeiro));
        QVERIFY(!r.Reativa(primeiro, 2, QStringLiteral("outra loja"))); // not that customer's
        QVERIFY(r.Reativa(primeiro, 1, QStringLiteral("maria (maria@caixa1)")));
        QVERIFY(!r.Reativa(primeiro, 1, QStringLiteral("joao")));
        QVERIFY(!r.NumeroDescadastrado(1, chat));
        QCOMPARE(r.Registra(1, chat, QString(), QStringLiteral("SAIR"), QStringLiteral("m1")), primeiro);
        QVERIFY(!r.NumeroDescadastrado(1, chat));
        const qint64 segundo = r.Registra(1, chat, QString(), QStringLiteral("parar"), QStringLiteral("m9"));
        QVERIFY(segundo != primeiro);
        QVERIFY(r.NumeroDescadastrado(1, chat));
        QVERIFY(r.ReservaConfirmacao(segundo));
        const QList<TDescadastro> historico = r.Lista(1);
        QCOMPARE(historico.size(), 2);
        QCOMPARE(historico.at(0).Codigo, segundo);
        QVERIFY(historico.at(0).Vigente());
        QCOMPARE(historico.at(1).Codigo, primeiro);
        QVERIFY(historico.at(1).Reativado.isValid());
        QCOMPARE(historico.at(1).ReativadoPor, QStringLiteral("maria (maria@caixa1)"));
        // Opted in before its confirmation left: none is sent.
        const qint64 terceiro = r.Registra(1, QStringLiteral("5531966665555@c.us"), QString(),
                                           QStringLiteral("SAIR"), QStringLiteral("x"));
        QVERIFY(r.Reativa(terceiro, 1, QStringLiteral("maria")));
        QVERIFY(!r.ReservaConfirmacao(terceiro));
    }

    // From the settings window: only logged in, and the opt-in names the login.
    void settingsWindowOptIn()
    {
        Limpa();
        F.FDb.LoadDemo();
        TConfiguracaoControle controle(*FDao);
        FDao->codigo_cliente = 0;
        QVERIFY_THROWS_EXCEPTION(Exception, controle.Descadastros());
        QVERIFY(controle.Login(QStringLiteral("demo"), QStringLiteral("demo123")));
        TRegistroDescadastro r(*FDao);
        const qint64 codigo = r.Registra(FDao->codigo_cliente, QStringLiteral("5511988880001@c.us"),
                                         QString(), QStringLiteral("SAIR"), QStringLiteral("m1"));
        QCOMPARE(controle.Descadastros().size(), 1);
        QVERIFY(controle.ReativaDescadastro(codigo));
        QVERIFY(r.Le(codigo).ReativadoPor.startsWith(QLatin1String("demo (")));
        QVERIFY(!controle.ReativaDescadastro(codigo));
        FDao->codigo_cliente = 0;
    }

    // Opted-out contacts are in no pending list and no pending count, whichever form of the number
    // they have; another customer's opt-out does not count, and an opt-in brings the contact back.
    void pendingListAndCountLeaveOptedOutOut()
    {
        Limpa();
        F.FDb.Exec(
            QStringLiteral("insert into whatsap_disparo (codigo, campanha, titulo, texto, status, empresa) "
                           "values (7000, 700, 'T', 'X', 'A', 1), (7001, 700, 'T2', 'X2', 'A', 1)"));
        Contato(1, QStringLiteral("11 98888-0001"), QString(), 7000); // opted out with the 9
        Contato(2, QStringLiteral("1177770002"), QStringLiteral("5511977770002@c.us"), 7000); // by its id
        Contato(3, QStringLiteral("11 96666-0003"), QString(), 7000); // another customer's opt-out only
        Contato(4, QStringLiteral("11 95555-0004"), QString(), 7000);
        F.FDb.Exec(QStringLiteral("insert into whatsap_disparo_contatos (disparo, contato, enviado) values "
                                  "(7001, 1, 'N')")); // a second message row for the first
        TRegistroDescadastro r(*FDao);
        const qint64 primeiro = r.Registra(1, QStringLiteral("5511988880001@c.us"), QString(),
                                           QStringLiteral("SAIR"), QStringLiteral("a"));
        r.Registra(1, QStringLiteral("551177770002@c.us"), QString(), QStringLiteral("STOP"),
                   QStringLiteral("b"));
        r.Registra(2, QStringLiteral("551166660003@c.us"), QString(), QStringLiteral("SAIR"),
                   QStringLiteral("c"));
        QCOMPARE(Pendentes(700), (QList<int>{3, 4}));
        TEstadoCampanha estado(*FDao);
        QCOMPARE(estado.Pendentes(700), 2);
        QVERIFY(r.AtribuicaoDescadastrada(7000, 1));
        QVERIFY(r.AtribuicaoDescadastrada(7001, 1));
        QVERIFY(r.AtribuicaoDescadastrada(7000, 2));
        QVERIFY(!r.AtribuicaoDescadastrada(7000, 3));
        QVERIFY(r.Reativa(primeiro, 1, QStringLiteral("op")));
        QCOMPARE(Pendentes(700), (QList<int>{1, 3, 4, 1}));
        QCOMPARE(estado.Pendentes(700), 4);
        // Only opted-out contacts left: nothing is pending, the campaign can close.
        F.FDb.Exec(
            QStringLiteral("update whatsap_disparo_contatos set enviado = 'S' where contato in (1, 3, 4)"));
        QCOMPARE(estado.Pendentes(700), 0);
        QVERIFY(Pendentes(700).isEmpty());
    }

    void settingsPerCustomer()
    {
        Limpa();
        TRegistroDescadastro r(*FDao);
        QCOMPARE(r.LeConfig(1).Palavras, PalavrasDescadastroPadrao());
        QCOMPARE(r.LeConfig(1).Confirmacao, ConfirmacaoDescadastroPadrao());
        r.GravaConfig(1, {{"Basta", "Chega"}, QStringLiteral("Tudo bem, \"não\" mandaremos mais.")},
                      QStringLiteral("op"));
        QCOMPARE(r.LeConfig(1).Palavras, (QStringList{"Basta", "Chega"}));
        QCOMPARE(r.LeConfig(1).Confirmacao, QStringLiteral("Tudo bem, \"não\" mandaremos mais."));
        QCOMPARE(r.LeConfig(2).Palavras, PalavrasDescadastroPadrao());
        // Refused settings leave the saved ones.
        QVERIFY_THROWS_EXCEPTION(Exception,
                                 r.GravaConfig(1, {{}, QStringLiteral("x")}, QStringLiteral("op")));
        QVERIFY_THROWS_EXCEPTION(Exception,
                                 r.GravaConfig(1, {{"SAIR"}, QStringLiteral(" ")}, QStringLiteral("op")));
        QCOMPARE(r.LeConfig(1).Palavras, (QStringList{"Basta", "Chega"}));
    }

    // The campaign engine's unread chats: an opt-out word is recorded and confirmed once, however
    // often the chat is reported; nothing else is touched.
    void unreadChatsOfTheCampaignEngine()
    {
        Limpa();
        FDao->codigo_cliente = 1;
        ZUduvuz engine;
        engine.Config()->SetAutoDelay(0);
        engine.FormQrCodeStart(false);
        auto *host = static_cast<TTestConsoleHost *>(ZUduvuzConsole());
        QVERIFY(host);
        TDiarioEnvios diario(*FDao);
        QStringList log;
        TMonitorDescadastro monitor(engine, *FDao, diario, [&](const QString &l) { log << l; });
        const QString ana = QStringLiteral("5511988880001@c.us");
        const QString bia = QStringLiteral("5511977770002@c.us");
        const QString confirmacao =
            QStringLiteral("Send(%1|") + TextoConfirmacaoParaEnvio(ConfirmacaoDescadastroPadrao()) + ')';
        const auto lista = Lista({Conversa(ana, QStringLiteral(" Sair! "), QStringLiteral("ma")),
                                  Conversa(bia, QStringLiteral("parar de receber"), QStringLiteral("mb")),
                                  Conversa(QStringLiteral("120363000000000001@g.us"), QStringLiteral("SAIR"),
                                           QStringLiteral("mg"), true),
                                  Conversa(QStringLiteral("5511966660003@c.us"), QStringLiteral("SAIR"),
                                           QStringLiteral("mm"), false, true),
                                  Conversa(QStringLiteral("5511955550004@c.us"), QStringLiteral("SAIR"),
                                           QStringLiteral("mi"), false, false, QStringLiteral("image"))});
        host->Calls.clear();
        monitor.RecebeNaoLidas(lista.get());
        QTRY_VERIFY(host->Calls.contains(confirmacao.arg(ana)));
        monitor.RecebeNaoLidas(lista.get()); // the next report, before the chat was read
        TRegistroDescadastro outro(*FDao);
        TMonitorDescadastro segundo(engine, *FDao, diario, {}); // another program with the same number
        segundo.RecebeNaoLidas(lista.get());
        WaitProcessingEvents(200);
        QCOMPARE(host->Calls.filter(QStringLiteral("Send(")).size(), 1);
        QCOMPARE(Scalar(QStringLiteral("select count(*) from talvecast_descadastros")), QStringLiteral("1"));
        QVERIFY(outro.NumeroDescadastrado(1, ana));
        QCOMPARE(outro.Lista(1).value(0).Confirmacao, TConfirmacaoDescadastro::Enviada);
        QCOMPARE(outro.Lista(1).value(0).Mensagem, QStringLiteral(" Sair! "));
        // Bia's message is hers to read: the chat stays unread.
        for (const QString &c : host->Calls)
            QVERIFY2(!c.contains(QLatin1String("5511977770002")) && !c.contains(QLatin1String("@g.us")),
                     qPrintable(c));
        QCOMPARE(log.filter(QStringLiteral("Descadastro:")).size(), 1);

        // Nobody logged in: nothing recorded, said once; recorded once somebody is.
        Limpa();
        FDao->codigo_cliente = 0;
        TMonitorDescadastro terceiro(engine, *FDao, diario, [&](const QString &l) { log << l; });
        log.clear();
        host->Calls.clear();
        const auto so = Lista({Conversa(bia, QStringLiteral("STOP"), QStringLiteral("m2"))});
        terceiro.RecebeNaoLidas(so.get());
        terceiro.RecebeNaoLidas(so.get());
        QCOMPARE(log.filter(QStringLiteral("nenhuma empresa está logada")).size(), 1);
        QCOMPARE(Scalar(QStringLiteral("select count(*) from talvecast_descadastros")), QStringLiteral("0"));
        FDao->codigo_cliente = 1;
        terceiro.RecebeNaoLidas(so.get());
        QTRY_VERIFY(host->Calls.contains(confirmacao.arg(bia)));

        // The customer's own words.
        TRegistroDescadastro(*FDao).GravaConfig(1, {{"Basta"}, QStringLiteral("Até logo")},
                                                QStringLiteral("op"));
        terceiro.RecarregaConfig();
        host->Calls.clear();
        const auto propria = Lista(
            {Conversa(ana, QStringLiteral("sair"), QStringLiteral("m3")),
             Conversa(QStringLiteral("5521944443333@c.us"), QStringLiteral("BASTA."), QStringLiteral("m4"))});
        terceiro.RecebeNaoLidas(propria.get());
        QTRY_VERIFY(host->Calls.contains(QStringLiteral("Send(5521944443333@c.us|Até logo)")));
        QVERIFY(!TRegistroDescadastro(*FDao).NumeroDescadastrado(1, ana));

        // A confirmation still in the engine's pause is waited for, as the close does.
        engine.Config()->SetAutoDelay(3000);
        host->Calls.clear();
        const auto ultima = Lista(
            {Conversa(QStringLiteral("5521933332222@c.us"), QStringLiteral("basta"), QStringLiteral("m5"))});
        terceiro.RecebeNaoLidas(ultima.get());
        if (terceiro.ConfirmacoesNoEngine() == 1) { // the random pause may also have been short
            QVERIFY(host->Calls.filter(QStringLiteral("Send(")).isEmpty());
            terceiro.AguardaConfirmacoes(10000);
        }
        QCOMPARE(terceiro.ConfirmacoesNoEngine(), 0);
        QVERIFY(host->Calls.contains(QStringLiteral("Send(5521933332222@c.us|Até logo)")));

        WorkerHandBack::ShutDown();
        if (TZUduvuzConsole *h = ZUduvuzConsole())
            delete h->ConsoleObject();
        FDao->codigo_cliente = 0;
    }
};

QTEST_GUILESS_MAIN(TstDescadastro)
#include "tst_descadastro.moc"
