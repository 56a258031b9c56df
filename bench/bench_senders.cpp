// Several senders on one campaign, on one machine, against a private MariaDB:
//  1. reservations alone: 1, 2, 3 and 6 worker processes reserve, open and confirm every contact of
//     a campaign through the program's own units (no browser); the time each reservation takes
//     (p50, p99, max) under that contention, and contacts per second;
//  2. whole senders: one alone (several senders switched off), then 1, 2 and 3 processes of the test suite's
//  sender program, each with its own
//     simulated client in real Chromium and its own number, pacing 0 and AutoDelay 0, send one
//     campaign; contacts per second from the send journal (first attempt written to last message
//     confirmed), and while every sender was at work (the programs start a moment apart).
//
// Usage (offscreen):
//   eval "$(scripts/mariadb-start)"
//   QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 build/bench/bench_senders [CONTACTS=2000]
//       [SENDER_CONTACTS=150]
//   scripts/mariadb-stop "$TALVECAST_DB_DIR"
// SENDER_CONTACTS 0 skips the whole senders.

#include "app/uBotDAO.h"
#include "app/uDiarioEnvios.h"
#include "app/uReservaContatos.h"
#include "platform/DialogService.h"
#include "platform/TIniFile.h"
#include "tests/db/DbFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <cstdio>

namespace {

// One worker: reserves until nothing is left; prints each reservation's time in microseconds.
int Trabalhador(const QString &ini, int campanha)
{
    Dialogs::SetNonInteractive(true);
    TBotDAO dao(nullptr, ini);
    TDiarioEnvios diario(dao);
    diario.Prepara();
    TReservaContatos reserva(dao);
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString numero = QStringLiteral("55119") +
                           id.left(8).replace(QRegularExpression(QStringLiteral("\\D")), QStringLiteral("1"));
    // As a sender's run starts: the campaign's pending contacts queued.
    reserva.Enfileira(campanha);
    QElapsedTimer t;
    for (;;) {
        TReserva r;
        t.start();
        const bool obtida = reserva.Reserva(campanha, id, numero, &r);
        const qint64 us = t.nsecsElapsed() / 1000;
        if (!obtida)
            break;
        std::printf("%lld\n", static_cast<long long>(us));
        TTentativa a;
        a.Codigo = r.Codigo;
        a.Campanha = campanha;
        a.Disparo = r.Disparo;
        a.Contato = r.Contato;
        a.Mensagem = r.Disparo;
        a.ChatId = QStringLiteral("x@c.us");
        a.Remetente = numero;
        a.RemetenteId = id;
        a.TextoHash = HashTexto(QString::number(r.Contato));
        if (!reserva.Abre(a))
            return 2;
        diario.ConfirmaEnvio(a.Codigo, 2);
    }
    std::fflush(stdout);
    return 0;
}

void Campanha(TTestDatabase &db, int campanha, int contatos, int primeiro)
{
    db.Exec(QStringLiteral(
                "insert into whatsap_disparo (codigo, campanha, imagem, titulo, texto, status, empresa, "
                "lista) values (%1, %2, '', 'Oferta', 'Texto', 'A', 1, 'L')")
                .arg(campanha * 10)
                .arg(campanha));
    for (int base = 0; base < contatos; base += 500) {
        QStringList c, dc;
        for (int i = base; i < std::min(contatos, base + 500); ++i) {
            c << QStringLiteral("(%1, 'Cliente %1', '11 9%2', 'S', 'S', 'S')")
                     .arg(primeiro + i)
                     .arg(60000000 + primeiro + i);
            dc << QStringLiteral("(%1, %2, 'N')").arg(campanha * 10).arg(primeiro + i);
        }
        db.Exec(
            QStringLiteral("insert into whatsap_contatos (codigo, nome, telefone, whatsapp, validado, ativo) "
                           "values ") +
            c.join(QLatin1Char(',')));
        db.Exec(QStringLiteral("insert into whatsap_disparo_contatos (disparo, contato, enviado) values ") +
                dc.join(QLatin1Char(',')));
    }
}

qint64 Percentil(QList<qint64> v, double p)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.at(std::min<qsizetype>(v.size() - 1, qsizetype(p * double(v.size()))));
}

void Reservas(TTestDatabase &db, const QString &ini, int contatos)
{
    std::printf("1. reservations alone (%d contacts each run)\n", contatos);
    std::printf("   workers  contacts/s  p50 ms  p99 ms  max ms\n");
    int campanha = 500;
    for (int trabalhadores : {1, 2, 3, 6}) {
        ++campanha;
        Campanha(db, campanha, contatos, campanha * 10000);
        QList<QProcess *> p;
        QElapsedTimer relogio;
        relogio.start();
        for (int i = 0; i < trabalhadores; ++i) {
            auto *w = new QProcess;
            w->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("trabalhador"), ini, QString::number(campanha)});
            p << w;
        }
        QList<qint64> tempos;
        for (QProcess *w : p) {
            w->waitForFinished(-1);
            for (const QByteArray &l : w->readAllStandardOutput().split('\n'))
                if (!l.isEmpty())
                    tempos << l.toLongLong();
            if (w->exitCode() != 0)
                std::printf("   worker failed (%d): %s\n", w->exitCode(),
                            w->readAllStandardError().constData());
        }
        const double s = double(relogio.elapsed()) / 1000.0;
        qDeleteAll(p);
        std::printf("   %7d  %10.0f  %6.2f  %6.2f  %6.2f   (%lld reserved)\n", trabalhadores,
                    double(tempos.size()) / s, Percentil(tempos, 0.50) / 1000.0,
                    Percentil(tempos, 0.99) / 1000.0, Percentil(tempos, 1.0) / 1000.0,
                    static_cast<long long>(tempos.size()));
        std::fflush(stdout);
    }
}

void Remetentes(TTestDatabase &db, const TTestServer &server, int contatos)
{
#ifdef TALVECAST_DISPARO_AUTOMATICO
    std::printf("2. whole senders, pacing 0, AutoDelay 0 (%d contacts each run; %d cores)\n", contatos,
                QThread::idealThreadCount());
    std::printf("   senders  contacts/s  seconds  all at work c/s\n");
    double um = 0;
    double umJunto = 0;
    int campanha = 600;
    // 0: one sender alone (VARIOSREMETENTES=0, no reservations), for the cost of sharing.
    for (int vez : {0, 1, 2, 3}) {
        const int remetentes = std::max(vez, 1);
        const bool sozinho = vez == 0;
        ++campanha;
        Campanha(db, campanha, contatos, campanha * 10000);
        QList<QTemporaryDir *> pastas;
        QList<QProcess *> p;
        const auto inicia = [&](int i, const QStringList &extra) {
            auto *w = new QProcess;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("TALVECAST_AUTODELAY"), QStringLiteral("0"));
            env.insert(QStringLiteral("TALVECAST_SIM_ME"), QStringLiteral("551190000%1").arg(1000 + i));
            w->setProcessEnvironment(env);
            w->setStandardErrorFile(QProcess::nullDevice());
            // Nothing here reads the sender's log while it runs: a pipe would fill after some 800
            // contacts' lines and stop the sender in its next write. The file stays for a look.
            w->setStandardOutputFile(pastas.at(i)->filePath(QStringLiteral("saida.txt")), QIODevice::Append);
            w->start(QStringLiteral(TALVECAST_DISPARO_AUTOMATICO),
                     QStringList{pastas.at(i)->path(), QString::number(campanha)} + extra);
            return w;
        };
        for (int i = 0; i < remetentes; ++i) {
            pastas << new QTemporaryDir;
            WriteErpConnection(pastas.last()->filePath(QStringLiteral("ERP.INI")), server, db.Name(),
                               server.Port);
            if (sozinho)
                TIniFile(pastas.last()->filePath(QStringLiteral("ERP.INI")))
                    .WriteString(ErpSection, QStringLiteral("VARIOSREMETENTES"), QStringLiteral("0"));
        }
        for (int i = 0; i < remetentes; ++i)
            p << inicia(i, {QStringLiteral("--parear")});
        for (QProcess *w : p) {
            w->waitForFinished(180000);
            if (w->exitCode() != 0)
                std::printf("   pairing failed\n");
        }
        qDeleteAll(p);
        p.clear();
        for (int i = 0; i < remetentes; ++i)
            p << inicia(i, {});
        // The clean-up after the close (half a second per chat, by design) is not in the figures: the
        // senders are stopped once every contact is confirmed.
        QElapsedTimer limite;
        limite.start();
        while (
            limite.elapsed() < 900000 &&
            db.Scalar(QStringLiteral("select count(*) from talvecast_envios where campanha = %1 and estado = "
                                     "'confirmado'")
                          .arg(campanha))
                    .toInt() < contatos)
            QThread::msleep(200);
        for (QProcess *w : p) {
            w->kill();
            w->waitForFinished(60000);
        }
        qDeleteAll(p);
        qDeleteAll(pastas);
        const double s =
            db.Scalar(
                  QStringLiteral("select timestampdiff(microsecond, min(criado), max(confirmado)) / 1e6 from "
                                 "talvecast_envios where campanha = %1")
                      .arg(campanha))
                .toDouble();
        const int confirmados =
            db.Scalar(QStringLiteral("select count(*) from talvecast_envios where campanha = %1 and estado = "
                                     "'confirmado'")
                          .arg(campanha))
                .toInt();
        const double taxa = s > 0 ? confirmados / s : 0;
        if (vez == 1)
            um = taxa;
        // While every sender was at work: from the last sender's first attempt to the first sender's
        // last confirmation (the programs start a moment apart).
        QSqlQuery janela(QSqlDatabase::database(QStringLiteral("fixture-%1").arg(db.Name())));
        janela.exec(QStringLiteral(
                        "select (select count(*) from talvecast_envios e where e.campanha = %1 and "
                        "e.estado = 'confirmado' and e.confirmado between j.ini and j.fim), "
                        "timestampdiff(microsecond, j.ini, j.fim) / 1e6 from (select max(p) as ini, min(u) "
                        "as fim from (select min(criado) as p, max(confirmado) as u from talvecast_envios "
                        "where campanha = %1 group by remetente_id) r) j")
                        .arg(campanha));
        double junto = 0;
        if (janela.next() && janela.value(1).toDouble() > 0)
            junto = janela.value(0).toDouble() / janela.value(1).toDouble();
        if (vez == 1)
            umJunto = junto;
        if (sozinho) {
            std::printf("   1 alone  %10.1f  %7.1f  %14.1f   (%d confirmed; no reservations)\n", taxa, s,
                        junto, confirmados);
        } else {
            std::printf("   %7d  %10.1f  %7.1f  %14.1f   (%d confirmed; %.2fx / %.2fx one sender)\n",
                        remetentes, taxa, s, junto, confirmados, um > 0 ? taxa / um : 0.0,
                        umJunto > 0 ? junto / umJunto : 0.0);
        }
        std::fflush(stdout);
    }
#else
    Q_UNUSED(db);
    Q_UNUSED(server);
    Q_UNUSED(contatos);
    std::printf("2. whole senders: the test suite's sender program was not built\n");
#endif
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 4 && QByteArray(argv[1]) == "trabalhador") {
        QCoreApplication app(argc, argv);
        return Trabalhador(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]).toInt());
    }
    QCoreApplication app(argc, argv);
    Dialogs::SetNonInteractive(true);
    const int contatos = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 2000;
    const int contatosRemetentes = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 150;
    TTestServer server = TTestServer::FromEnvironment();
    if (!server.Available()) {
        std::fprintf(stderr, "start a private MariaDB first: eval \"$(scripts/mariadb-start)\"\n");
        return 1;
    }
    TTestDatabase db(server);
    db.Create(QStringLiteral("bench_senders"), true, true);
    db.Exec(QStringLiteral(
        "update cliente set disparos_tempo = 0, disparos_quebra = 0, disparos_tempo_quebra = 0 "
        "where codigo = 1"));
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("ERP.INI"));
    WriteErpConnection(ini, server, db.Name(), server.Port);
    {
        TBotDAO dao(nullptr, ini);
        TDiarioEnvios(dao).Prepara();
    }
    Reservas(db, ini, contatos);
    if (contatosRemetentes > 0)
        Remetentes(db, server, contatosRemetentes);
    db.Drop();
    return 0;
}
