// zuduvuz-tool paths / ini-get / ini-set / protect-ini: what the run scripts need to find and write
// the program's settings files the way the program itself reads them (same folders, same INI
// rules, secrets protected with the user's key).

#include "platform/AppFolders.h"
#include "platform/SecretStore.h"
#include "platform/TIniFile.h"
#include "tools/zuduvuz-tool/commands.h"

#include <QFile>

// The folders of the talvecast program in PROGRAM_FOLDER (default: the folder of this tool, where
// the program lies beside it): "config", "data" and "portable" (1 or 0), tab-separated lines.
int cmd_paths(TToolContext &Ctx)
{
    QStringList options, values;
    if (!ToolOptions(Ctx.Args, {}, options, values, Ctx.Err))
        return ExitUsage;
    if (values.size() > 1) {
        Ctx.Err << "zuduvuz-tool paths: give at most one program folder\n";
        return ExitUsage;
    }
    const TAppFolders folders =
        values.isEmpty() ? AppFolders::Current() : AppFolders::ForProgramFolder(values.first());
    Ctx.Out << "config\t" << ToolField(folders.Config) << "\n";
    Ctx.Out << "data\t" << ToolField(folders.Data) << "\n";
    Ctx.Out << "portable\t" << (folders.Portable ? 1 : 0) << "\n";
    return ExitOk;
}

namespace {

bool IniArguments(TToolContext &Ctx, const char *command, int count, QStringList &values)
{
    QStringList options;
    if (!ToolOptions(Ctx.Args, {}, options, values, Ctx.Err))
        return false;
    if (values.size() != count) {
        Ctx.Err << "zuduvuz-tool " << command << ": wrong number of arguments\n";
        return false;
    }
    return true;
}

} // namespace

// Prints the value of a key; exit status 1 (nothing printed) when the key does not exist.
int cmd_ini_get(TToolContext &Ctx)
{
    QStringList v;
    if (!IniArguments(Ctx, "ini-get", 3, v))
        return ExitUsage;
    const TIniFile ini(v.at(0));
    if (!ini.LoadError().isEmpty())
        throw Exception(ini.LoadError());
    if (!ini.ValueExists(v.at(1), v.at(2)))
        return 1;
    Ctx.Out << ini.ReadString(v.at(1), v.at(2), QString()) << "\n";
    return ExitOk;
}

// Writes a plain value; never for secrets (the command line is visible to other users).
int cmd_ini_set(TToolContext &Ctx)
{
    QStringList v;
    if (!IniArguments(Ctx, "ini-set", 4, v))
        return ExitUsage;
    TIniFile ini(v.at(0));
    ini.WriteString(v.at(1), v.at(2), v.at(3));
    return ExitOk;
}

// Reads a secret from standard input (one line; the line end is dropped) and stores it protected.
int cmd_protect_ini(TToolContext &Ctx)
{
    QStringList v;
    if (!IniArguments(Ctx, "protect-ini", 3, v))
        return ExitUsage;
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        throw Exception(QStringLiteral("cannot read standard input"));
    QByteArray bytes = in.readAll();
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    if (bytes.contains('\n') || bytes.contains('\r')) {
        Ctx.Err << "zuduvuz-tool protect-ini: the value must be one line\n";
        return 1;
    }
    TIniFile ini(v.at(0));
    WriteProtectedString(ini, v.at(1), v.at(2), QString::fromUtf8(bytes));
    return ExitOk;
}
