// Several senders on one campaign against a real MariaDB: two programs (two connections) reserve
// different contacts while one holds its row, the reservation's read follows the queue's key and
// locks one row, no assignment is reserved twice, a lease that ran out frees a contact never handed
// over while one handed to a page stays with its sender, the sticky sender, the one close and the
// pause every sender reads. Also the journal's upgrade from its first version.

#include "app/uBotDAO.h"
#include "app/uDiarioEnvios.h"
#include "app/uEstadoCampanha.h"
#include "app/uRemetentes.h"
#include "app/uReservaContatos.h"
#include "platform/Exceptions.h"
#include "tests/db/DbFixture.h"

#include <QtTest>

namespace {

constexpr int Campanha = 700;
const QString IdA = QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001");
const QString IdB = QStringLiteral("bbbbbbbb-0000-4000-8000-000000000002");
const QString NumeroA = QStringLiteral("5511900000001");
const QString NumeroB = QStringLiteral("5511900000002");

} // namespace

class TstReservaContatos : public QObject
{
    Q_OBJECT

private:
    TDataModuleFixture F;
    std::unique_ptr<TBotDAO> FA; // one sender's program
    std::unique_ptr<TBotDAO> FB; // another's, on its own connection

    QString Scalar(const QString &sql) { return F.FDb.Scalar(sql).toString(); }
    QSqlDatabase Fixture() { return QSqlDatabase::database(QStringLiteral("fixture-%1").arg(F.FDb.Name())); }

    // Campaign 700: message rows 7000 and 7001; `contatos` contacts assigned to 7000, and the
    // first `duplos` of them also to 7001.
    void Campanha_(int contatos, int duplos = 0)
    {
        F.FDb.Truncate();
        FA->diario_preparado = FB->diario_preparado = false;
        F.FDb.Exec(
            QStringLiteral("insert into whatsap_disparo (codigo, campanha, titulo, texto, status, empresa) "
                           "values (7000, %1, 'T', 'X', 'A', 1), (7001, %1, 'T2', 'Y', 'A', 1)")
                .arg(Campanha));
        for (int i = 0; i < contatos; ++i) {
            F.FDb.Exec(
                QStringLiteral("insert into whatsap_contatos (codigo, nome, telefone, whatsapp, validado, "
                               "ativo) values (%1, 'P%2', '119888800%2', 'S', 'S', 'S')")
                    .arg(70000 + i)
                    .arg(10 + i));
            F.FDb.Exec(
                QStringLiteral("insert into whatsap_disparo_contatos (disparo, contato, enviado) values "
                               "(7000, %1, 'N')")
                    .arg(70000 + i));
            if (i < duplos)
                F.FDb.Exec(QStringLiteral("insert into whatsap_disparo_contatos (disparo, contato, enviado) "
                                          "values (7001, %1, 'N')")
                               .arg(70000 + i));
        }
        TDiarioEnvios(*FA).Prepara();
        TDiarioEnvios(*FB).Prepara();
        TReservaContatos(*FA).Enfileira(Campanha);
    }
    void Vivo(const QString &id, const QString &numero, bool vivo)
    {
        F.FDb.Exec(
            QStringLiteral("insert into talvecast_remetentes (id, numero, campanha, inicio, batida) values "
                           "('%1', '%2', %3, now(3), now(3) - interval %4 second) on duplicate key update "
                           "batida = now(3) - interval %4 second")
                .arg(id, numero)
                .arg(Campanha)
                .arg(vivo ? 0 : 3600));
    }
    TTentativa Tentativa(const TReserva &r, const QString &id, const QString &numero)
    {
        TTentativa t;
        t.Codigo = r.Codigo;
        t.Campanha = Campanha;
        t.Disparo = r.Disparo;
        t.Contato = r.Contato;
        t.Mensagem = r.Disparo;
        t.ChatId = QStringLiteral("55119888800%1@c.us").arg(r.Contato - 70000 + 10);
        t.Remetente = numero;
        t.RemetenteId = id;
        t.TextoHash = HashTexto(QStringLiteral("texto %1").arg(r.Contato));
        return t;
    }
    // Reserves and hands over the next contact for sender (id, numero); the attempt is confirmed
    // when `confirma`.
    TReserva EnviaProximo(TBotDAO &dao, const QString &id, const QString &numero, bool confirma)
    {
        TReservaContatos reserva(dao);
        TReserva r;
        if (!reserva.Reserva(Campanha, id, numero, &r))
            return r;
        TTentativa t = Tentativa(r, id, numero);
        if (!reserva.Abre(t))
            qFatal("a fresh reservation must open");
        TDiarioEnvios diario(dao);
        if (confirma)
            diario.ConfirmaEnvio(t.Codigo, 2);
        else
            diario.Entregue(t.Codigo);
        return r;
    }

private slots:
    void initTestCase()
    {
        TALVECAST_REQUIRE_DB(F.FServer);
        F.FDb.Create(QStringLiteral("tst_reservacontatos"));
        F.WriteConnection(F.FServer.Port);
        FA = std::make_unique<TBotDAO>(nullptr, F.IniFile());
        FB = std::make_unique<TBotDAO>(nullptr, F.IniFile());
    }

    void cleanupTestCase()
    {
        FA.reset();
        FB.reset();
    }

    void journalUpgradedFromFirstVersionKeepsItsRows()
    {
        F.FDb.Truncate();
        FA->diario_preparado = false;
        // As the first version left it: its table, its version row and one attempt.
        F.FDb.Exec(
            QStringLiteral("create table talvecast_esquema (tabela varchar(64) not null primary key, versao "
                           "int not null, atualizado datetime not null)"));
        F.FDb.Exec(QStringLiteral("create table talvecast_envios (codigo bigint not null auto_increment "
                                  "primary key, chave char(36) not "
                                  "null, campanha int not null, disparo int not null, contato int not null, "
                                  "mensagem int null, chat_id "
                                  "varchar(64) not null, remetente varchar(32) not null default '', "
                                  "texto_hash char(64) not null, estado "
                                  "varchar(12) not null, criado datetime(3) not null, entregue datetime(3) "
                                  "null, confirmado datetime(3) "
                                  "null, atualizado datetime(3) not null, motivo varchar(500) null, ack int "
                                  "null, liberado datetime(3) "
                                  "null, unique key talvecast_envios_chave (chave), key "
                                  "talvecast_envios_atribuicao (disparo, contato, "
                                  "codigo), key talvecast_envios_campanha (campanha, estado), key "
                                  "talvecast_envios_estado (estado))"));
        F.FDb.Exec(QStringLiteral("insert into talvecast_esquema values ('talvecast_envios', 1, now())"));
        F.FDb.Exec(
            QStringLiteral("insert into talvecast_envios (chave, campanha, disparo, contato, chat_id, "
                           "texto_hash, estado, criado, atualizado) values ('k1', 700, 7000, 70000, 'x', "
                           "'h', 'confirmado', now(3), now(3))"));
        TDiarioEnvios(*FA).Prepara();
        QCOMPARE(
            Scalar(QStringLiteral("select group_concat(concat(tabela, '=', versao) order by tabela) from "
                                  "talvecast_esquema where tabela in ('talvecast_envios', "
                                  "'talvecast_remetentes', 'talvecast_fila', 'talvecast_campanhas')")),
            QStringLiteral(
                "talvecast_campanhas=1,talvecast_envios=3,talvecast_fila=1,talvecast_remetentes=1"));
        QCOMPARE(
            Scalar(QStringLiteral("select concat(chave, ':', estado, ':', coalesce(remetente_id, '-')) from "
                                  "talvecast_envios")),
            QStringLiteral("k1:confirmado:-"));
        // Every reservation looks a contact's attempts up by this key.
        QCOMPARE(Scalar(QStringLiteral("select group_concat(column_name order by seq_in_index) from "
                                       "information_schema.statistics where table_schema = database() and "
                                       "table_name = 'talvecast_envios' and index_name = "
                                       "'talvecast_envios_contato'")),
                 QStringLiteral("contato,campanha"));
        // A second start finds everything in place.
        FA->diario_preparado = false;
        TDiarioEnvios(*FA).Prepara();
        QCOMPARE(Scalar(QStringLiteral("select count(*) from talvecast_envios")), QStringLiteral("1"));
    }

    // The reservation reads the queue in its key's order and stops at the first row it can lock:
    // while one sender holds its row, the other gets the next contact, and the holder locked one row.
    void heldRowIsSkippedAndOnlyItIsLocked()
    {
        Campanha_(6);
        QCOMPARE(Scalar(QStringLiteral("select count(*) from talvecast_fila")), QStringLiteral("6"));
        QSqlDatabase db = Fixture();
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("set transaction isolation level read committed")));
        QVERIFY(db.transaction());
        QVERIFY(q.prepare(TReservaContatos::SqlCandidato(false)));
        q.bindValue(QStringLiteral(":campanha"), Campanha);
        q.bindValue(QStringLiteral(":rid"), IdA);
        q.bindValue(QStringLiteral(":numero"), NumeroA);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        QVERIFY(q.next());
        QCOMPARE(q.value(1).toInt(), 70000);
        QSqlQuery trava(db);
        QVERIFY(trava.exec(QStringLiteral("select trx_rows_locked from information_schema.innodb_trx where "
                                          "trx_mysql_thread_id = connection_id()")));
        QVERIFY(trava.next());
        QCOMPARE(trava.value(0).toInt(), 1);

        TReserva r;
        QVERIFY(TReservaContatos(*FB).Reserva(Campanha, IdB, NumeroB, &r));
        QCOMPARE(r.Contato, 70001);
        QCOMPARE(r.Nome, QStringLiteral("P11"));
        QVERIFY(db.rollback());
        // The plan: the queue first, by its primary key, without a sort.
        QSqlQuery plano(db);
        QVERIFY(plano.prepare(QStringLiteral("explain ") + TReservaContatos::SqlCandidato(false)));
        plano.bindValue(QStringLiteral(":campanha"), Campanha);
        plano.bindValue(QStringLiteral(":rid"), IdA);
        plano.bindValue(QStringLiteral(":numero"), NumeroA);
        QVERIFY2(plano.exec(), qPrintable(plano.lastError().text()));
        QVERIFY(plano.next());
        QCOMPARE(plano.value(QStringLiteral("table")).toString(), QStringLiteral("f"));
        QCOMPARE(plano.value(QStringLiteral("key")).toString(), QStringLiteral("PRIMARY"));
        QVERIFY2(!plano.value(QStringLiteral("Extra")).toString().contains(QStringLiteral("filesort")),
                 qPrintable(plano.value(QStringLiteral("Extra")).toString()));
    }

    void everyContactReservedOnceThenNone()
    {
        Campanha_(9);
        TReservaContatos a(*FA), b(*FB);
        QList<int> vistos;
        for (int i = 0; i < 9; ++i) {
            TReserva r;
            QVERIFY((i % 2 ? b : a).Reserva(Campanha, i % 2 ? IdB : IdA, i % 2 ? NumeroB : NumeroA, &r));
            QVERIFY2(!vistos.contains(r.Contato), qPrintable(QString::number(r.Contato)));
            vistos << r.Contato;
        }
        TReserva r;
        QVERIFY(!a.Reserva(Campanha, IdA, NumeroA, &r));
        a.Enfileira(Campanha); // nothing is queued again while the reservations hold
        QVERIFY(!b.Reserva(Campanha, IdB, NumeroB, &r));
        QCOMPARE(a.Situacao(Campanha, IdA).ReservadosOutros, 4);
        QCOMPARE(a.Situacao(Campanha, IdA).Livres, 0);
    }

    // A reservation never handed over goes back to the pool when its lease runs out, and its old
    // holder can no longer turn it into an attempt; one handed to the page stays with its sender.
    void leaseFreesOnlyWhatWasNeverHanded()
    {
        Campanha_(2);
        Vivo(IdA, NumeroA, false);
        TReservaContatos a(*FA), b(*FB);
        TReserva nunca, entregue;
        QVERIFY(a.Reserva(Campanha, IdA, NumeroA, &nunca));
        entregue = EnviaProximo(*FA, IdA, NumeroA, false);
        QCOMPARE(entregue.Contato, 70001);
        F.FDb.Exec(
            QStringLiteral("update talvecast_envios set prazo = now(3) - interval 1 second where estado = "
                           "'reservado'"));
        TReserva r;
        QVERIFY(!b.Reserva(Campanha, IdB, NumeroB, &r)); // not queued yet
        b.Enfileira(Campanha);
        QVERIFY(b.Reserva(Campanha, IdB, NumeroB, &r));
        QCOMPARE(r.Contato, nunca.Contato);
        QVERIFY(!b.Reserva(Campanha, IdB, NumeroB, &r));
        TTentativa velha = Tentativa(nunca, IdA, NumeroA);
        QVERIFY(!a.Abre(velha));
        // A's handed attempt is uncertain while A is away, and only A's page settles it.
        const TSituacaoCampanha s = b.Situacao(Campanha, IdB);
        QCOMPARE(s.Incertos, 1);
        QCOMPARE(s.EmCursoVivos, 0);
        Vivo(IdA, NumeroA, true);
        QCOMPARE(b.Situacao(Campanha, IdB).EmCursoVivos, 1);
        TDiarioEnvios diarioA(*FA), diarioB(*FB);
        diarioA.RemetenteId = IdA;
        diarioB.RemetenteId = IdB;
        QCOMPARE(diarioB.EmAberto(Campanha, NumeroB).size(), 0);
        QCOMPARE(diarioA.EmAberto(Campanha, NumeroA).size(), 1);
        QCOMPARE(diarioA.EmAberto(Campanha, NumeroA).first().Contato, entregue.Contato);
        // An attempt written before senders had an id belongs to the page of its number.
        F.FDb.Exec(
            QStringLiteral("insert into talvecast_envios (chave, campanha, disparo, contato, chat_id, "
                           "remetente, texto_hash, estado, criado, atualizado) values ('antiga', %1, 7000, "
                           "70000, 'x', '%2', 'h', 'na_pagina', now(3), now(3))")
                .arg(Campanha)
                .arg(NumeroB));
        QCOMPARE(diarioA.EmAberto(Campanha, NumeroA).size(), 1);
        QCOMPARE(diarioB.EmAberto(Campanha, NumeroB).size(), 1);
        F.FDb.Exec(QStringLiteral("delete from talvecast_envios where chave = 'antiga'"));
        // A sender starting again frees what it reserved and never handed over.
        TReserva deB;
        QCOMPARE(b.LiberaProprias(IdB), 1);
        b.Enfileira(Campanha);
        QVERIFY(a.Reserva(Campanha, IdA, NumeroA, &deB));
        QCOMPARE(deB.Contato, nunca.Contato);
    }

    // A contact who heard from a live number in the campaign hears the rest from it.
    void stickySenderWhileAlive()
    {
        Campanha_(2, 2); // both contacts assigned to both message rows
        Vivo(IdA, NumeroA, true);
        Vivo(IdB, NumeroB, true);
        QCOMPARE(EnviaProximo(*FA, IdA, NumeroA, true).Contato, 70000); // 7000/70000 from A
        QCOMPARE(EnviaProximo(*FB, IdB, NumeroB, true).Contato, 70001); // 7000/70001 from B
        TReservaContatos a(*FA), b(*FB);
        TReserva r;
        QVERIFY(b.Reserva(Campanha, IdB, NumeroB, &r));
        QCOMPARE(qMakePair(r.Disparo, r.Contato), qMakePair(7001, 70001));
        QVERIFY(!b.Reserva(Campanha, IdB, NumeroB, &r)); // 7001/70000 is A's
        // A away: anyone may serve its contacts.
        Vivo(IdA, NumeroA, false);
        b.Enfileira(Campanha);
        QVERIFY(b.Reserva(Campanha, IdB, NumeroB, &r));
        QCOMPARE(qMakePair(r.Disparo, r.Contato), qMakePair(7001, 70000));
        // A closed campaign's queue goes; another campaign's stays.
        F.FDb.Exec(QStringLiteral("insert into talvecast_fila values (700, 7000, 1), (701, 7000, 1)"));
        b.EsvaziaFila(Campanha);
        QCOMPARE(Scalar(QStringLiteral("select group_concat(campanha) from talvecast_fila")),
                 QStringLiteral("701"));
    }

    void campaignClosedOnceWhenNothingLeft()
    {
        Campanha_(2);
        TEstadoCampanha a(*FA), b(*FB);
        QVERIFY(!a.EncerraSeConcluida(Campanha));
        F.FDb.Exec(QStringLiteral("update whatsap_disparo_contatos set enviado = 'S' where contato = 70000"));
        QVERIFY(!b.EncerraSeConcluida(Campanha)); // one still pending
        F.FDb.Exec(QStringLiteral("update whatsap_disparo_contatos set enviado = 'C' where contato = 70001"));
        QVERIFY(b.EncerraSeConcluida(Campanha));
        QVERIFY(!a.EncerraSeConcluida(Campanha));
        QCOMPARE(Scalar(QStringLiteral(
                     "select group_concat(distinct status) from whatsap_disparo where campanha = "
                     "700")),
                 QStringLiteral("E"));
    }

    void pauseAskedByOneIsSeenByAll()
    {
        Campanha_(1);
        TReservaContatos a(*FA), b(*FB);
        QVERIFY(!b.Pausada(Campanha));
        a.Pausa(Campanha, NumeroA);
        QVERIFY(b.Pausada(Campanha));
        QVERIFY(!b.Pausada(Campanha + 1));
        a.Pausa(Campanha, NumeroA); // asked twice
        b.Retoma(Campanha);
        QVERIFY(!a.Pausada(Campanha));
    }

    void sendersListedWithWhatTheySent()
    {
        Campanha_(3);
        QTemporaryDir dir;
        TRemetentes ra(*FA, dir.filePath(QStringLiteral("a/remetente.id")));
        const QString id = ra.Id();
        QVERIFY(!QUuid::fromString(id).isNull());
        QCOMPARE(TRemetentes(*FA, dir.filePath(QStringLiteral("a/remetente.id"))).Id(), id); // kept
        ra.Inicia(Campanha, NumeroA);
        EnviaProximo(*FA, id, NumeroA, true);
        EnviaProximo(*FA, id, NumeroA, false);
        Vivo(IdB, NumeroB, false);
        EnviaProximo(*FB, IdB, NumeroB, true);
        const QList<TRemetenteCampanha> lista = ra.DaCampanha(Campanha);
        QCOMPARE(lista.size(), 2);
        QCOMPARE(TextoRemetentes(lista),
                 QStringLiteral("Remetentes: %1 (1 enviado(s), 1 incerto(s), ativo, este); %2 (1 enviado(s), "
                                "parado)")
                     .arg(NumeroA, NumeroB));
        ra.Para();
        QVERIFY(!ra.DaCampanha(Campanha).first().Vivo);
    }
};

QTEST_GUILESS_MAIN(TstReservaContatos)
#include "tst_reservacontatos.moc"
