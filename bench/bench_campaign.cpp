// A whole campaign as the operator runs it: the main window (offscreen) against a private MariaDB
// and the simulated web client in real Chromium, with disparos_tempo 0 and the engine's AutoDelay 0.
//  1. time per contact, from the click on "Iniciar disparo da campanha:" until the last message is
//     in the page, next to a bare loop of engine Send calls to the same page in the same run (half
//     of the bare sends before the campaign, half after, each to chats of their own);
//  2. this process's processor time and resident memory every 1,000 contacts (or every tenth of a
//     shorter run), and the browser's child processes beside it: the renderer keeps every message
//     the page was given, so it is shown apart from the program;
//  3. processor time of this process while the run waits a long pacing break (disparos_quebra 1).
//
// "Program" is this process: the window, the dispatch, the engine and Qt WebEngine's browser side,
// which runs as threads here. The sampling thread's own processor time is left out.
//
// Usage (offscreen):
//   eval "$(scripts/mariadb-start)"
//   QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 build/bench/bench_campaign [CONTACTS=10000]
//       [BREAK_MINUTES=2] [view]
//   scripts/mariadb-stop "$TALVECAST_DB_DIR"
// BREAK_MINUTES 0 skips the pacing-break measure. The completion of the run (its clean-up pass
// waits 500 ms per contact by design) is not in the figures: the campaign has one contact more,
// and the run is paused before it. Each contact's send is recorded in the send journal first and
// marked sent once confirmed from its chat; the time until every contact is marked is shown too.
//
// The simulated page redraws its whole chat list (every chat, as DOM elements) on each new chat
// and each message, so its cost per message grows with the number of chats: past a few thousand
// chats the page, not the program, sets the pace (500 sends to a page with 1,500 chats took 100 s).
// The real service's page is not this one, so the benchmark detaches that view from the page's
// store after pairing; the page script's own listeners stay. A third argument "view" keeps it.

#include "app/uBotDAO.h"
#include "app/uDisparo.h"
#include "app/uServicoPrincipal.h"
#include "app/u_principal.h"
#include "engine/uZUduvuz.Config.h"
#include "engine/uZUduvuz.ConfigCEF.h"
#include "engine/uZUduvuz.h"
#include "host/uZUduvuz.Desktop.h"
#include "platform/DialogService.h"
#include "platform/ProcessMemory.h"
#include "platform/TApplication.h"
#include "platform/TIniFile.h"
#include "platform/Waits.h"
#include "tests/db/DbFixture.h"
#include "tests/support/ConsolePageEval.h"
#include "tests/support/SimulatedClientRun.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

const int Campanha = 1;      // the measured campaign
const int CampanhaPausa = 2; // two contacts, a long break after the first
const QString Titulos[2] = {QStringLiteral("Ofertas da semana"), QStringLiteral("Novidades da loja")};
const QString Textos[2] = {QStringLiteral("Tudo com 50% de desconto até domingo %s"),
                           QStringLiteral("Chegaram produtos novos. Venha conferir!")};
const QString PrefixoLink = QStringLiteral("https://wa.me/55");
const QString TelefoneVendedor = QStringLiteral("(11) 98888-7777");

using Clock = std::chrono::steady_clock;
const Clock::time_point Inicio = Clock::now();

double AgoraS()
{
    return std::chrono::duration<double>(Clock::now() - Inicio).count();
}

// ---- process figures ------------------------------------------------------------------------

QByteArray Ler(const QString &caminho)
{
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

double Segundos(const timeval &t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

double CpuProcesso()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return Segundos(u.ru_utime) + Segundos(u.ru_stime);
}

double CpuThread()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return Segundos(u.ru_utime) + Segundos(u.ru_stime);
}

// utime + stime of another process, in seconds (fields 14 and 15 of /proc/<pid>/stat).
double CpuDe(qint64 pid)
{
    const QByteArray stat = Ler(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype fecha = stat.lastIndexOf(')');
    if (fecha < 0)
        return 0;
    const QList<QByteArray> campos = stat.mid(fecha + 2).split(' ');
    if (campos.size() < 13)
        return 0;
    static const double ticks = double(sysconf(_SC_CLK_TCK));
    return double(campos.at(11).toLongLong() + campos.at(12).toLongLong()) / ticks;
}

struct TAmostra
{
    double T = 0;           // seconds since the start of the benchmark
    double CpuPrograma = 0; // seconds, without the sampling thread
    qint64 RssPrograma = 0; // kB
    double CpuRenderer = 0; // seconds, every renderer process
    qint64 RssRenderer = 0; // kB
    double CpuOutros = 0;   // seconds, the browser's other child processes
    qint64 RssOutros = 0;   // kB
    int Renderers = 0;
};

// Samples every figure twice a second on a thread of its own, so that the numbers go on while the
// UI thread is busy or waits.
class TAmostrador
{
public:
    TAmostrador()
    {
        FThread = std::thread([this] { Roda(); });
    }
    ~TAmostrador()
    {
        FParar = true;
        FThread.join();
    }
    TAmostra Ultima()
    {
        std::lock_guard<std::mutex> lock(FMutex);
        return FAmostras.empty() ? TAmostra() : FAmostras.back();
    }
    std::vector<TAmostra> Entre(double de, double ate)
    {
        std::lock_guard<std::mutex> lock(FMutex);
        std::vector<TAmostra> r;
        for (const TAmostra &a : FAmostras)
            if (a.T >= de && a.T <= ate)
                r.push_back(a);
        return r;
    }
    // This process's processor time now, without the sampling thread.
    double CpuPrograma() const { return CpuProcesso() - FCpuAmostrador.load(); }

private:
    std::thread FThread;
    std::atomic<bool> FParar{false};
    std::atomic<double> FCpuAmostrador{0};
    std::mutex FMutex;
    std::vector<TAmostra> FAmostras;

    void Roda()
    {
        while (!FParar) {
            TAmostra a;
            // Every process below this one (the browser's zygote, renderer, GPU and utility processes).
            for (qint64 pid : ProcessMemory::Descendants(qint64(getpid()))) {
                const QByteArray status = Ler(QStringLiteral("/proc/%1/status").arg(pid));
                if (status.isEmpty())
                    continue;
                // Renderers are forked from the zygote and keep its command line: a zygote's child is a
                // renderer.
                const QByteArray linha = Ler(QStringLiteral("/proc/%1/cmdline").arg(pid));
                const qint64 pai = qint64(ProcessMemory::StatusKb(status, "PPid:"));
                if (linha.contains("--type=renderer") ||
                    (linha.contains("--type=zygote") &&
                     Ler(QStringLiteral("/proc/%1/cmdline").arg(pai)).contains("--type=zygote"))) {
                    a.CpuRenderer += CpuDe(pid);
                    a.RssRenderer += qint64(ProcessMemory::StatusKb(status, "VmRSS:"));
                    ++a.Renderers;
                } else {
                    a.CpuOutros += CpuDe(pid);
                    a.RssOutros += qint64(ProcessMemory::StatusKb(status, "VmRSS:"));
                }
            }
            a.RssPrograma = qint64(ProcessMemory::ResidentBytes() / 1024);
            FCpuAmostrador = CpuThread();
            a.CpuPrograma = CpuProcesso() - FCpuAmostrador.load();
            a.T = AgoraS();
            {
                std::lock_guard<std::mutex> lock(FMutex);
                FAmostras.push_back(a);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    }
};

// ---- the page -----------------------------------------------------------------------------------

QVariant Eval(const QString &codigo)
{
    return EvalInConsolePage(codigo, 60000);
}

bool Espera(const std::function<bool()> &pronto, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!pronto()) {
        if (t.elapsed() > ms)
            return false;
        WaitProcessingEvents(50);
    }
    return true;
}

// Text messages the page received since the last clearLogs, and when the latest arrived (page
// clock, ms since the epoch).
struct TChegadas
{
    int Quantas = 0;
    qint64 UltimaMs = 0;
};

TChegadas Chegadas()
{
    const QVariantList r =
        Eval(QStringLiteral("(() => { let n = 0, at = 0; for (const c of SimHooks.calls()) "
                            "if (c.fn === 'sendMessageToID') { n++; at = Math.max(at, c.at); } "
                            "return [n, at]; })()"))
            .toList();
    return {r.value(0).toInt(), qint64(r.value(1).toDouble())};
}

// Waits until `esperadas` messages are in the page (no more than 10 minutes, or 30 s without one
// arriving) and answers when the latest arrived.
TChegadas EsperaChegadas(int esperadas)
{
    TChegadas c;
    int antes = -1;
    QElapsedTimer parado;
    parado.start();
    Espera(
        [&] {
            c = Chegadas();
            if (c.Quantas != antes) {
                antes = c.Quantas;
                parado.restart();
            }
            return c.Quantas >= esperadas || parado.elapsed() > 30000;
        },
        600000);
    return c;
}

// When the text messages arrived in the page, in ms after `inicio`: a tenth, half, nine tenths and
// all of them.
QString Distribuicao(qint64 inicio)
{
    QList<double> at;
    for (const QVariant &v :
         Eval(QStringLiteral("SimHooks.calls().filter(c => c.fn === 'sendMessageToID').map(c => c.at)"))
             .toList())
        at << v.toDouble() - double(inicio);
    std::sort(at.begin(), at.end());
    if (at.isEmpty())
        return QStringLiteral("none arrived");
    const auto q = [&](int pct) { return at.at(qMin<qsizetype>(at.size() - 1, at.size() * pct / 100)); };
    return QStringLiteral("arrivals at 10/50/90/100 %: %1 / %2 / %3 / %4 ms")
        .arg(q(10), 0, 'f', 0)
        .arg(q(50), 0, 'f', 0)
        .arg(q(90), 0, 'f', 0)
        .arg(at.last(), 0, 'f', 0);
}

QString Mensagem(int i, const QString &link)
{
    return FormataRelogio(
        TextoMensagem(QStringLiteral("Contato %1").arg(i), Titulos[i % 2], Textos[i % 2], link));
}

// ---- the database -------------------------------------------------------------------------------

void Preenche(TTestDatabase &db, int contatos)
{
    db.Exec(QStringLiteral("INSERT INTO cliente (codigo, fantasia, usuario, senha, disparos_quebra, "
                           "disparos_tempo_quebra, disparos_tempo, diretorio_imagem) "
                           "VALUES (1, 'Loja', 'loja', md5('x'), 0, 0, 0, '')"));
    db.Exec(QStringLiteral("INSERT INTO whatsap_vendedores (codigo, telefone) VALUES (1, '%1')")
                .arg(TelefoneVendedor));
    // Two message rows rotate in the measured campaign; its contacts hang on the first row.
    for (int i = 0; i < 2; ++i)
        db.Exec(QStringLiteral("INSERT INTO whatsap_disparo (codigo, campanha, data, hora, imagem, titulo, "
                               "texto, status, uf, usuario, empresa, tipo, texto_link, lista, disparador) "
                               "VALUES (%1, %2, current_date, '09:00', '', '%3', '%4', 'A', 'SP', 1, 1, 1, "
                               "'S', 'Lista', 0)")
                    .arg(i + 1)
                    .arg(Campanha)
                    .arg(Titulos[i], Textos[i]));
    db.Exec(
        QStringLiteral("INSERT INTO whatsap_disparo (codigo, campanha, data, hora, imagem, titulo, texto, "
                       "status, uf, usuario, empresa, tipo, texto_link, lista, disparador) VALUES (3, %1, "
                       "current_date, '09:00', '', '%2', '%3', 'A', 'SP', 1, 1, 1, 'S', 'Lista', 0)")
            .arg(CampanhaPausa)
            .arg(Titulos[0], Textos[0]));
    db.Exec(
        QStringLiteral("INSERT INTO whatsap_disparo_vendedores (disparo, vendedor) VALUES (%1, 1), (%2, 1)")
            .arg(Campanha)
            .arg(CampanhaPausa));
    // Phones "(11) 9" and eight digits: chat ids 5511 and the eight digits.
    db.Exec(QStringLiteral("INSERT INTO whatsap_contatos (codigo, nome, telefone, id_whatsap, whatsapp, "
                           "validado, ativo) SELECT seq, concat('Contato ', seq), concat('(11) 9', "
                           "lpad(seq, 8, '0')), '', 'S', 'S', 'S' FROM seq_1_to_%1")
                .arg(contatos + 3));
    db.Exec(QStringLiteral("INSERT INTO whatsap_disparo_contatos (disparo, contato, enviado) "
                           "SELECT 1, seq, 'N' FROM seq_1_to_%1")
                .arg(contatos));
    db.Exec(QStringLiteral("INSERT INTO whatsap_disparo_contatos (disparo, contato, enviado) VALUES "
                           "(3, %1, 'N'), (3, %2, 'N')")
                .arg(contatos + 1)
                .arg(contatos + 2));
    // One contact more than measured: the run is paused before it, so the campaign is not completed
    // (its clean-up pass waits 500 ms per contact by design).
    db.Exec(
        QStringLiteral("INSERT INTO whatsap_disparo_contatos (disparo, contato, enviado) VALUES (1, %1, 'N')")
            .arg(contatos + 3));
    db.Exec(
        QStringLiteral("ANALYZE TABLE cliente, whatsap_disparo, whatsap_contatos, whatsap_disparo_contatos"));
}

// ---- the window ---------------------------------------------------------------------------------

struct TMarco
{
    int Contatos = 0;
    double T = 0;
    double Cpu = 0;
    qint64 Rss = 0;
    TAmostra Filhos;
};

// The main window as the program shows it, with a note of the moments the benchmark needs.
class TJanelaMedida : public TfrmPrincipal
{
public:
    TJanelaMedida(TBotDAO &dao, TAmostrador &amostrador) : TfrmPrincipal(dao), FAmostrador(amostrador) {}

    int Passo = 1000; // a mark every so many contacts
    int PausarEm = 0; // pauses the run after this many contacts
    std::vector<TMarco> Marcos;
    double PrimeiroContato = -1; // when the first contact's log line was written

    void LogAdd(const QString &linha) override
    {
        TfrmPrincipal::LogAdd(linha);
        if (PrimeiroContato < 0 && linha.contains(QLatin1String("] ID: ")))
            PrimeiroContato = AgoraS();
    }
    void ProgressSetPos(int posicao) override
    {
        TfrmPrincipal::ProgressSetPos(posicao);
        if (posicao == 0 || posicao % Passo == 0 || posicao == PausarEm)
            Marca(posicao);
        if (PausarEm > 0 && posicao >= PausarEm)
            Servico()->_pausar = true;
    }
    void Marca(int contatos)
    {
        TMarco m;
        m.Contatos = contatos;
        m.T = AgoraS();
        m.Cpu = FAmostrador.CpuPrograma();
        m.Rss = qint64(ProcessMemory::ResidentBytes() / 1024);
        m.Filhos = FAmostrador.Ultima();
        Marcos.push_back(m);
    }

private:
    TAmostrador &FAmostrador;
};

// ---- the bare loop ------------------------------------------------------------------------------

struct TLaco
{
    int Envios = 0;
    double Ms = 0;     // from the first Send until the last message is in the page
    double LacoMs = 0; // the calls alone
    int Chegaram = 0;
    QString Distribuicao;
};

// Engine Send calls one after another to new chats of area code `ddd`, each followed by one pass
// of the event loop (as the run's wait of 0 s does) so the engine's hand-overs can run.
TLaco LacoSimples(ZUduvuz &engine, int envios, int ddd, const QString &link)
{
    Eval(QStringLiteral("SimHooks.clearLogs(); true"));
    TLaco r;
    r.Envios = envios;
    const qint64 inicio = QDateTime::currentMSecsSinceEpoch();
    QElapsedTimer t;
    t.start();
    for (int i = 1; i <= envios; ++i) {
        engine.Send(QStringLiteral("55%1%2@c.us").arg(ddd).arg(i, 8, 10, QLatin1Char('0')), Mensagem(i, link),
                    QString());
        WaitProcessingEvents(0);
    }
    r.LacoMs = double(t.nsecsElapsed()) / 1e6;
    const TChegadas c = EsperaChegadas(envios);
    r.Chegaram = c.Quantas;
    r.Ms = double(c.UltimaMs - inicio);
    r.Distribuicao = Distribuicao(inicio);
    return r;
}

double Mb(qint64 kb)
{
    return double(kb) / 1024.0;
}

const char *Veredito(bool ok)
{
    return ok ? "met" : "MISSED";
}

} // namespace

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // progress shows while the run goes on
    const int contatos = argc > 1 ? qMax(10, atoi(argv[1])) : 10000;
    const int minutosPausa = argc > 2 ? qMax(0, atoi(argv[2])) : 2;
    const bool comVista = argc > 3 && qstrcmp(argv[3], "view") == 0;

    const TTestServer servidor = TTestServer::FromEnvironment();
    if (!servidor.Available()) {
        std::fprintf(stderr, "No database server: run eval \"$(scripts/mariadb-start)\" first.\n");
        return 2;
    }
    QTemporaryDir pastaApp;
    // The instance record of the main window goes into a runtime folder of its own, away from any
    // other copy of the program on this machine.
    const QString runtime = pastaApp.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    if (!StartSimulatedClientRun(pastaApp, 600000))
        return 1;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TApplication app(argc, argv);
    InstallZUduvuzDesktop();
    Dialogs::SetNonInteractive(true);

    std::printf("Campaign of %d contacts, disparos_tempo 0, AutoDelay 0; long break %d min\n", contatos,
                minutosPausa);
    TTestDatabase db(servidor);
    QElapsedTimer carga;
    carga.start();
    db.Create(QStringLiteral("bench_campaign"));
    Preenche(db, contatos);
    std::printf("database filled in %.1f s\n", double(carga.elapsed()) / 1000.0);

    const QString ini = pastaApp.filePath(QStringLiteral("ERP.INI"));
    TIniFile(ini).WriteString(ErpSection, QStringLiteral("LINKWHATSAPP"), PrefixoLink);
    TBotDAO dao(nullptr, ini);
    dao.con.HostName = servidor.Host;
    dao.con.Port = servidor.Port;
    dao.con.User = servidor.User;
    dao.con.Password = servidor.Password;
    dao.con.Database = db.Name();
    dao.con.Connect();
    dao.codigo_cliente = 1;
    dao.disparo_atual = Campanha;

    TAmostrador amostrador;
    {
        TJanelaMedida janela(dao, amostrador);
        janela.show();
        TServicoPrincipal &servico = *janela.Servico();
        ZUduvuz &engine = *servico.Inject1;
        engine.Config()->SetAutoDelay(0);

        servico.IniciaServico();
        if (!Espera(
                [] {
                    return Eval(QStringLiteral("window.SimHooks ? SimHooks.phase() : ''")).toString() ==
                           QLatin1String("qr");
                },
                120000))
            return 3;
        Eval(QStringLiteral("SimHooks.pair()"));
        if (!Espera([&] { return engine.Authenticated(); }, 120000))
            return 4;
        WaitProcessingEvents(3000);
        if (comVista)
            std::printf("the simulated page's chat list is redrawn on every message\n");
        else if (Eval(QStringLiteral("['add', 'remove'].forEach(e => Store.Chat._handlers.delete(e)); "
                                     "Store.Msg._handlers.delete('add'); true"))
                     .toBool())
            std::printf("the simulated page's chat list is not redrawn (see the top of this file)\n");
        const QString link = PrefixoLink + QStringLiteral("11988887777");

        // 1. Bare loop (first half), campaign, bare loop (second half).
        const int metade = contatos / 2;
        const TLaco antes = LacoSimples(engine, metade, 12, link);
        std::printf("bare loop before: %d Send calls in %.0f ms, all in the page after %.0f ms (%d arrived)\n"
                    "  %s\n",
                    antes.Envios, antes.LacoMs, antes.Ms, antes.Chegaram, qPrintable(antes.Distribuicao));

        Eval(QStringLiteral("SimHooks.clearLogs(); true"));
        janela.Passo = contatos >= 10000 ? 1000 : qMax(1, contatos / 10);
        janela.PausarEm = contatos;
        const qint64 inicioCampanha = QDateTime::currentMSecsSinceEpoch();
        const double t0 = AgoraS();
        janela.SpeedButton2->click();
        const double fimLaco = AgoraS();
        const TChegadas campanha = EsperaChegadas(contatos);
        const double campanhaMs = double(campanha.UltimaMs - inicioCampanha);
        // Marked sent once each message was confirmed from its chat.
        Espera(
            [&] {
                return db.Scalar(
                             QStringLiteral("SELECT count(*) FROM whatsap_disparo_contatos WHERE disparo = 1 "
                                            "AND enviado = 'S'"))
                           .toInt() >= contatos;
            },
            120000);
        const double confirmadosMs = (AgoraS() - t0) * 1000.0;
        const int enviados =
            db.Scalar(QStringLiteral("SELECT count(*) FROM whatsap_disparo_contatos WHERE disparo = 1 AND "
                                     "enviado = 'S'"))
                .toInt();
        std::printf("campaign: every contact confirmed from its chat and marked sent after %.0f ms\n",
                    confirmadosMs);
        std::printf("campaign: run returned after %.0f ms, all in the page after %.0f ms (%d arrived, %d "
                    "marked sent)\n",
                    (fimLaco - t0) * 1000.0, campanhaMs, campanha.Quantas, enviados);
        std::printf("  %s\n", qPrintable(Distribuicao(inicioCampanha)));

        const TLaco depois = LacoSimples(engine, contatos - metade, 13, link);
        std::printf("bare loop after: %d Send calls in %.0f ms, all in the page after %.0f ms (%d arrived)\n"
                    "  %s\n",
                    depois.Envios, depois.LacoMs, depois.Ms, depois.Chegaram,
                    qPrintable(depois.Distribuicao));

        // 2. The marks.
        std::printf("\n%9s %9s %12s %13s %12s %14s %13s %12s\n", "contacts", "time s", "ms/contact",
                    "program CPU", "program RSS", "renderer RSS", "renderer CPU", "other RSS");
        std::printf("%9s %9s %12s %13s %12s %14s %13s %12s\n", "", "", "(block)", "% core (blk)", "MB", "MB",
                    "% core (blk)", "MB");
        const std::vector<TMarco> marcos = janela.Marcos;
        for (size_t i = 0; i < marcos.size(); ++i) {
            const TMarco &m = marcos[i];
            double ms = 0, cpu = 0, cpuR = 0;
            if (i > 0) {
                const TMarco &p = marcos[i - 1];
                const double dt = m.T - p.T;
                ms = dt * 1000.0 / qMax(1, m.Contatos - p.Contatos);
                cpu = 100.0 * (m.Cpu - p.Cpu) / dt;
                cpuR = 100.0 * (m.Filhos.CpuRenderer - p.Filhos.CpuRenderer) / dt;
            }
            std::printf("%9d %9.1f %12.2f %13.1f %12.1f %14.1f %13.1f %12.1f\n", m.Contatos,
                        m.T - marcos[0].T, ms, cpu, Mb(m.Rss), Mb(m.Filhos.RssRenderer), cpuR,
                        Mb(m.Filhos.RssOutros));
        }

        // 3. A long break.
        double cpuPausa = -1, cpuPausaRenderer = -1, janelaPausa = 0;
        if (minutosPausa > 0) {
            db.Exec(QStringLiteral("UPDATE cliente SET disparos_quebra = 1, disparos_tempo_quebra = %1 WHERE "
                                   "codigo = 1")
                        .arg(minutosPausa));
            dao.disparo_atual = CampanhaPausa;
            janela.Marcos.clear();
            janela.Passo = 1;
            janela.PausarEm = 1;
            janela.PrimeiroContato = -1;
            Eval(QStringLiteral("SimHooks.clearLogs(); true"));
            std::printf("\nlong break of %d min after the first contact ...\n", minutosPausa);
            std::fflush(stdout);
            janela.SpeedButton2->click();
            // The run writes the contact's line, sends, then waits; the first seconds still carry the
            // send, the last second the wake-up.
            const double de = janela.PrimeiroContato + 5.0;
            const double ate = janela.Marcos.empty() ? AgoraS() : janela.Marcos.back().T - 1.0;
            const std::vector<TAmostra> a = amostrador.Entre(de, ate);
            if (a.size() >= 2) {
                janelaPausa = a.back().T - a.front().T;
                cpuPausa = 100.0 * (a.back().CpuPrograma - a.front().CpuPrograma) / janelaPausa;
                cpuPausaRenderer = 100.0 * (a.back().CpuRenderer - a.front().CpuRenderer) / janelaPausa;
            }
            std::printf("break: program %.3f %% of a core, renderer %.3f %% over %.0f s\n", cpuPausa,
                        cpuPausaRenderer, janelaPausa);
        }

        // Summary.
        const double porContato = campanhaMs / contatos;
        const double porEnvio = (antes.Ms + depois.Ms) / (antes.Envios + depois.Envios);
        std::printf("\nsummary%s\n",
                    comVista ? " (with the page's chat list view: the page sets the pace)" : "");
        std::printf("  campaign:  %.2f ms per contact (click to last message in the page)\n", porContato);
        std::printf("  bare Send: %.2f ms per send (before %.2f, after %.2f)\n", porEnvio,
                    antes.Ms / antes.Envios, depois.Ms / depois.Envios);
        std::printf("  ratio %.2fx (target at most 1.5x): %s\n", porContato / porEnvio,
                    Veredito(porContato / porEnvio <= 1.5));
        const TMarco *primeiro = nullptr;
        for (const TMarco &m : marcos)
            if (!primeiro && m.Contatos >= qMin(1000, contatos / 10))
                primeiro = &m;
        if (primeiro && !marcos.empty()) {
            const double crescimento =
                100.0 * double(marcos.back().Rss - primeiro->Rss) / double(primeiro->Rss);
            std::printf("  program RSS after %d contacts %.1f MB, at the end (%d) %.1f MB: %+.1f %% (target "
                        "within 10 %%): %s\n",
                        primeiro->Contatos, Mb(primeiro->Rss), marcos.back().Contatos, Mb(marcos.back().Rss),
                        crescimento, Veredito(std::abs(crescimento) <= 10.0));
            std::printf("  renderer RSS after %d contacts %.1f MB, at the end %.1f MB (the page keeps every "
                        "message)\n",
                        primeiro->Contatos, Mb(primeiro->Filhos.RssRenderer),
                        Mb(marcos.back().Filhos.RssRenderer));
            const double dt = marcos.back().T - marcos.front().T;
            std::printf("  program CPU over the run: %.1f %% of a core; renderer %.1f %%\n",
                        100.0 * (marcos.back().Cpu - marcos.front().Cpu) / dt,
                        100.0 * (marcos.back().Filhos.CpuRenderer - marcos.front().Filhos.CpuRenderer) / dt);
        }
        if (cpuPausa >= 0)
            std::printf("  CPU in a long break: %.3f %% of a core (target below 1 %%): %s\n", cpuPausa,
                        Veredito(cpuPausa < 1.0));
        std::fflush(stdout);

        engine.Disconnect();
        WaitProcessingEvents(500);
    }
    dao.con.Disconnect();
    return 0;
}
