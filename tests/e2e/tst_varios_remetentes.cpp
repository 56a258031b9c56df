// Three senders on one campaign: separate programs, each with its own folder, simulated client and
// number, on the real MariaDB of the test run. One is killed (SIGKILL) in the middle and started
// again. Afterwards every contact received exactly one message (from the three clients' delivered
// messages together), the journal agrees, the killed sender's open sends were settled from its own
// page once it came back, and the campaign was closed and notified once. A sender with several
// senders switched off in its ERP.INI sends alone, as one program always did.

#include "tests/db/DbFixture.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// Row codes are built from this number: campaign 910 gets disparo 9100 and contacts 91000 to
// 91035. With 100 contacts or more the codes would run into those of campaign 911.
constexpr int Campanha = 910;
constexpr int Contatos = 36;
constexpr int Remetentes = 3;
constexpr int CampanhaSozinho = 920;
constexpr int ContatosSozinho = 8;

// Sender 0 gets 5511900000101 and sender 2 gets 5511900000103. The two padded digits keep the
// length constant up to i = 98.
QString Numero(int i)
{
    return QStringLiteral("55119000001%1").arg(i + 1, 2, 10, QLatin1Char('0'));
}
QString ChatId(const QString &prefixo, int i)
{
    return QStringLiteral("5511%1%2@c.us").arg(prefixo).arg(1000 + i);
}

} // namespace

class TstVariosRemetentes : public QObject
{
    Q_OBJECT

private:
    TTestServer FServer = TTestServer::FromEnvironment();
    // Built from FServer, so it has to stay declared after it: members are initialised in
    // declaration order.
    TTestDatabase FDb{FServer};
    // One folder per sender, kept for the whole run. The pairing done in initTestCase and the
    // sender's id file live on here between starts, which is what lets a killed sender come back
    // as itself.
    QTemporaryDir FPastas[Remetentes];
    // Counts starts across all senders, so no two runs write to the same output file, even when a
    // sender is started again.
    int FSaidas = 0;

    QString Scalar(const QString &sql) { return FDb.Scalar(sql).toString(); }

    QString Saida(int i, int vez) const
    {
        return FPastas[i].filePath(QStringLiteral("saida-%1.txt").arg(vez));
    }
    // Starts the program on sender i's folder and returns without waiting. Output goes to files,
    // not pipes: a test can wait on one process while the others keep writing without filling a
    // pipe, and what a killed process wrote can still be read. The caller deletes the process;
    // after a failed check it is left to its parent, the test object.
    QProcess *Inicia(int i, const QStringList &extra = {})
    {
        auto *p = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TALVECAST_AUTODELAY"), QStringLiteral("300"));
        env.insert(QStringLiteral("TALVECAST_SIM_ME"), Numero(i));
        env.insert(QStringLiteral("TALVECAST_PRAZO_RESERVA"), QStringLiteral("20"));
        p->setProcessEnvironment(env);
        // The counter moves on here, so the next two lines subtract 1 to name the same run. The
        // property is how Texto and Erros find the files later.
        p->setStandardOutputFile(Saida(i, FSaidas++));
        p->setStandardErrorFile(Saida(i, FSaidas - 1) + QStringLiteral(".err"));
        p->setProperty("saida", Saida(i, FSaidas - 1));
        p->start(QStringLiteral(TALVECAST_DISPARO_AUTOMATICO),
                 QStringList{FPastas[i].path(), QString::number(Campanha)} + extra);
        return p;
    }
    // Rereads the whole file on each call, so it works during the run and after it. A file that
    // can't be opened gives an empty string.
    static QString Texto(QProcess *p)
    {
        QFile f(p->property("saida").toString());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // The standard error's lines of the program itself (the browser's own are left out), for a failure.
    static QString Erros(QProcess *p)
    {
        QFile f(p->property("saida").toString() + QStringLiteral(".err"));
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        QStringList linhas;
        for (const QString &l : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')))
            if (!l.startsWith(QLatin1Char('[')) && !l.trimmed().isEmpty())
                linhas << l;
        // Keeps the last 8 lines: of 20 it skips 12, and of 5 the negative start becomes 0 and all
        // stay.
        return linhas.mid(qMax(qsizetype(0), linhas.size() - 8)).join(QLatin1Char('\n'));
    }
    // The state is checked first because waitForFinished returns false for a process that has
    // already ended. True only means it is not running, so callers also check the exit code or the
    // output.
    static bool EsperaFim(QProcess *p, int ms)
    {
        return p->state() == QProcess::NotRunning || p->waitForFinished(ms);
    }
    // Empty until the sender has written its id file, so callers that poll have to read it again
    // each time.
    QString IdDe(int i) const
    {
        QFile f(FPastas[i].filePath(QStringLiteral("remetente.id")));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).trimmed() : QString();
    }
    // What each simulated client's service delivered, counted per chat.
    void Entregues(int i, QHash<QString, int> &porChat)
    {
        // Runs the program once more on the same folder, so the sender's own run must have ended
        // before this is called.
        QProcess *p = Inicia(i, {QStringLiteral("--conversas")});
        QVERIFY(EsperaFim(p, 120000));
        const QString texto = Texto(p);
        const qsizetype at = texto.indexOf(QStringLiteral("CONVERSAS "));
        QVERIFY2(at >= 0, qPrintable(texto));
        // The 10 is the length of "CONVERSAS ". The JSON array is expected on the rest of that one
        // line, and whatever is printed after it is cut off.
        const QString json = texto.mid(at + 10).section(QLatin1Char('\n'), 0, 0);
        // Adds to the caller's counts without clearing them. Passing one hash through all senders
        // makes a contact served by two of them show up as 2.
        for (const QJsonValue &v : QJsonDocument::fromJson(json.toUtf8()).array())
            ++porChat[v.toObject().value(QStringLiteral("chatId")).toString()];
        delete p;
    }
    // Creates an open campaign (status A) with every contact unsent (N), the starting point from
    // which the tests expect E and S. For campaign 910 and i = 5 it writes contact 91005 with
    // telephone 11 96555-1005.
    void Contatos_(int campanha, int contatos, const QString &prefixo)
    {
        FDb.Exec(
            QStringLiteral("insert into whatsap_disparo (codigo, campanha, imagem, titulo, texto, status, "
                           "empresa, lista) values (%1, %2, '', 'Oferta %2', 'Texto %2', 'A', 1, 'L')")
                .arg(campanha * 10)
                .arg(campanha));
        for (int i = 0; i < contatos; ++i) {
            FDb.Exec(
                QStringLiteral("insert into whatsap_contatos (codigo, nome, telefone, whatsapp, validado, "
                               "ativo) values (%1, 'Cliente %2', '11 9%3-%4', 'S', 'S', 'S')")
                    .arg(campanha * 100 + i)
                    .arg(i)
                    .arg(prefixo)
                    .arg(1000 + i));
            FDb.Exec(
                QStringLiteral("insert into whatsap_disparo_contatos (disparo, contato, enviado) values (%1, "
                               "%2, 'N')")
                    .arg(campanha * 10)
                    .arg(campanha * 100 + i));
        }
    }

private slots:
    void initTestCase()
    {
        TALVECAST_REQUIRE_DB(FServer);
        FDb.Create(QStringLiteral("tst_varios_remetentes"), true, true);
        // Without pacing the campaigns run through quickly.
        FDb.Exec(QStringLiteral(
            "update cliente set disparos_tempo = 0, disparos_quebra = 0, disparos_tempo_quebra "
            "= 0 where codigo = 1"));
        Contatos_(Campanha, Contatos, QStringLiteral("6555"));
        Contatos_(CampanhaSozinho, ContatosSozinho, QStringLiteral("6444"));
        // Each sender pairs once, in order: the browser writes the saved login out lazily.
        QList<QProcess *> pareando;
        for (int i = 0; i < Remetentes; ++i) {
            WriteErpConnection(FPastas[i].filePath(QStringLiteral("ERP.INI")), FServer, FDb.Name(),
                               FServer.Port);
            pareando << Inicia(i, {QStringLiteral("--parear")});
        }
        // All three are already running by now; only the waiting is in order. The time limit for
        // each one starts when its turn comes.
        for (QProcess *p : pareando) {
            QVERIFY(EsperaFim(p, 180000));
            QVERIFY2(p->exitCode() == 0 && Texto(p).contains(QStringLiteral("PAREADO")),
                     qPrintable(Texto(p)));
            delete p;
        }
    }

    void threeSendersOneKilledEachContactOnce()
    {
        QList<QProcess *> p;
        for (int i = 0; i < Remetentes; ++i)
            p << Inicia(i);
        // The second sender is killed once it has sent a few.
        const int morto = 1;
        QElapsedTimer relogio;
        relogio.start();
        int confirmados = 0;
        // Three ways out: enough confirmed sends, the time limit, or the sender ending by itself.
        // The check after the loop tells the first from the other two.
        while (relogio.elapsed() < 240000 && p[morto]->state() != QProcess::NotRunning) {
            const QString id = IdDe(morto);
            if (!id.isEmpty())
                confirmados =
                    Scalar(QStringLiteral("select count(*) from talvecast_envios where remetente_id = "
                                          "'%1' and estado = 'confirmado'")
                               .arg(id))
                        .toInt();
            if (confirmados >= 3)
                break;
            QTest::qWait(50);
        }
        QVERIFY2(confirmados >= 3, qPrintable(Texto(p[morto]) + Erros(p[morto])));
        ::kill(pid_t(p[morto]->processId()), SIGKILL);
        // The process has to be gone before the journal is read, so that it can't start another
        // send after the query.
        QVERIFY(EsperaFim(p[morto], 30000));
        const QString idMorto = IdDe(morto);
        // What the kill left open: handed to its page (uncertain) or only reserved.
        const QString abertos =
            Scalar(QStringLiteral("select group_concat(codigo) from talvecast_envios where "
                                  "remetente_id = '%1' and estado in ('entregando', "
                                  "'na_pagina')")
                       .arg(idMorto));
        // group_concat gives NULL when no row matches, which reads as empty. The kill may fall
        // between two sends, so both outcomes are valid and the checks below depend on which one
        // occurred.
        qInfo("open after the kill: %s", qPrintable(abertos.isEmpty() ? QStringLiteral("none") : abertos));

        // The others finish what they can: the campaign closed, or open with the killed one's sends.
        for (int i = 0; i < Remetentes; ++i) {
            if (i == morto)
                continue;
            QVERIFY2(EsperaFim(p[i], 300000), qPrintable(Texto(p[i])));
            // Both exit codes are accepted because whether these two can close the campaign
            // depends on what the kill left open.
            QVERIFY2(
                p[i]->exitStatus() == QProcess::NormalExit &&
                    (p[i]->exitCode() == 0 || p[i]->exitCode() == 3),
                qPrintable(QStringLiteral("saída %1 (%2)\n").arg(p[i]->exitCode()).arg(p[i]->exitStatus()) +
                           Texto(p[i]) + Erros(p[i])));
        }
        // While a send of the killed sender is unsettled, nobody else may close the campaign. With
        // nothing open, the status is not checked until the end.
        if (!abertos.isEmpty())
            QCOMPARE(Scalar(QStringLiteral("select max(status) from whatsap_disparo where campanha = %1")
                                .arg(Campanha)),
                     QStringLiteral("A"));
        // The killed sender comes back, settles its own sends from its page and ends the campaign.
        QProcess *volta = Inicia(morto);
        // Here only 0 will do, unlike for the other two: no sender is left to wait for.
        QVERIFY2(EsperaFim(volta, 300000), qPrintable(Texto(volta)));
        QVERIFY2(volta->exitStatus() == QProcess::NormalExit && volta->exitCode() == 0,
                 qPrintable(Texto(volta)));
        // Joins the list so that its output is counted for the notice below and it is deleted with
        // the rest.
        p << volta;

        QHash<QString, int> porChat;
        for (int i = 0; i < Remetentes; ++i)
            Entregues(i, porChat);
        // A count of 0 is a lost message and 2 a duplicate, for instance one sent before the kill
        // and again afterwards.
        for (int i = 0; i < Contatos; ++i)
            QVERIFY2(porChat.value(ChatId(QStringLiteral("6555"), i)) == 1,
                     qPrintable(QStringLiteral("%1 recebeu %2 mensagem(ns)")
                                    .arg(ChatId(QStringLiteral("6555"), i))
                                    .arg(porChat.value(ChatId(QStringLiteral("6555"), i)))));

        // The distinct values collapse to a single "S" only if no contact is still N; a mix would
        // show both letters.
        QCOMPARE(
            Scalar(QStringLiteral("select group_concat(distinct enviado) from whatsap_disparo_contatos where "
                                  "disparo = %1")
                       .arg(Campanha * 10)),
            QStringLiteral("S"));
        QCOMPARE(
            Scalar(QStringLiteral("select count(*) from talvecast_envios where campanha = %1 and estado = "
                                  "'confirmado'")
                       .arg(Campanha)),
            QString::number(Contatos));
        // Needed beside the count above: 36 confirmed rows spread over 35 contacts would pass that
        // one and fail here.
        QCOMPARE(
            Scalar(QStringLiteral("select count(distinct contato) from talvecast_envios where campanha = %1 "
                                  "and estado = 'confirmado'")
                       .arg(Campanha)),
            QString::number(Contatos));
        QCOMPARE(Scalar(QStringLiteral("select count(*) from talvecast_envios where estado in ('entregando', "
                                       "'na_pagina')")),
                 QStringLiteral("0"));
        // Every sender had its share, and what the killed one confirmed is the one message of its contacts.
        QCOMPARE(Scalar(QStringLiteral(
                            "select count(distinct remetente_id) from talvecast_envios where campanha = "
                            "%1 and estado = 'confirmado'")
                            .arg(Campanha)),
                 QString::number(Remetentes));
        QCOMPARE(
            Scalar(
                QStringLiteral("select max(status) from whatsap_disparo where campanha = %1").arg(Campanha)),
            QStringLiteral("E"));
        // Sums over every run, the killed one and its return included, so a second notice from any
        // of them makes it 2. The files are found through the process objects, so this comes
        // before they are deleted.
        int avisos = 0;
        for (QProcess *q : std::as_const(p))
            avisos += int(Texto(q).count(QStringLiteral("Disparos efetuados com sucesso!")));
        QCOMPARE(avisos, 1);
        qDeleteAll(p);
    }

    // Uses the folder paired as sender 0 and leaves its ERP.INI changed, so a later test on that
    // folder would also send alone. Qt Test runs the slots in declaration order, which keeps this
    // one last.
    void switchedOffSendsAlone()
    {
        TIniFile ini(FPastas[0].filePath(QStringLiteral("ERP.INI")));
        ini.WriteString(ErpSection, QStringLiteral("VARIOSREMETENTES"), QStringLiteral("0"));
        auto *p = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TALVECAST_AUTODELAY"), QStringLiteral("300"));
        env.insert(QStringLiteral("TALVECAST_SIM_ME"), Numero(0));
        p->setProcessEnvironment(env);
        // The number is read before the next line advances it, so the property and the file name
        // agree. Standard error is not redirected here, so Erros would find nothing for this
        // process.
        p->setProperty("saida", Saida(0, FSaidas));
        p->setStandardOutputFile(Saida(0, FSaidas++));
        p->start(QStringLiteral(TALVECAST_DISPARO_AUTOMATICO),
                 QStringList{FPastas[0].path(), QString::number(CampanhaSozinho)});
        QVERIFY(EsperaFim(p, 300000));
        QVERIFY2(p->exitCode() == 0, qPrintable(Texto(p)));
        // Sending everything would also succeed with the setting ignored; this text shows that it
        // was read.
        QVERIFY2(Texto(p).contains(QStringLiteral("envia a campanha sozinho (VARIOSREMETENTES=0")),
                 qPrintable(Texto(p)));
        QCOMPARE(
            Scalar(QStringLiteral("select count(*) from talvecast_envios where campanha = %1 and estado = "
                                  "'confirmado'")
                       .arg(CampanhaSozinho)),
            QString::number(ContatosSozinho));
        QCOMPARE(
            Scalar(QStringLiteral("select count(*) from talvecast_envios where campanha = %1 and estado = "
                                  "'reservado'")
                       .arg(CampanhaSozinho)),
            QStringLiteral("0"));
        QCOMPARE(Scalar(QStringLiteral("select count(*) from talvecast_fila where campanha = %1")
                            .arg(CampanhaSozinho)),
                 QStringLiteral("0"));
        QHash<QString, int> porChat;
        // This client also holds messages of the first campaign. The 6444 prefix keeps the chats
        // checked here apart from those under 6555.
        Entregues(0, porChat);
        for (int i = 0; i < ContatosSozinho; ++i)
            QCOMPARE(porChat.value(ChatId(QStringLiteral("6444"), i)), 1);
        delete p;
    }
};

// The test itself opens no window, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TstVariosRemetentes)
#include "tst_varios_remetentes.moc"
