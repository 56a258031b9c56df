// The sending governor against a real MariaDB: its tables made beside the journal (again and
// again, with the index the counts read by), the counts of a number's sends read from the journal
// (its own number only, only the states that may have left, today and the last hour), the
// customer's settings written and read back through the settings page's logic and refused without a
// write, the automatic pause kept and lifted, and the demo's settings read as they are loaded.

#include "app/uBotDAO.h"
#include "app/uConfiguracaoControle.h"
#include "app/uDiarioEnvios.h"
#include "app/uRegistroGovernador.h"
#include "platform/Exceptions.h"
#include "tests/db/DbFixture.h"

#include <QtTest>

#include <functional>

namespace {

const QDateTime Agora(QDate(2027, 1, 4), QTime(10, 0, 0));
const QString Numero = QStringLiteral("5511999990000@c.us");
const QString Outro = QStringLiteral("5511888880000@c.us");

} // namespace

class TstRegistroGovernador : public QObject, private TDataModuleFixture
{
    Q_OBJECT
    std::unique_ptr<TBotDAO> FDao;
    int FChave = 0;

    QString Scalar(const QString &sql) { return FDb.Scalar(sql).toString(); }

    void Envio(const QString &remetente, const QString &estado, const QDateTime &criado)
    {
        FDb.Exec(QStringLiteral("insert into talvecast_envios (chave, campanha, disparo, contato, chat_id, "
                                "remetente, texto_hash, estado, criado, atualizado) values ('k%1', 1, 1, %1, "
                                "'x@c.us', '%2', 'h', '%3', '%4', now())")
                     .arg(++FChave)
                     .arg(remetente, estado, criado.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    }

private slots:
    void initTestCase()
    {
        TALVECAST_REQUIRE_DB(FServer);
        FDb.Create(QStringLiteral("tst_registrogovernador"), true, true);
    }
    void init()
    {
        FDb.Truncate();
        FDb.LoadDemo();
        WriteErpConnection(IniFile(), FServer, FDb.Name(), FServer.Port);
        FDao = std::make_unique<TBotDAO>(nullptr, IniFile());
        TDiarioEnvios(*FDao).Prepara();
    }
    void cleanup() { FDao.reset(); }

    void tablesAndIndexMadeOnceEach()
    {
        // A second program starting on the same database, and one whose journal is older than the
        // governor (its index dropped), both find everything in place.
        FDb.Exec(QStringLiteral("drop index talvecast_envios_remetente on talvecast_envios"));
        FDao->diario_preparado = false;
        TDiarioEnvios(*FDao).Prepara();
        FDao->diario_preparado = false;
        TDiarioEnvios(*FDao).Prepara();
        QCOMPARE(Scalar(QStringLiteral("select group_concat(tabela, '=', versao order by tabela) from "
                                       "talvecast_esquema where tabela in ('talvecast_envios', "
                                       "'talvecast_governador', 'talvecast_pausas')")),
                 QStringLiteral("talvecast_envios=3,talvecast_governador=1,talvecast_pausas=1"));
        QCOMPARE(Scalar(QStringLiteral("select group_concat(column_name order by seq_in_index) from "
                                       "information_schema.statistics where table_schema = database() and "
                                       "index_name = 'talvecast_envios_remetente'")),
                 QStringLiteral("remetente,criado"));
        // A newer program's table is not touched.
        FDb.Exec(QStringLiteral("update talvecast_esquema set versao = 2 where tabela = 'talvecast_pausas'"));
        FDao->diario_preparado = false;
        try {
            TDiarioEnvios(*FDao).Prepara();
            QFAIL("a newer table must be refused");
        } catch (const Exception &e) {
            QVERIFY2(e.Message().contains(QStringLiteral("talvecast_pausas")) &&
                         e.Message().contains(QStringLiteral("versão mais nova")),
                     qPrintable(e.Message()));
        }
    }

    void countsFromTheJournal()
    {
        // Today, of this number: three that may have left, and what does not count.
        Envio(Numero, QStringLiteral("confirmado"), Agora.addSecs(-5 * 3600));
        Envio(Numero, QStringLiteral("na_pagina"), Agora.addSecs(-30 * 60));
        Envio(Numero, QStringLiteral("entregando"), Agora.addSecs(-60));
        Envio(Numero, QStringLiteral("nao_enviado"), Agora.addSecs(-120));
        Envio(Numero, QStringLiteral("retirado"), Agora.addSecs(-180));
        // A state another part of the program may add later (a contact reserved by a sender) is not
        // a send.
        Envio(Numero, QStringLiteral("reservado"), Agora.addSecs(-240));
        // Yesterday's, which makes yesterday its first day; and another number's.
        Envio(Numero, QStringLiteral("confirmado"), Agora.addDays(-1));
        Envio(Outro, QStringLiteral("confirmado"), Agora.addSecs(-10));
        // Later than the clock (another program's clock a little ahead): not counted yet.
        Envio(Numero, QStringLiteral("confirmado"), Agora.addSecs(30));

        TRegistroGovernador r(*FDao);
        const TContagemEnvios c = r.Conta(Numero, Agora);
        QCOMPARE(c.Hoje, 3);
        QCOMPARE(c.UltimaHora, (QList<QDateTime>{Agora.addSecs(-30 * 60), Agora.addSecs(-60)}));
        QCOMPARE(c.PrimeiroDia, Agora.date().addDays(-1));
        const TContagemEnvios o = r.Conta(Outro, Agora);
        QCOMPARE(o.Hoje, 1);
        QCOMPARE(o.PrimeiroDia, Agora.date());
        // A number never seen, and one that tries to leave its parameter.
        for (const QString &n : {QStringLiteral("5511000000000@c.us"), QStringLiteral("x' or '1'='1")}) {
            const TContagemEnvios v = r.Conta(n, Agora);
            QCOMPARE(v.Hoje, 0);
            QVERIFY(v.UltimaHora.isEmpty());
            QVERIFY(!v.PrimeiroDia.isValid());
        }
    }

    void settingsRoundTripAndRefusal()
    {
        FDao->codigo_cliente = 1;
        FDao->qconfiguracao->Open(); // the demo customer waits 10 s between messages
        TConfiguracaoControle controle(*FDao);
        // No row: off.
        QCOMPARE(controle.LeGovernador().Ligado, false);
        QCOMPARE(Scalar(QStringLiteral("select count(*) from talvecast_governador")), QStringLiteral("0"));

        TTextoGovernador t;
        t.Ligado = true;
        t.LimiteDiario = 200;
        t.LimiteHora = 30;
        t.Aquecimento = QStringLiteral("20;40 80");
        t.VariacaoSegundos = 4;
        t.SilencioInicio = QStringLiteral("21:30");
        t.SilencioFim = QStringLiteral("8:00");
        t.RecusasSeguidas = 3;
        QString erro;
        QVERIFY2(controle.GravaGovernador(t, &erro), qPrintable(erro));
        const TTextoGovernador lido = controle.LeGovernador();
        QCOMPARE(lido.Ligado, true);
        QCOMPARE(lido.LimiteDiario, 200);
        QCOMPARE(lido.LimiteHora, 30);
        QCOMPARE(lido.Aquecimento, QStringLiteral("20, 40, 80"));
        QCOMPARE(lido.VariacaoSegundos, 4);
        QCOMPARE(lido.SilencioInicio, QStringLiteral("21:30"));
        QCOMPARE(lido.SilencioFim, QStringLiteral("08:00"));
        QCOMPARE(lido.RecusasSeguidas, 3);
        // Another customer's settings are its own.
        QCOMPARE(TRegistroGovernador(*FDao).Le(2).Ligado, false);

        // Refused: the message says why and the stored row is unchanged.
        const QString antes =
            Scalar(QStringLiteral("select concat_ws('|', ligado, limite_diario, limite_hora, "
                                  "aquecimento, variacao_segundos, silencio_inicio, silencio_fim) "
                                  "from talvecast_governador"));
        struct TCaso
        {
            std::function<void(TTextoGovernador &)> Muda;
            QString Erro;
        };
        const QList<TCaso> casos{
            {[](TTextoGovernador &x) { x.LimiteDiario = 0; }, QStringLiteral("Limite por dia")},
            {[](TTextoGovernador &x) { x.VariacaoSegundos = 11; }, QStringLiteral("Variação do intervalo")},
            {[](TTextoGovernador &x) { x.SilencioFim = QStringLiteral("21:30"); }, QStringLiteral("vazio")},
            {[](TTextoGovernador &x) { x.Aquecimento = QStringLiteral("20, 40, x"); },
             QStringLiteral("Aquecimento")},
        };
        for (const TCaso &caso : casos) {
            TTextoGovernador ruim = t;
            caso.Muda(ruim);
            erro.clear();
            QVERIFY(!controle.GravaGovernador(ruim, &erro));
            QVERIFY2(erro.contains(caso.Erro), qPrintable(erro));
            QCOMPARE(Scalar(QStringLiteral(
                         "select concat_ws('|', ligado, limite_diario, limite_hora, aquecimento, "
                         "variacao_segundos, silencio_inicio, silencio_fim) from "
                         "talvecast_governador")),
                     antes);
        }
        // The jitter is checked against the wait as it stands: a shorter wait makes it too wide.
        FDb.Exec(QStringLiteral("update cliente set disparos_tempo = 3 where codigo = 1"));
        FDao->qconfiguracao->Close();
        FDao->qconfiguracao->Open();
        QVERIFY(!controle.GravaGovernador(t, &erro));
        QVERIFY2(erro.contains(QStringLiteral("(3 s)")), qPrintable(erro));
        // Turned off, the values are kept as they were and nothing is checked.
        t.Ligado = false;
        QVERIFY2(controle.GravaGovernador(t, &erro), qPrintable(erro));
        QCOMPARE(controle.LeGovernador().Ligado, false);
        QCOMPARE(controle.LeGovernador().LimiteDiario, 200);
        // No warm-up and no quiet hours are kept as none.
        t.Ligado = true;
        t.VariacaoSegundos = 3;
        t.Aquecimento.clear();
        t.SilencioInicio.clear();
        t.SilencioFim = QStringLiteral("  ");
        QVERIFY2(controle.GravaGovernador(t, &erro), qPrintable(erro));
        const TConfigGovernador vazio = TRegistroGovernador(*FDao).Le(1);
        QVERIFY(vazio.Ligado);
        QVERIFY(vazio.Aquecimento.isEmpty());
        QVERIFY(!vazio.SilencioInicio.isValid() && !vazio.SilencioFim.isValid());
    }

    void pauseKeptUntilLifted()
    {
        TRegistroGovernador r(*FDao);
        QVERIFY(r.PausaAtiva(Numero).isEmpty());
        const QString motivo =
            QStringLiteral("3 envio(s) seguido(s) recusado(s) pelo WhatsApp (o último: \"x\"')");
        r.GravaPausa(Numero, 1, motivo, Agora);
        // Another program (a new data module) sees it.
        TBotDAO outro(nullptr, IniFile());
        QDateTime desde;
        QCOMPARE(TRegistroGovernador(outro).PausaAtiva(Numero, &desde), motivo);
        QCOMPARE(desde, Agora);
        QVERIFY(r.PausaAtiva(Outro).isEmpty());
        QVERIFY(r.LiberaPausa(Numero, Agora.addSecs(60)));
        QVERIFY(r.PausaAtiva(Numero).isEmpty());
        QVERIFY(!r.LiberaPausa(Numero, Agora.addSecs(61)));
        // The lift is recorded.
        QCOMPARE(Scalar(QStringLiteral("select count(*) from talvecast_pausas where liberado is not null")),
                 QStringLiteral("1"));
    }

    void demoSettingsReadAsLoaded()
    {
        FDb.Truncate();
        FDb.LoadDemo();
        for (const QString &s : SqlStatements(QStringLiteral(TALVECAST_SOURCE_DIR "/db/demo-governador.sql")))
            FDb.Exec(s);
        FDao->diario_preparado = false;
        TDiarioEnvios(*FDao).Prepara(); // the demo's tables are taken as the program's own
        const TConfigGovernador c = TRegistroGovernador(*FDao).Le(1);
        QVERIFY(c.Ligado);
        QCOMPARE(c.Aquecimento, (QList<int>{3, 6, 12}));
        TRitmoDisparo ritmo;
        ritmo.TempoSegundos =
            FDb.Scalar(QStringLiteral("select disparos_tempo from cliente where codigo = 1")).toInt();
        QString erro;
        QVERIFY2(ValidaGovernador(c, ritmo, &erro), qPrintable(erro));
    }
};

QTEST_GUILESS_MAIN(TstRegistroGovernador)
#include "tst_registrogovernador.moc"
