// Program start-up.

#include "bridge/uZUduvuz.ConfigCEF.h"
#include "platform/TApplication.h"

#include <QMainWindow>

int main(int argc, char *argv[])
{
    // The browser runtime reads ConfZUduvuz.ini and fixes its Chromium switches before any
    // QApplication exists; when it cannot start there is nothing to do.
    if (!GlobalCEFApp || !GlobalCEFApp->StartMainProcess())
        return 1;

    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TApplication app(argc, argv);
    TApplication::setApplicationName(QStringLiteral("Talvecast"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Talvecast"));
    window.resize(900, 600);
    window.show();
    const int result = app.exec();
    FreeGlobalCEFApp();
    return result;
}
