// zuduvuz-tool: command-line checks for support staff.

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

int cmdDecode(const QStringList &args);

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (!args.isEmpty() && args.first() == QLatin1String("decode"))
        return cmdDecode(args.mid(1));
    QTextStream err(stderr);
    err << "usage: zuduvuz-tool COMMAND ARGS...\n";
    return 2;
}
