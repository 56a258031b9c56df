// The sending governor in whole runs: the sender without a window (the dispatch, the journal, the
// governor) against a real MariaDB and the simulated web client in real Chromium, on a clock the
// test program shifts. A run stopped by the daily cap goes on by itself on the next day; a run that
// reaches quiet hours across midnight waits and goes on; a service that refuses every send pauses
// the number, and a sender started again does not resume by itself.

#include "app/uBotDAO.h"
#include "app/uDiarioEnvios.h"
#include "app/uRegistroGovernador.h"
#include "tests/db/DbFixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A day well before today, so that the shifted clock is behind the page's own: the page's messages
// are then never older than the attempts that sent them.
QDate DiaDeTeste(int n)
{
    return QDate::currentDate().addDays(-2 * n);
}

} // namespace

class TstGovernador : public QObject
{
    Q_OBJECT

private:
    TTestServer FServer = TTestServer::FromEnvironment();
    TTestDatabase FDb{FServer};
    QTemporaryDir FPasta;
    std::unique_ptr<TBotDAO> FDao;

    QStringList Column(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("fixture-%1").arg(FDb.Name())));
        if (!q.exec(sql))
            qFatal("%s", qPrintable(q.lastError().text()));
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    QString Scalar(const QString &sql) { return FDb.Scalar(sql).toString(); }

    // Campaign `campanha` with `contatos` pending contacts of its own.
    void Campanha(int campanha, int contatos)
    {
        FDb.Exec(
            QStringLiteral("insert into whatsap_disparo (codigo, campanha, imagem, titulo, texto, status, "
                           "empresa, lista) values (%1, %1, '', 'Oferta %1', 'Texto %1', 'A', 1, 'L')")
                .arg(campanha));
        for (int i = 0; i < contatos; ++i) {
            const int contato = campanha * 100 + i;
            FDb.Exec(
                QStringLiteral("insert into whatsap_contatos (codigo, nome, telefone, whatsapp, validado, "
                               "ativo) values (%1, 'Cliente %1', '11 9%2-%3', 'S', 'S', 'S')")
                    .arg(contato)
                    .arg(6000 + campanha % 1000)
                    .arg(1000 + i));
            FDb.Exec(QStringLiteral("insert into whatsap_disparo_contatos (disparo, contato, enviado) values "
                                    "(%1, %2, 'N')")
                         .arg(campanha)
                         .arg(contato));
        }
    }
    void Governador(const TConfigGovernador &c, int tempo)
    {
        FDb.Exec(QStringLiteral("update cliente set disparos_tempo = %1, disparos_quebra = 0, "
                                "disparos_tempo_quebra = 0 where codigo = 1")
                     .arg(tempo));
        TRitmoDisparo ritmo;
        ritmo.TempoSegundos = tempo;
        QString erro;
        QVERIFY2(TRegistroGovernador(*FDao).Grava(1, c, ritmo, &erro), qPrintable(erro));
    }
    static TConfigGovernador Ligado()
    {
        TConfigGovernador c;
        c.Ligado = true;
        c.LimiteDiario = 100;
        c.LimiteHora = 100;
        c.RecusasSeguidas = 3;
        return c;
    }

    struct TSaida
    {
        int Codigo = -1;
        QByteArray Texto;
        // The lines of the log and the notifications (not the window's governor line) that hold
        // `trecho`.
        int Linhas(const QString &trecho) const
        {
            int n = 0;
            for (const QByteArray &l : Texto.split('\n'))
                if (!l.startsWith("GOVERNADOR ") && QString::fromUtf8(l).contains(trecho))
                    ++n;
            return n;
        }
    };
    TSaida Executa(int campanha, const QStringList &extra, const QProcessEnvironment &env = {})
    {
        QProcess p;
        QProcessEnvironment e = env.isEmpty() ? QProcessEnvironment::systemEnvironment() : env;
        e.insert(QStringLiteral("TALVECAST_AUTODELAY"), QStringLiteral("300"));
        p.setProcessEnvironment(e);
        p.start(QStringLiteral(TALVECAST_DISPARO_AUTOMATICO),
                QStringList{FPasta.path(), QString::number(campanha)} + extra);
        TSaida s;
        if (!p.waitForFinished(240000)) {
            p.kill();
            p.waitForFinished(10000);
        } else if (p.exitStatus() == QProcess::NormalExit) {
            s.Codigo = p.exitCode();
        }
        s.Texto = p.readAllStandardOutput() + p.readAllStandardError();
        return s;
    }
    static QString Relogio(int dia, const QString &hora)
    {
        return DiaDeTeste(dia).toString(Qt::ISODate) + QLatin1Char('T') + hora;
    }

private slots:
    void initTestCase()
    {
        TALVECAST_REQUIRE_DB(FServer);
        FDb.Create(QStringLiteral("tst_governador"), true, true);
        WriteErpConnection(FPasta.filePath(QStringLiteral("ERP.INI")), FServer, FDb.Name(), FServer.Port);
        FDao = std::make_unique<TBotDAO>(nullptr, FPasta.filePath(QStringLiteral("ERP.INI")));
        TDiarioEnvios(*FDao).Prepara();
        const TSaida p = Executa(0, {QStringLiteral("--parear")});
        QVERIFY2(p.Codigo == 0 && p.Texto.contains("PAREADO"), p.Texto.constData());
    }
    void init() { FDb.Exec(QStringLiteral("delete from talvecast_pausas")); }
    void cleanupTestCase() { FDao.reset(); }

    void dailyCapResumesTheNextDay()
    {
        TConfigGovernador c = Ligado();
        c.LimiteDiario = 2;
        Governador(c, 1);
        Campanha(951, 4);
        const TSaida s = Executa(951, {QStringLiteral("--relogio"), Relogio(1, QStringLiteral("23:59:48"))});
        QVERIFY2(s.Codigo == 0, s.Texto.constData());
        // Two on the first day, the other two after midnight, all confirmed.
        QCOMPARE(Column(QStringLiteral(
                     "select concat(date(criado), '=', count(*)) from talvecast_envios where "
                     "campanha = 951 and estado = 'confirmado' group by date(criado) order by 1")),
                 (QStringList{DiaDeTeste(1).toString(Qt::ISODate) + QStringLiteral("=2"),
                              DiaDeTeste(1).addDays(1).toString(Qt::ISODate) + QStringLiteral("=2")}));
        QCOMPARE(
            Scalar(QStringLiteral("select min(time(criado)) >= '00:00:00' and max(time(criado)) < "
                                  "'00:01:00' from talvecast_envios where campanha = 951 and date(criado) "
                                  "= '%1'")
                       .arg(DiaDeTeste(1).addDays(1).toString(Qt::ISODate))),
            QStringLiteral("1"));
        // The hold is logged once, with its reason and its end.
        QCOMPARE(
            s.Linhas(QStringLiteral("Proteção do número: próximo envio em %1 às 00:00:00 (limite diário: 2 "
                                    "de 2 hoje)")
                         .arg(DiaDeTeste(1).addDays(1).toString(QStringLiteral("dd/MM/yyyy")))),
            1);
        // The window's line: today's count against the cap.
        QVERIFY2(s.Texto.contains("GOVERNADOR N\xc3\xbamero "), s.Texto.constData());
        QVERIFY2(s.Texto.contains(": 2 de 2 envios hoje"), s.Texto.constData());
    }

    void quietHoursAcrossMidnightWaitAndGoOn()
    {
        TConfigGovernador c = Ligado();
        c.SilencioInicio = QTime(23, 59, 57);
        c.SilencioFim = QTime(0, 0, 8);
        Governador(c, 3);
        Campanha(952, 4);
        const TSaida s = Executa(952, {QStringLiteral("--relogio"), Relogio(2, QStringLiteral("23:59:50"))});
        QVERIFY2(s.Codigo == 0, s.Texto.constData());
        QCOMPARE(
            Scalar(QStringLiteral("select count(*) from talvecast_envios where campanha = 952 and estado = "
                                  "'confirmado'")),
            QStringLiteral("4"));
        // None in the quiet hours; some before, the rest after.
        QCOMPARE(Scalar(QStringLiteral("select count(*) from talvecast_envios where campanha = 952 and "
                                       "(time(criado) >= '23:59:57' or time(criado) < '00:00:08')")),
                 QStringLiteral("0"));
        QVERIFY(Scalar(QStringLiteral(
                           "select count(*) from talvecast_envios where campanha = 952 and date(criado) "
                           "= '%1'")
                           .arg(DiaDeTeste(2).toString(Qt::ISODate)))
                    .toInt() >= 1);
        QVERIFY(Scalar(QStringLiteral(
                           "select count(*) from talvecast_envios where campanha = 952 and date(criado) "
                           "> '%1'")
                           .arg(DiaDeTeste(2).toString(Qt::ISODate)))
                    .toInt() >= 1);
        QCOMPARE(s.Linhas(QStringLiteral("(horário de silêncio das 23:59:57 às 00:00:08)")), 1);
    }

    void refusedSendsPauseTheNumber()
    {
        TConfigGovernador c = Ligado();
        c.VariacaoSegundos = 1;
        Governador(c, 2);
        Campanha(953, 12);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TALVECAST_PRAZO_CONFIRMACAO_MS"), QStringLiteral("3000"));
        const TSaida s = Executa(953, {QStringLiteral("--sim"), QStringLiteral("rejectSend=all")}, env);
        QVERIFY2(s.Codigo == 3, s.Texto.constData());
        QCOMPARE(s.Linhas(QStringLiteral("pausados automaticamente: 3 envio(s) seguido(s) recusado(s) pelo "
                                         "WhatsApp")),
                 3); // said when it trips, as a desktop notification, and when the run stops
        QCOMPARE(s.Linhas(QStringLiteral("Envios do número")), 2);
        QVERIFY2(s.Texto.contains("AVISO DISPARO WHATSAP: Envios do n\xc3\xbamero"), s.Texto.constData());
        QVERIFY(s.Linhas(QStringLiteral("Disparo interrompido: envios pausados automaticamente")) == 1);
        // The run stopped: not every contact was tried, and the pause is kept.
        const int tentativas =
            Scalar(QStringLiteral("select count(*) from talvecast_envios where campanha = 953")).toInt();
        QVERIFY2(tentativas >= 3 && tentativas < 12, qPrintable(QString::number(tentativas)));
        QCOMPARE(Scalar(QStringLiteral("select count(*) from talvecast_pausas where liberado is null")),
                 QStringLiteral("1"));

        // Started again (as by a service manager, the service working again), it sends nothing.
        const TSaida outra = Executa(953, {});
        QVERIFY2(outra.Codigo == 3, outra.Texto.constData());
        QCOMPARE(outra.Linhas(QStringLiteral("estão pausados automaticamente desde")), 1);
        QCOMPARE(Scalar(QStringLiteral("select count(*) from talvecast_envios where campanha = 953")).toInt(),
                 tentativas);
        QCOMPARE(Scalar(QStringLiteral("select count(*) from talvecast_pausas where liberado is null")),
                 QStringLiteral("1"));

        // The operator's start lifts it (recorded), and the contacts never tried are sent.
        const TSaida liberada = Executa(953, {QStringLiteral("--operador")});
        QCOMPARE(liberada.Linhas(QStringLiteral("liberada pelo operador ao iniciar o disparo")), 1);
        QCOMPARE(Scalar(QStringLiteral("select count(*) from talvecast_pausas where liberado is not null")),
                 QStringLiteral("1"));
        QCOMPARE(
            Scalar(QStringLiteral("select count(distinct contato) from talvecast_envios where campanha = 953 "
                                  "and estado = 'confirmado'"))
                .toInt(),
            12 -
                Scalar(QStringLiteral("select count(distinct contato) from talvecast_envios where campanha = "
                                      "953 and estado = 'nao_enviado'"))
                    .toInt());
    }
};

QTEST_GUILESS_MAIN(TstGovernador)
#include "tst_governador.moc"
