// A campaign sender without a window, for the tests that kill it: it runs what the main window
// runs (the service, the dispatch, the send journal) against the simulated web client, with the
// log on standard output, and ends with the campaign.
//
//   talvecast_disparo_automatico FOLDER CAMPANHA [--parear | --conversas] [--relogio YYYY-MM-DDTHH:MM:SS]
//                                [--sim QUERY] [--operador]
//
// FOLDER holds ERP.INI (the database), the page script and the browser profile, so that a second
// start finds the saved login and the simulated client's chats. With --parear it pairs through the
// simulated phone, prints "PAREADO" and closes in order, so that the browser has written the
// saved login out (it writes it lazily, and a kill seconds after pairing loses it). Other starts
// never pair: without a saved login they end with status 2. Exit status: 0 the campaign is closed
// ("E"); 3 it ended open; 2 no session. With --conversas it only prints, as one JSON line
// "CONVERSAS [...]", every message the simulated service delivered (kept in the profile, also
// after its chat was deleted) and ends.
//
// For the sending governor's tests: --relogio starts the program's clock at that local time (it
// then runs as the real one), --sim adds QUERY to the simulated client's address (its failure
// switches, e.g. rejectSend=all), and TALVECAST_PRAZO_CONFIRMACAO_MS shortens the time after which
// a message missing from its chat counts as refused. Like a sender started again by a service
// manager, this program does not lift the number's automatic pause; with --operador it starts as
// the operator's start from the window does, which lifts it.
// TALVECAST_SIM_ME gives the simulated account its own number (digits), so that several of these
// programs, each with its own folder, are several senders; TALVECAST_PRAZO_RESERVA shortens the
// lease of a reservation (seconds).

#include "app/uBotDAO.h"
#include "app/uEstadoCampanha.h"
#include "app/uServicoPrincipal.h"
#include "engine/uZUduvuz.Config.h"
#include "engine/uZUduvuz.ConfigCEF.h"
#include "engine/uZUduvuz.h"
#include "host/uZUduvuz.Desktop.h"
#include "platform/DialogService.h"
#include "platform/TApplication.h"
#include "platform/Waits.h"
#include "tests/support/ConsolePageEval.h"
#include "tests/support/PainelTexto.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QUrl>

#include <cstdio>

namespace {

bool Espera(const std::function<bool()> &ok, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!ok() && t.elapsed() < ms)
        WaitProcessingEvents(50);
    return ok();
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "uso: %s PASTA CAMPANHA [--conversas]\n", argv[0]);
        return 64;
    }
    const QString pasta = QString::fromLocal8Bit(argv[1]);
    const int campanha = QString::fromLocal8Bit(argv[2]).toInt();
    bool conversas = false, parear = false, operador = false;
    QDateTime relogio;
    QString consultaSim;
    for (int i = 3; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--conversas")
            conversas = true;
        else if (a == "--parear")
            parear = true;
        else if (a == "--relogio" && i + 1 < argc)
            relogio = QDateTime::fromString(QString::fromLocal8Bit(argv[++i]), Qt::ISODate);
        else if (a == "--operador")
            operador = true;
        else if (a == "--sim" && i + 1 < argc)
            consultaSim = QString::fromLocal8Bit(argv[++i]);
        else {
            std::fprintf(stderr, "opção desconhecida: %s\n", argv[i]);
            return 64;
        }
    }

    InstallZUduvuzDesktop();
    GlobalCEFApp->SetAppFolder(pasta);
    const QString simDir = QStringLiteral(TALVECAST_SOURCE_DIR "/webclient-sim");
    if (!QFile::exists(GlobalCEFApp->PathJs))
        QFile::copy(simDir + QStringLiteral("/js.abr"), GlobalCEFApp->PathJs);
    if (!GlobalCEFApp->StartMainProcess())
        return 1;
    QUrl endereco = QUrl::fromLocalFile(simDir + QStringLiteral("/index.html"));
    QString consulta = consultaSim;
    const QString me = qEnvironmentVariable("TALVECAST_SIM_ME");
    if (!me.isEmpty()) {
        for (const QChar c : me)
            if (!c.isDigit())
                return 64;
        consulta += (consulta.isEmpty() ? QString() : QStringLiteral("&")) + QStringLiteral("me=") + me;
    }
    if (!consulta.isEmpty())
        endereco.setQuery(consulta);
    GlobalCEFApp->WebClientUrl = endereco.toString();
    GlobalCEFApp->JSURL.clear();
    GlobalCEFApp->PathJsUpdate = QDateTime::currentDateTime();

    TApplication app(argc, argv);
    Dialogs::SetNonInteractive(true);
    TPainelTexto painel;
    TBotDAO dao(nullptr, QDir(pasta).filePath(QStringLiteral("ERP.INI")));
    TServicoPrincipal servico(painel, dao);
    servico.Inject1->Config()->SetAutoDelay(qEnvironmentVariableIntValue("TALVECAST_AUTODELAY"));
    if (qEnvironmentVariableIsSet("TALVECAST_PRAZO_RESERVA"))
        servico.reserva.PrazoSegundos = qEnvironmentVariableIntValue("TALVECAST_PRAZO_RESERVA");
    dao.codigo_cliente = 1;
    dao.disparo_atual = campanha;
    servico.disparo.LevantaPausaAoIniciar = operador;
    if (qEnvironmentVariableIsSet("TALVECAST_PRAZO_CONFIRMACAO_MS"))
        servico.confirma->PrazoConfirmacaoMs = qEnvironmentVariableIntValue("TALVECAST_PRAZO_CONFIRMACAO_MS");

    servico.Inject1->FormQrCodeStart(false);
    // Only the pairing start pairs; the others come back with the saved login.
    bool semLogin = false;
    if (!Espera(
            [&] {
                if (servico.Inject1->Authenticated())
                    return true;
                if (EvalInConsolePage(QStringLiteral("window.SimHooks ? SimHooks.phase() : ''"), 2000)
                        .toString() == QLatin1String("qr")) {
                    if (!parear)
                        semLogin = true;
                    else
                        EvalInConsolePage(QStringLiteral("SimHooks.pair()"), 2000);
                }
                return semLogin;
            },
            60000) ||
        semLogin) {
        std::fprintf(stderr, semLogin ? "sem login salvo: o cliente pede pareamento\n" : "sem sessão\n");
        return 2;
    }
    if (parear) {
        // Everything the simulated client keeps is written before the orderly close.
        Espera([] { return EvalInConsolePage(QStringLiteral("SimHooks.writing()"), 2000).toInt() == 0; },
               10000);
        servico.Encerra();
        std::printf("PAREADO\n");
        std::fflush(stdout);
        return 0;
    }
    if (conversas) {
        // What the simulated service delivered, kept in the profile even after a chat is deleted.
        const QString json =
            EvalInConsolePage(QStringLiteral("JSON.stringify(SimHooks.delivered())"), 10000).toString();
        std::printf("CONVERSAS %s\n", qPrintable(json));
        std::fflush(stdout);
        return json.isEmpty() ? 1 : 0;
    }
    std::printf("SESSAO PRONTA\n");
    std::fflush(stdout);
    // The shifted clock starts with the dispatch, so that its first send comes at the time given.
    if (relogio.isValid()) {
        QElapsedTimer desde;
        desde.start();
        servico.disparo.Relogio = [relogio, desde] { return relogio.addMSecs(desde.elapsed()); };
    }
    servico.IniciaDisparo();
    const bool encerrada = TEstadoCampanha(dao).Status(campanha) == TStatusCampanha::Encerrada;
    std::printf("FIM %s\n", encerrada ? "encerrada" : "aberta");
    std::fflush(stdout);
    return encerrada ? 0 : 3;
}
