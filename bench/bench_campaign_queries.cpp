// Campaign queries on a large database: 100,000 contacts in one campaign, 5,000 campaigns (with
// 20 contacts each besides). Times the opening of qdisparo_clientes (also with 10,000 of its
// contacts opted out), qvalidar and qcampanhas and one contact's two dispatch updates, with and
// without the indexes of db/schema.sql, and the memory the three open queries hold.
//
// Needs a server: eval "$(scripts/mariadb-start)"; build/bench/bench_campaign_queries; scripts/mariadb-stop
#include "app/uBotDAO.h"
#include "platform/DialogService.h"
#include "platform/ProcessMemory.h"
#include "tests/db/DbFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

// Campaign that receives all 100,000 pending contacts. It is the last of the 5,000 rows Fill
// creates, and codigo equals campanha there, so the same number works both as the disparo key and
// as the campanha parameter. Fill's ranges are written for it: another value would need them
// changed too.
const int BigCampaign = 5000;

// Builds every row on the server from MariaDB's seq_X_to_Y sequence tables, so no row data crosses
// the connection and both runs get identical contents.
void Fill(TTestDatabase &db)
{
    db.Exec(QStringLiteral("INSERT INTO cliente (codigo, fantasia, usuario, senha, disparos_quebra, "
                           "disparos_tempo_quebra, disparos_tempo) SELECT seq, concat('Cliente ', seq), "
                           "concat('u', seq), md5('x'), 0, 0, 1 FROM seq_1_to_10"));
    // The modulo terms spread the rows: empresa takes 1 to 10, 500 campaigns each. Campaign 5000
    // gets 1 + 5000 % 10 = 1, the number Run puts in codigo_cliente.
    db.Exec(QStringLiteral(
        "INSERT INTO whatsap_disparo (codigo, campanha, data, hora, imagem, titulo, texto, status, uf, "
        "usuario, empresa, tipo, texto_link, lista, disparador) SELECT seq, seq, "
        "'2026-01-01' + interval (seq % 300) day, '09:00', '', concat('Campanha ', seq), "
        "repeat('Texto da campanha. ', 10), elt(1 + seq % 4, 'A', 'U', 'P', 'E'), 'SP', 1, "
        "1 + seq % 10, 1, '', 'Lista', 0 FROM seq_1_to_5000"));
    // The formula above already yields 'A' for 5000 (5000 % 4 = 0, first in the list); setting it
    // here keeps the big campaign's status independent of that arithmetic.
    db.Exec(QStringLiteral("UPDATE whatsap_disparo SET status = 'A' WHERE campanha = %1").arg(BigCampaign));
    db.Exec(QStringLiteral(
        "INSERT INTO whatsap_contatos (codigo, nome, telefone, id_whatsap, whatsapp, validado, "
        "ativo) SELECT seq, concat('Contato ', seq), concat('(11) 9', lpad(seq, 8, '0')), '', "
        "'S', 'N', 'S' FROM seq_1_to_100000"));
    db.Exec(QStringLiteral("INSERT INTO whatsap_disparo_contatos (disparo, contato, enviado) "
                           "SELECT %1, seq, 'N' FROM seq_1_to_100000")
                .arg(BigCampaign));
    // Integer division gives 20 rows to each campaign from 1 to 4999 (99979 div 20 = 4998), so the
    // big campaign gets none of these. 7919 shares no factor with 100,000, so no contact repeats:
    // seq 20 gives campaign 2 and contact 58381.
    db.Exec(QStringLiteral("INSERT INTO whatsap_disparo_contatos (disparo, contato, enviado) "
                           "SELECT 1 + (seq div 20), 1 + (seq * 7919) % 100000, 'S' FROM seq_0_to_99979"));
    // Refreshes the optimizer's statistics after the bulk load, so that query plans reflect the
    // real table sizes.
    db.Exec(
        QStringLiteral("ANALYZE TABLE cliente, whatsap_disparo, whatsap_contatos, whatsap_disparo_contatos"));
}

// Takes the middle of the sorted times, so one slow run, such as a first one with cold caches,
// does not shift the result. Needs runs of at least 1; 5 runs pick index 2, and an even count
// picks the upper of the two middle values.
double MedianMs(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void Run(const TTestServer &server, bool withIndexes)
{
    TTestDatabase db(server);
    QElapsedTimer fill;
    fill.start();
    db.Create(withIndexes ? QStringLiteral("bench_idx") : QStringLiteral("bench_noidx"), withIndexes);
    Fill(db);
    std::printf("\n%s (data loaded in %.1f s)\n",
                withIndexes ? "with the indexes of db/schema.sql"
                            : "without secondary indexes (primary keys only)",
                double(fill.elapsed()) / 1000.0);

    QTemporaryDir dir;
    TBotDAO dao(nullptr, dir.filePath(QStringLiteral("ERP.INI")));
    dao.con.HostName = server.Host;
    dao.con.Port = server.Port;
    dao.con.User = server.User;
    dao.con.Password = server.Password;
    dao.con.Database = db.Name();
    dao.con.Connect();
    dao.codigo_cliente = 1;
    dao.disparo_atual = BigCampaign;

    const auto open = [](TQuery &q) {
        q.Close();
        q.Open();
    };
    dao.qcampanhas->ParamByName(QStringLiteral("situacao")).SetAsString(QString());
    dao.qvalidar->ParamByName(QStringLiteral("campanha")).SetAsInteger(BigCampaign);
    const int runs = 5;
    const double tClientes = MedianMs(runs, [&] { open(*dao.qdisparo_clientes); });
    const double tValidar = MedianMs(runs, [&] { open(*dao.qvalidar); });
    const double tCampanhas = MedianMs(runs, [&] { open(*dao.qcampanhas); });
    std::printf("  open qdisparo_clientes (%d rows): %8.1f ms (median of %d)\n",
                dao.qdisparo_clientes->RecordCount(), tClientes, runs);
    std::printf("  open qvalidar          (%d rows): %8.1f ms\n", dao.qvalidar->RecordCount(), tValidar);
    std::printf("  open qcampanhas        (%d rows):    %8.1f ms\n", dao.qcampanhas->RecordCount(),
                tCampanhas);
    // Every tenth contact of the big campaign opted out: the pending list leaves them out.
    db.Exec(QStringLiteral(
        "INSERT INTO talvecast_descadastros (cliente, numero, chave, chat_id, mensagem, mensagem_chave, "
        "recebido, confirmacao) SELECT 1, concat('5511', lpad(seq, 8, '0')), concat('5511', lpad(seq, 8, "
        "'0')), concat('5511', lpad(seq, 8, '0'), '@c.us'), 'SAIR', concat('m', seq), now(), 'enviada' FROM "
        "seq_10_to_100000_step_10"));
    db.Exec(QStringLiteral("ANALYZE TABLE talvecast_descadastros"));
    const double tDescadastro = MedianMs(runs, [&] { open(*dao.qdisparo_clientes); });
    std::printf("  open qdisparo_clientes, 10,000 opted out (%d rows): %8.1f ms\n",
                dao.qdisparo_clientes->RecordCount(), tDescadastro);

    dao.qdisparo_clientes->Close();
    dao.qvalidar->Close();
    dao.qcampanhas->Close();
    const long before = long(ProcessMemory::ResidentBytes() / 1024);
    dao.qdisparo_clientes->Open();
    dao.qvalidar->Open();
    dao.qcampanhas->Open();
    const long after = long(ProcessMemory::ResidentBytes() / 1024);
    std::printf("  memory held by the three open queries: %.1f MB (resident %ld -> %ld kB, peak %ld kB)\n",
                double(after - before) / 1024.0, before, after,
                long(ProcessMemory::PeakResidentBytes() / 1024));

    // One contact's two updates as the dispatch runs them, on distinct pending contacts.
    const int contacts = withIndexes ? 500 : 50;
    int done = 0;
    QElapsedTimer t;
    t.start();
    TQuery &q = *dao.qdisparo_clientes;
    for (q.First(); !q.Eof() && done < contacts; q.Next(), ++done) {
        const int codigo = q.FieldByName(QStringLiteral("codigo")).AsInteger();
        const int disparo = q.FieldByName(QStringLiteral("disparo")).AsInteger();
        dao.qaux2->Close();
        dao.qaux2->SQL =
            QStringList{QStringLiteral("update whatsap_contatos set id_whatsap = :id where codigo = ") +
                        QString::number(codigo)};
        dao.qaux2->ParamByName(QStringLiteral("id"))
            .SetAsString(QStringLiteral("55119%1@c.us").arg(codigo, 8, 10, QLatin1Char('0')));
        dao.qaux2->ExecSQL();
        dao.qaux2->Close();
        dao.qaux2->SQL = QStringList{
            QStringLiteral(
                "update whatsap_disparo_contatos set enviado = \"S\",  data = current_date(), hora = "
                "current_time()  where disparo = ") +
            QString::number(disparo) + QStringLiteral("   and contato = ") + QString::number(codigo)};
        dao.qaux2->ExecSQL();
    }
    std::printf("  one contact's two updates: %8.2f ms (mean over %d contacts)\n",
                double(t.nsecsElapsed()) / 1e6 / done, done);
    dao.con.Disconnect();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Set before Run creates the TBotDAO, since nobody is there to answer a dialog during a
    // benchmark.
    Dialogs::SetNonInteractive(true);
    const TTestServer server = TTestServer::FromEnvironment();
    if (!server.Available()) {
        std::fprintf(stderr, "No database server: run eval \"$(scripts/mariadb-start)\" first.\n");
        return 2;
    }
    std::printf(
        "Campaign queries: 100,000 contacts in campaign %d, 5,000 campaigns (20 contacts each besides), "
        "10 customers\n",
        BigCampaign);
    // Each run fills a database of its own name, so the updates made by the first do not change
    // the rows the second measures.
    Run(server, false);
    Run(server, true);
    return 0;
}
