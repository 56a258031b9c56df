// Program start-up.

#include "platform/TApplication.h"

#include <QMainWindow>

int main(int argc, char *argv[])
{
    TApplication app(argc, argv);
    TApplication::setApplicationName(QStringLiteral("Talvecast"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Talvecast"));
    window.resize(900, 600);
    window.show();
    return app.exec();
}
