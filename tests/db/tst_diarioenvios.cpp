// The send journal against a real MariaDB server: the program's own tables made and upgraded at
// start (again and again, and refused clearly without the right), an attempt written once even when
// its insert is repeated, a settled attempt never reopened, which assignments a run sends by the
// last attempt's state, the operator's release, and the campaign state owner's one close.

#include "app/uBotDAO.h"
#include "app/uDiarioEnvios.h"
#include "app/uEstadoCampanha.h"
#include "platform/Exceptions.h"
#include "tests/db/DbFixture.h"

#include <QtTest>

// Runs the send journal and the campaign state owner against a scratch database and checks what
// ends up in the tables. Tests that need data first call the campaign helper, which empties the
// database and clears the DAO's prepared flag. The journal tests then call Prepara before opening
// attempts, because its tables went with the rest. Results are read back partly through the
// journal's own methods and partly by plain SQL over the fixture's connection, so a wrong write
// cannot hide behind a matching wrong read. All tests but one share a single DAO, so its flag and
// selected campaign carry over from one step to the next.
class TstDiarioEnvios : public QObject
{
    Q_OBJECT

private:
    // Declared before the DAO, so it is destroyed after it: the DAO works on the database and the
    // INI file this fixture provides.
    TDataModuleFixture F;
    std::unique_ptr<TBotDAO> FDao;

    QString Scalar(const QString &sql) { return F.FDb.Scalar(sql).toString(); }

    // Campaign 700: one message row (7000) with contacts 70000.. all pending.
    void Campanha(int contatos)
    {
        F.FDb.Truncate();
        FDao->diario_preparado = false; // its tables were dropped with the rest
        F.FDb.Exec(
            QStringLiteral("insert into whatsap_disparo (codigo, campanha, titulo, texto, status, empresa) "
                           "values (7000, 700, 'T', 'X', 'A', 1)"));
        for (int i = 0; i < contatos; ++i) {
            // The index ends both the name and the phone: i = 1 gives contact 70001, name P1 and
            // phone 11988880001. Only a single digit keeps the phone at eleven digits, so this
            // suits at most ten contacts.
            F.FDb.Exec(
                QStringLiteral("insert into whatsap_contatos (codigo, nome, telefone, whatsapp, validado, "
                               "ativo) values (%1, 'P%2', '1198888000%2', 'S', 'S', 'S')")
                    .arg(70000 + i)
                    .arg(i));
            F.FDb.Exec(
                QStringLiteral("insert into whatsap_disparo_contatos (disparo, contato, enviado) values "
                               "(7000, %1, 'N')")
                    .arg(70000 + i));
        }
    }
    // An attempt not yet stored: Codigo is left for Abre to fill in. Contact is the only field
    // that varies, so attempts for different contacts share the chat id and the text hash. Disparo
    // and contact must match a row made by Campanha where a test joins or lists assignments.
    TTentativa Tentativa(int contato)
    {
        TTentativa t;
        t.Campanha = 700;
        t.Disparo = 7000;
        t.Contato = contato;
        t.Mensagem = 7000;
        t.ChatId = QStringLiteral("551188880000@c.us");
        t.TextoHash = HashTexto(QStringLiteral("texto"));
        return t;
    }
    // Contacts a run would send to now, in the order the query gives them. The campaign is set on
    // the DAO before the query opens, and closing first forces a fresh read, so the list reflects
    // changes made since the last call.
    QList<int> Pendentes()
    {
        TQuery &q = *FDao->qdisparo_clientes;
        FDao->disparo_atual = 700;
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
        F.FDb.Create(QStringLiteral("tst_diarioenvios"));
        F.WriteConnection(F.FServer.Port);
        // The DAO takes its connection from the INI file, so WriteConnection has to come first.
        FDao = std::make_unique<TBotDAO>(nullptr, F.IniFile());
    }

    void cleanupTestCase() { FDao.reset(); }

    void preparaIsRepeatableAndVersioned()
    {
        Campanha(0);
        TDiarioEnvios a(*FDao);
        a.Prepara();
        // Both journals share this DAO and the flag lives on it, so a new TDiarioEnvios alone
        // would not count as a fresh start.
        FDao->diario_preparado = false;
        TDiarioEnvios b(*FDao);
        b.Prepara(); // a second program starting on the same database
        QCOMPARE(
            Scalar(QStringLiteral("select versao from talvecast_esquema where tabela = 'talvecast_envios'")),
            QStringLiteral("3"));
        QVERIFY(b.TabelaExiste());
        // A database upgraded by a newer program is not touched.
        F.FDb.Exec(QStringLiteral("update talvecast_esquema set versao = 9"));
        // The update above has no where clause, so every table's version row now says 9. Later
        // tests are unaffected because Campanha discards these tables.
        FDao->diario_preparado = false; // as a program starting now
        TDiarioEnvios c(*FDao);
        try {
            c.Prepara();
            QFAIL("a newer schema must be refused");
        } catch (const Exception &e) {
            QVERIFY2(e.Message().contains(QStringLiteral("versão mais nova")), qPrintable(e.Message()));
        }
    }

    void preparaWithoutTheRightSaysWhat()
    {
        // Server accounts outlive the test database. A failed check below returns before the final
        // drop, so an account left by such a run has to go before it is created again.
        F.FDb.Exec(QStringLiteral("DROP USER IF EXISTS 'semdireito'@'127.0.0.1'"));
        F.FDb.Exec(QStringLiteral("CREATE USER 'semdireito'@'127.0.0.1' IDENTIFIED BY 'x1y2z3'"));
        // A copy, so the fixture keeps its own login for the administrative statements. The new
        // account is granted nothing.
        TTestServer limitado = F.FServer;
        limitado.User = QStringLiteral("semdireito");
        limitado.Password = QStringLiteral("x1y2z3");
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("ERP.INI"));
        WriteErpConnection(ini, limitado, F.FDb.Name(), F.FServer.Port);
        TBotDAO dao(nullptr, ini);
        TDiarioEnvios diario(dao);
        try {
            // Only Prepara is inside the try: an error while building the DAO would not pass for
            // the expected refusal. The message must name both the missing permission and the
            // table concerned.
            diario.Prepara();
            QFAIL("a user without rights must be refused");
        } catch (const Exception &e) {
            QVERIFY2(e.Message().contains(QStringLiteral("não tem permissão")) &&
                         e.Message().contains(QStringLiteral("talvecast_envios")),
                     qPrintable(e.Message()));
        }
        F.FDb.Exec(QStringLiteral("DROP USER 'semdireito'@'127.0.0.1'"));
    }

    // An insert repeated after a cut link (same key) leaves one row; a settled row stays settled.
    void attemptWrittenOnceAndSettledForGood()
    {
        Campanha(1);
        TDiarioEnvios d(*FDao);
        d.Prepara();
        TTentativa t = Tentativa(70000);
        d.Abre(t);
        const qint64 codigo = t.Codigo;
        // The same object goes in again, still carrying its key, as a retry would send it. A fresh
        // TTentativa would stand for a new attempt instead.
        d.Abre(t);
        QCOMPARE(t.Codigo, codigo);
        QCOMPARE(Scalar(QStringLiteral("select count(*) from talvecast_envios")), QStringLiteral("1"));
        QCOMPARE(Scalar(QStringLiteral("select estado from talvecast_envios")), QStringLiteral("entregando"));
        d.Entregue(codigo);
        d.Confirmado(codigo, 2);
        d.NaoEnviado(codigo, QStringLiteral("tarde demais"));
        d.Retirado(codigo, QStringLiteral("tarde demais"));
        d.Entregue(codigo);
        // Ack 2, both timestamps set and no reason. The '-' shows that neither "tarde demais" text
        // was stored, and coalesce is needed because concat gives null as soon as one part is
        // null.
        QCOMPARE(Scalar(QStringLiteral(
                     "select concat(estado, ':', ack, ':', entregue is not null, ':', "
                     "confirmado is not null, ':', coalesce(motivo, '-')) from talvecast_envios")),
                 QStringLiteral("confirmado:2:1:1:-"));
    }

    // A confirmation marks the attempt and its assignment together, once; an attempt whose
    // assignment the business's software removed is still confirmed.
    void confirmationMarksBothOrNeither()
    {
        Campanha(2);
        TDiarioEnvios d(*FDao);
        d.Prepara();
        TTentativa t = Tentativa(70000);
        d.Abre(t);
        d.ConfirmaEnvio(t.Codigo, 1);
        // Reads the attempt and its assignment in one row. The inner join finds nothing once the
        // assignment is deleted, which is why the last check of this test queries the journal
        // alone.
        const QString marcado = QStringLiteral(
            "select concat(e.estado, ':', e.ack, ':', dc.enviado, ':', dc.data is not null) from "
            "talvecast_envios e join whatsap_disparo_contatos dc on dc.disparo = e.disparo and dc.contato = "
            "e.contato where e.codigo = %1");
        QCOMPARE(Scalar(marcado.arg(t.Codigo)), QStringLiteral("confirmado:1:S:1"));
        // Settled: a late second confirmation changes nothing.
        F.FDb.Exec(QStringLiteral("update whatsap_disparo_contatos set enviado = 'N' where contato = 70000"));
        // The assignment was put back to 'N' by hand so that a second write would show. Ack stays
        // 1 rather than 3, and the assignment stays 'N'.
        d.ConfirmaEnvio(t.Codigo, 3);
        QCOMPARE(Scalar(marcado.arg(t.Codigo)), QStringLiteral("confirmado:1:N:1"));

        TTentativa sem = Tentativa(70001);
        d.Abre(sem);
        F.FDb.Exec(QStringLiteral("delete from whatsap_disparo_contatos where contato = 70001"));
        // INT_MIN stands for no ack known: the column stays null and reads back as '-'.
        d.ConfirmaEnvio(sem.Codigo, INT_MIN);
        QCOMPARE(Scalar(QStringLiteral("select concat(estado, ':', coalesce(ack, '-')) from talvecast_envios "
                                       "where codigo = %1")
                            .arg(sem.Codigo)),
                 QStringLiteral("confirmado:-"));
    }

    // Which assignments a run sends, by the state of their last attempt.
    void pendingByLastAttempt_data()
    {
        // An empty state means no attempt is made at all. The last column says whether contact
        // 70001 is expected in the pending list.
        QTest::addColumn<QString>("ultimo");
        QTest::addColumn<bool>("liberado");
        QTest::addColumn<bool>("enviado");
        QTest::newRow("none") << QString() << false << true;
        QTest::newRow("entregando") << QStringLiteral("entregando") << false << false;
        QTest::newRow("na_pagina") << QStringLiteral("na_pagina") << false << false;
        QTest::newRow("confirmado") << QStringLiteral("confirmado") << false << false;
        QTest::newRow("nao_enviado") << QStringLiteral("nao_enviado") << false << false;
        QTest::newRow("nao_enviado released") << QStringLiteral("nao_enviado") << true << true;
        QTest::newRow("uncertain released") << QStringLiteral("na_pagina") << true << true;
        QTest::newRow("retirado") << QStringLiteral("retirado") << false << true;
    }
    void pendingByLastAttempt()
    {
        QFETCH(QString, ultimo);
        QFETCH(bool, liberado);
        QFETCH(bool, enviado);
        // Contact 70000 never gets an attempt and must be pending in every row, while 70001
        // carries the state under test.
        Campanha(2);
        TDiarioEnvios d(*FDao);
        d.Prepara();
        if (!ultimo.isEmpty()) {
            TTentativa t = Tentativa(70001);
            d.Abre(t);
            // Written straight into the table to reach any state without its usual calls. No where
            // clause is needed, as the journal holds one row.
            F.FDb.Exec(QStringLiteral("update talvecast_envios set estado = '%1', motivo = 'm'").arg(ultimo));
            if (liberado)
                QCOMPARE(d.Libera(700, {{7000, 70001}}), 1);
        }
        QList<int> esperado{70000};
        if (enviado)
            esperado << 70001;
        QCOMPARE(Pendentes(), esperado);
        // The operator's list holds what a run leaves out, unless it was confirmed.
        const bool naLista = !ultimo.isEmpty() && !enviado && ultimo != QLatin1String("confirmado");
        // With "na_pagina" unreleased, the contact is not pending and is listed, so 1. Once
        // released it is pending again, so 0. "confirmado" is in neither list.
        QCOMPARE(d.Pendencias(700).size(), naLista ? 1 : 0);
        if (naLista) {
            const TTentativa p = d.Pendencias(700).first();
            QCOMPARE(p.Contato, 70001);
            QCOMPARE(p.Nome, QStringLiteral("P1"));
            QCOMPARE(p.Motivo, QStringLiteral("m"));
        }
    }

    void failureBeforeSendAndLastAttempts()
    {
        Campanha(2);
        TDiarioEnvios d(*FDao);
        d.Prepara();
        TTentativa a = Tentativa(70000);
        // The first attempt fails without ever being opened, and the second for the same
        // assignment is opened after it. Only the second may be reported as last, and only it
        // counts as open.
        d.FalhaAntesDoEnvio(a, QStringLiteral("sem imagem"));
        TTentativa b = Tentativa(70000);
        d.Abre(b);
        const QList<TTentativa> ultimas = d.UltimasTentativas(700);
        QCOMPARE(ultimas.size(), 1);
        QCOMPARE(ultimas.first().Codigo, b.Codigo);
        QCOMPARE(ultimas.first().Estado, TEstadoTentativa::Entregando);
        QCOMPARE(d.EmAberto(700).size(), 1);
        // Zero asks for open attempts of all campaigns, while 701 matches none.
        QCOMPARE(d.EmAberto(0).size(), 1);
        QCOMPARE(d.EmAberto(701).size(), 0);
    }

    void campaignClosedOnce()
    {
        Campanha(1);
        TEstadoCampanha estado(*FDao);
        QCOMPARE(estado.Pendentes(700), 1);
        // Marking the only assignment as sent takes the pending count from 1 to 0 before the
        // close.
        estado.MarcaEnviado(7000, 70000);
        QCOMPARE(estado.Pendentes(700), 0);
        QVERIFY(estado.EncerraCampanha(700));
        QVERIFY(!estado.EncerraCampanha(700)); // a second sender, or a second call, finds it closed
        QCOMPARE(estado.Status(700), TStatusCampanha::Encerrada);
    }

    void textHash_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("igual");
        // Line breaks are normalised before hashing and trailing ones dropped, so text read back
        // from the page matches what was sent. Leading blanks remain significant.
        QTest::newRow("CR LF as the page shows it")
            << QStringLiteral("*Olá*\r\n\r\nx") << QStringLiteral("*Olá*\n\nx") << true;
        QTest::newRow("trailing breaks dropped")
            << QStringLiteral("x\r\n\r\n") << QStringLiteral("x") << true;
        QTest::newRow("other text") << QStringLiteral("x") << QStringLiteral("y") << false;
        QTest::newRow("leading blank counts") << QStringLiteral(" x") << QStringLiteral("x") << false;
    }
    void textHash()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, igual);
        QCOMPARE(HashTexto(a) == HashTexto(b), igual);
    }
};

QTEST_GUILESS_MAIN(TstDiarioEnvios)
#include "tst_diarioenvios.moc"
