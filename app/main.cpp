// Program start-up.

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Talvecast"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Talvecast"));
    window.resize(900, 600);
    window.show();
    return app.exec();
}
