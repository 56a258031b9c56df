// The cost of running one statement many times through TQuery, on one connection, and what the server
// did for it (its counters of prepared-statement commands):
//  - one update with a bound value, the same text each time (as a statement kept by a query);
//  - the same update with the key pasted into the text, a new text each time (as the dispatch's
//    per-contact updates are written), with a bound value and without any;
//  - one read with a bound value, the same text each time.
//
// Usage: eval "$(scripts/mariadb-start)"; build/bench/bench_query_reuse [N=5000]; scripts/mariadb-stop
#include "platform/TQuery.h"
#include "tests/db/DbFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

namespace {

const char *const Counters[] = {"Com_stmt_prepare", "Com_stmt_execute", "Com_stmt_reset", "Com_stmt_close",
                                "Questions"};

std::map<QString, qlonglong> ServerCounters(TTestDatabase &db)
{
    std::map<QString, qlonglong> values;
    for (const char *name : Counters)
        values[QLatin1String(name)] =
            db.Scalar(QStringLiteral("select variable_value from information_schema.global_status "
                                     "where variable_name = '%1'")
                          .arg(QLatin1String(name)))
                .toLongLong();
    return values;
}

// Over several rounds: on a shared machine a round is easily disturbed by other work, so the best
// round (the cost itself) is shown next to the median.
void Measure(TTestDatabase &db, const char *what, int n, const std::function<void(int)> &work)
{
    const int rounds = 15;
    const auto before = ServerCounters(db);
    std::vector<double> times;
    for (int r = 0, i = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        const int end = n * (r + 1) / rounds, start = i;
        for (; i < end; ++i)
            work(i);
        times.push_back(double(t.nsecsElapsed()) / 1e3 / qMax(1, end - start));
    }
    std::sort(times.begin(), times.end());
    const auto after = ServerCounters(db);
    std::printf("  %-44s best %6.1f us, median %6.1f us;", what, times.front(), times[rounds / 2]);
    // The fixture's own reads of the counters are one question each.
    for (const char *name : Counters) {
        const QString key = QLatin1String(name);
        double per = double(after.at(key) - before.at(key));
        if (key == QLatin1String("Questions"))
            per -= double(std::size(Counters));
        std::printf(" %s %.2f", name + (key.startsWith(QLatin1String("Com_stmt_")) ? 9 : 0), per / n);
    }
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const TTestServer server = TTestServer::FromEnvironment();
    if (!server.Available()) {
        std::fprintf(stderr, "No database server: run eval \"$(scripts/mariadb-start)\" first.\n");
        return 2;
    }
    const int n = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 5000;
    TTestDatabase db(server);
    db.Create(QStringLiteral("bench_reuse"));
    db.Exec(QStringLiteral("INSERT INTO whatsap_contatos (codigo, nome, telefone, id_whatsap, whatsapp, "
                           "validado, ativo) SELECT seq, concat('Contato ', seq), '(11) 90000-0000', '', "
                           "'S', 'N', 'S' FROM seq_1_to_%1")
                .arg(n));

    // The query layer is measured, not the disk: commits are not flushed one by one (private server).
    // Put back at the end, for the benchmarks run on the same server later.
    const QString flush =
        db.Scalar(QStringLiteral("select @@global.innodb_flush_log_at_trx_commit")).toString();
    db.Exec(QStringLiteral("SET GLOBAL innodb_flush_log_at_trx_commit = 2"));

    TDbConnection con;
    con.HostName = server.Host;
    con.Port = server.Port;
    con.User = server.User;
    con.Password = server.Password;
    con.Database = db.Name();
    con.Connect();
    TQuery q(&con, QStringLiteral("qbench"));

    std::printf("%d executions each in 15 rounds, one connection, loopback; time per execution, "
                "server commands per execution:\n",
                n);
    const auto id = [](int i) { return QStringLiteral("55119%1@c.us").arg(i, 8, 10, QLatin1Char('0')); };
    q.SQL =
        QStringList{QStringLiteral("update whatsap_contatos set id_whatsap = :id where codigo = :codigo")};
    Measure(db, "update, same text, two bound values", n, [&](int i) {
        q.ParamByName(QStringLiteral("id")).SetAsString(id(i));
        q.ParamByName(QStringLiteral("codigo")).SetAsInteger(1 + i);
        q.ExecSQL();
    });
    Measure(db, "update, key in the text, one bound value", n, [&](int i) {
        q.SQL = QStringList{QStringLiteral("update whatsap_contatos set id_whatsap = :id where codigo = ") +
                            QString::number(1 + i)};
        q.ParamByName(QStringLiteral("id")).SetAsString(id(i + 1));
        q.ExecSQL();
    });
    Measure(db, "update, key in the text, no bound value", n, [&](int i) {
        q.SQL = QStringList{QStringLiteral("update whatsap_contatos set whatsapp = 'S' where codigo = ") +
                            QString::number(1 + i)};
        q.ExecSQL();
    });
    q.SQL = QStringList{QStringLiteral("select nome, telefone from whatsap_contatos where codigo = :codigo")};
    Measure(db, "read of one row, same text, one bound value", n, [&](int i) {
        q.Close();
        q.ParamByName(QStringLiteral("codigo")).SetAsInteger(1 + i);
        q.Open();
    });
    q.Close();
    con.Disconnect();
    db.Exec(QStringLiteral("SET GLOBAL innodb_flush_log_at_trx_commit = %1").arg(flush));
    return 0;
}
