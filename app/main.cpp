// Program start-up.

#include "app/uBotDAO.h"
#include "app/uOpcoesPrograma.h"
#include "app/u_principal.h"
#include "bridge/uZUduvuz.ConfigCEF.h"
#include "bridge/uZUduvuz.Desktop.h"
#include "platform/TApplication.h"

#include <cstdio>
#include <exception>

int main(int argc, char *argv[])
{
    // --help and --version are answered before a setting is read or a folder made.
    if (const int status = OpcaoInformativa(argc, argv); status >= 0)
        return status;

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
    {
        TBotDAO dao;
        TfrmPrincipal window(dao);
        window.show();
        result = app.exec();
    }
    FreeGlobalCEFApp();
    return result;
}
