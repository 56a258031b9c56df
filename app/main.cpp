// Program start-up.

#include "app/funcoes.h"
#include "app/uBotDAO.h"
#include "app/uOpcoesPrograma.h"
#include "app/uRemetenteSemJanela.h"
#include "app/uServicoPrincipal.h"
#include "app/u_principal.h"
#include "engine/uZUduvuz.ConfigCEF.h"
#include "host/uZUduvuz.Desktop.h"
#include "platform/InstanceChannel.h"
#include "platform/InstanceRecord.h"
#include "platform/TApplication.h"
#include "platform/TerminationSignals.h"

#include <QDateTime>

#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>

namespace {

// A termination request of the system (a later start of the program, a logout, kill) closes the
// program as "Sair" answered Yes does: the run stops, sends in flight are waited for or set back
// to pending, the session closes.
void CloseOnTerminationSignals(TTerminationSignals &pedidos, TfrmPrincipal &window)
{
    pedidos.Install({SIGTERM, SIGINT, SIGHUP}, [&window](int sig) {
        window.LogAdd(Agora() + QStringLiteral(" - Encerramento pedido pelo sistema (sinal %1).").arg(sig));
        window.FechaSemPerguntar();
    });
}

// Answers a later start of the program: whether a run is in progress, and brings the window to
// the front. Only the instance that holds the record listens (a start that gave way does not).
std::unique_ptr<TInstanceChannelServer> AnswerLaterStarts(TfrmPrincipal &window)
{
    if (!InstanceRecord::IsRegistered())
        return nullptr;
    auto server = std::make_unique<TInstanceChannelServer>(
        [&window] { return window.Servico()->Execucao() != TServicoPrincipal::TExecucao::Nenhuma; },
        [&window] {
            window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
            window.show();
            window.raise();
            window.activateWindow();
        });
    if (!server->Listen())
        std::fprintf(stderr, "Talvecast: %s\n", qPrintable(server->ErrorString()));
    return server;
}

} // namespace

int main(int argc, char *argv[])
{
    // --help and --version are answered before a setting is read or a folder made.
    if (const int status = OpcaoInformativa(argc, argv); status >= 0)
        return status;
    const TOpcoesPrograma opcoes = LeOpcoesPrograma(argc, argv);
    if (!opcoes.Erro.isEmpty()) {
        std::fprintf(stderr, "talvecast: %s (talvecast --help)\n", qPrintable(opcoes.Erro));
        return SaidaUso;
    }
    // Without a desktop no display is needed: Qt draws into memory.
    if (opcoes.SemJanela)
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // The engine's page host, its shut-down window and the browser runtime's versions come from the
    // desktop layer.
    InstallZUduvuzDesktop();
    // The browser runtime reads ConfZUduvuz.ini and fixes its Chromium switches before any
    // QApplication exists; when it cannot start there is nothing to do.
    try {
        if (!GlobalCEFApp || !GlobalCEFApp->StartMainProcess())
            return 1;
    } catch (const std::exception &e) {
        // No window can show it yet: a folder that cannot be made, a path refused in ConfZUduvuz.ini.
        std::fprintf(stderr, "Talvecast: %s\n", e.what());
        return 1;
    }

    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TApplication app(argc, argv);
    // Qt names the folders it makes itself after the application (Qt WebEngine's profile data in
    // <data>/talvecast/QtWebEngine): the program's own folder name, never a second "Talvecast"
    // beside it. Windows and dialogs show the display name.
    TApplication::setApplicationName(QStringLiteral("talvecast"));
    app.setApplicationDisplayName(QStringLiteral("Talvecast"));

    int result = 0;
    if (opcoes.SemJanela) {
        TBotDAO dao;
        TRemetenteSemJanela remetente(dao, opcoes.Campanha);
        result = remetente.Executa();
    } else {
        TBotDAO dao;
        TfrmPrincipal window(dao);
        TTerminationSignals pedidos;
        CloseOnTerminationSignals(pedidos, window);
        window.show(); // asks a running copy, ends it or gives way (TBotDAO::finalizaProcessos)
        const auto channel = AnswerLaterStarts(window);
        result = app.exec();
    }
    FreeGlobalCEFApp();
    return result;
}
