// A campaign sent by a program that is killed (SIGKILL) at random moments and started again until
// the campaign ends, against a real MariaDB and the simulated web client in real Chromium, which
// keeps its chats and what its service delivered in the browser profile, as the real one does.
// Afterwards every contact received its message exactly once, the send journal and "enviado" agree
// with what the service delivered, and the campaign is closed.
//
// The moments come from a seed, printed with them; TALVECAST_KILL_SEED repeats a run.

#include "tests/db/DbFixture.h"

#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// Campaign number that is passed to the program on its command line and stored in its message
// rows. The three rows use codes 9000 to 9002, which are written out in the queries below, so the
// codes have to be changed together with it.
constexpr int Campanha = 900;
// A multiple of three, so the three message rows get 20 contacts each. Contact numbers are 1000 +
// i, which stays at four digits up to i = 8999.
constexpr int Contatos = 60;
// How many starts are to be killed. The loop allows six more starts than this, so after the
// seventh kill the campaign still has up to six undisturbed starts to finish in.
constexpr int Mortes = 7;

// The number as stored in the contact table: i = 5 gives "11 97777-1005".
QString Telefone(int i)
{
    return QStringLiteral("11 97777-%1").arg(1000 + i);
}
QString ChatId(int i)
{
    return QStringLiteral("55117777%1@c.us").arg(1000 + i);
}

} // namespace

class TstDisparoInterrompido : public QObject
{
    Q_OBJECT

private:
    TTestServer FServer = TTestServer::FromEnvironment();
    TTestDatabase FDb{FServer};
    // Handed to each start of the program and kept for the whole test, so that a start finds what
    // the killed one before it left behind.
    QTemporaryDir FPasta;
    QTemporaryDir FImagens;
    QString FRelato; // seed and moments, printed on failure

    // First column of each result row as text, in the order the server returns them. A query that
    // fails ends the test process, since an empty list could otherwise pass for a result.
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

    // Starts the program and returns at once; EsperaLinha is what waits for it to get anywhere.
    // The process has this object as parent, so it is still released when a failed check leaves
    // the slot before its delete.
    QProcess *Inicia(const QStringList &extra = {})
    {
        auto *p = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TALVECAST_AUTODELAY"), QStringLiteral("300"));
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::SeparateChannels);
        p->start(QStringLiteral(TALVECAST_DISPARO_AUTOMATICO),
                 QStringList{FPasta.path(), QString::number(Campanha)} + extra);
        return p;
    }
    // Adds the output to saida until the marker shows up, the time is over or the process has
    // ended. The marker is searched in the whole text gathered so far, so it may arrive in pieces
    // or together with other lines.
    static bool EsperaLinha(QProcess *p, QByteArray &saida, const QByteArray &linha, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (!saida.contains(linha) && t.elapsed() < ms && p->state() != QProcess::NotRunning) {
            p->waitForReadyRead(100);
            saida += p->readAllStandardOutput();
        }
        // Output written just before the process ended can still be waiting here after the loop
        // has stopped.
        saida += p->readAllStandardOutput();
        return saida.contains(linha);
    }

private slots:
    void initTestCase()
    {
        TALVECAST_REQUIRE_DB(FServer);
        FDb.Create(QStringLiteral("tst_disparo_interrompido"), true, true);
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(FImagens.filePath(QStringLiteral("promo.png"))));
        FDb.Exec(QStringLiteral(
                     "update cliente set disparos_tempo = 0, disparos_quebra = 0, disparos_tempo_quebra = "
                     "0, diretorio_imagem = '%1/' where codigo = 1")
                     .arg(FImagens.path()));
        FDb.Exec(QStringLiteral("insert into midia (codigo, url, arquivo) values (90, '', 'promo.png')"));
        // Three message rows in rotation, the second with an image.
        FDb.Exec(QStringLiteral(
                     "insert into whatsap_disparo (codigo, campanha, imagem, titulo, texto, status, empresa, "
                     "lista) values (9000, %1, '', 'Oferta A', 'Texto A', 'A', 1, 'L'), (9001, %1, '90', "
                     "'Oferta B', 'Texto B', 'A', 1, 'L'), (9002, %1, '', 'Oferta C', 'Texto C', 'A', 1, "
                     "'L')")
                     .arg(Campanha));
        for (int i = 0; i < Contatos; ++i) {
            FDb.Exec(QStringLiteral(
                         "insert into whatsap_contatos (codigo, nome, telefone, whatsapp, validado, ativo) "
                         "values (%1, 'Cliente %2', '%3', 'S', 'S', 'S')")
                         .arg(90000 + i)
                         .arg(i)
                         .arg(Telefone(i)));
            // Contacts take the message rows in turn: contact 0 goes to 9000, 1 to 9001, 2 to 9002
            // and 3 to 9000 again.
            FDb.Exec(QStringLiteral(
                         "insert into whatsap_disparo_contatos (disparo, contato, enviado) values (%1, %2, "
                         "'N')")
                         .arg(9000 + i % 3)
                         .arg(90000 + i));
        }
        WriteErpConnection(FPasta.filePath(QStringLiteral("ERP.INI")), FServer, FDb.Name(), FServer.Port);
    }

    void killedAtAnyMomentSendsEachOnce()
    {
        const quint32 seed = qEnvironmentVariableIsSet("TALVECAST_KILL_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("TALVECAST_KILL_SEED"))
                                 : quint32(QDateTime::currentMSecsSinceEpoch());
        QRandomGenerator rng(seed);
        FRelato = QStringLiteral("semente %1; mortes (ms depois da sessão pronta):").arg(seed);
        // Paired once in order: the browser writes the saved login out lazily, and a start killed
        // seconds after pairing would lose it.
        {
            QProcess *p = Inicia({QStringLiteral("--parear")});
            QByteArray saida;
            QVERIFY2(EsperaLinha(p, saida, "PAREADO", 120000),
                     qPrintable(QString::fromUtf8(saida + p->readAllStandardError())));
            // The pairing run has to end by itself with code 0; only then do the starts that get
            // killed begin.
            QVERIFY(p->waitForFinished(60000));
            QCOMPARE(p->exitCode(), 0);
            delete p;
        }
        int mortes = 0;
        bool terminou = false;
        // At most 13 starts. A start that finishes the campaign ends the loop early, even if fewer
        // than seven were killed.
        for (int vez = 0; vez < Mortes + 6 && !terminou; ++vez) {
            QProcess *p = Inicia();
            QByteArray saida;
            QVERIFY2(EsperaLinha(p, saida, "SESSAO PRONTA", 120000),
                     qPrintable(FRelato + QStringLiteral("\n") +
                                QString::fromUtf8(saida + p->readAllStandardError())));
            if (mortes < Mortes) {
                // Anywhere from the settling of the last run's sends to the end of the campaign.
                const int ms = int(rng.bounded(1500));
                // Noted before the wait, so a failure in this round already shows its moment.
                FRelato += QStringLiteral(" %1").arg(ms);
                QElapsedTimer t;
                t.start();
                // Reading in short steps also lets QProcess notice that the program has ended, as
                // no event loop runs here.
                while (t.elapsed() < ms && p->state() != QProcess::NotRunning) {
                    p->waitForReadyRead(20);
                    saida += p->readAllStandardOutput();
                }
                // A program that ended before its moment does not count as killed; its exit code
                // is judged below like that of an undisturbed run.
                if (p->state() != QProcess::NotRunning) {
                    ::kill(pid_t(p->processId()), SIGKILL);
                    ++mortes;
                }
                // The killed process must be gone before the next start opens the same folder.
                p->waitForFinished(30000);
            } else {
                QVERIFY2(p->waitForFinished(300000), qPrintable(FRelato));
            }
            saida += p->readAllStandardOutput();
            // A killed process reports CrashExit, so only a run that ended by itself with code 0
            // stops the loop.
            terminou = p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
            // Code 3 is accepted and leads to another start. Any other code except 0 fails at
            // once, with both output channels in the message.
            if (p->exitStatus() == QProcess::NormalExit && p->exitCode() != 0 && p->exitCode() != 3)
                QFAIL(qPrintable(FRelato + QStringLiteral("\nsaída %1:\n").arg(p->exitCode()) +
                                 QString::fromUtf8(saida + p->readAllStandardError())));
            delete p;
        }
        qInfo("%s", qPrintable(FRelato));
        QVERIFY2(terminou, qPrintable(FRelato));

        // What the service delivered, read back from the simulated client's profile.
        QProcess *p = Inicia({QStringLiteral("--conversas")});
        QByteArray saida;
        QVERIFY2(EsperaLinha(p, saida, "CONVERSAS ", 120000), qPrintable(FRelato));
        p->waitForFinished(30000);
        // The marker may have arrived before the end of its line, so the rest is read once the
        // process has ended and only then parsed.
        saida += p->readAllStandardOutput();
        // "CONVERSAS " is 10 characters long; the JSON runs from there to the end of that line.
        const QByteArray json = saida.mid(saida.indexOf("CONVERSAS ") + 10).split('\n').first();
        const QJsonArray entregues = QJsonDocument::fromJson(json).array();
        QHash<QString, int> porChat;
        for (const QJsonValue &v : entregues)
            ++porChat[v.toObject().value(QStringLiteral("chatId")).toString()];
        // Zero would be a lost message and two a repeated one. A chat that got nothing has no
        // entry in the hash, and value() gives 0 for it.
        for (int i = 0; i < Contatos; ++i)
            QVERIFY2(porChat.value(ChatId(i)) == 1,
                     qPrintable(FRelato + QStringLiteral("\n%1 recebeu %2 mensagem(ns)")
                                              .arg(ChatId(i))
                                              .arg(porChat.value(ChatId(i)))));

        // The database agrees: every assignment sent, one confirmed attempt each, nothing left open.
        QCOMPARE(Column(QStringLiteral(
                     "select distinct enviado from whatsap_disparo_contatos where disparo between "
                     "9000 and 9002")),
                 QStringList{QStringLiteral("S")});
        // This count and the next belong together: 60 different contacts and 60 rows in total
        // leave exactly one confirmed row for each. A contact confirmed twice would pass here and
        // make 61 below.
        QCOMPARE(Column(QStringLiteral(
                            "select count(distinct contato) from talvecast_envios where campanha = %1 and "
                            "estado = 'confirmado'")
                            .arg(Campanha)),
                 QStringList{QString::number(Contatos)});
        QCOMPARE(
            Column(QStringLiteral("select count(*) from talvecast_envios where campanha = %1 and estado = "
                                  "'confirmado'")
                       .arg(Campanha)),
            QStringList{QString::number(Contatos)});
        // Not limited to the campaign: no row of the journal may be left in either of these two
        // states.
        QCOMPARE(Column(QStringLiteral("select count(*) from talvecast_envios where estado in ('entregando', "
                                       "'na_pagina')")),
                 QStringList{QStringLiteral("0")});
        // The campaign has three message rows, so a single 'E' means that each of them was closed.
        QCOMPARE(Column(QStringLiteral("select distinct status from whatsap_disparo where campanha = %1")
                            .arg(Campanha)),
                 QStringList{QStringLiteral("E")});
    }
};

// The browser runs in the child processes, so this one needs no GUI application.
QTEST_GUILESS_MAIN(TstDisparoInterrompido)
#include "tst_disparo_interrompido.moc"
