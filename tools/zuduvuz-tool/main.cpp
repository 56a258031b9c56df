// zuduvuz-tool: command-line checks for support staff.

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    err << "usage: zuduvuz-tool COMMAND ARGS...\n";
    return 2;
}
