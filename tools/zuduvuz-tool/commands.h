#pragma once
// The subcommands of zuduvuz-tool. Each one lives in its own cmd_*.cpp and is listed in the table
// of main.cpp; adding a subcommand needs no other change.

#include <QStringList>
#include <QTextStream>

// What a subcommand gets: its arguments (without the command name) and the two output streams.
// It answers the exit status; on a usage error it writes the reason to err and answers
// ExitUsage (main then adds the command's usage line).
struct TToolContext
{
    QStringList Args;
    QTextStream &Out;
    QTextStream &Err;
};

constexpr int ExitOk = 0;
constexpr int ExitUsage = 2;

// One field of a tab-separated output line: backslashes and control characters (tab, line breaks,
// others) are written as escapes (\\, \t, \n, \r, \xHH) so that each value stays on its own line
// and in its own field. Other text, emoji included, is written as it is.
QString ToolField(const QString &Value);

// Splits "--option" arguments from values; "--" ends the options. Answers false (and writes the
// reason to err) for an option not in Known.
bool ToolOptions(const QStringList &Args, const QStringList &Known, QStringList &Options, QStringList &Values,
                 QTextStream &Err);

int cmd_number(TToolContext &Ctx);
int cmd_format_out(TToolContext &Ctx);
int cmd_validate_script(TToolContext &Ctx);
int cmd_decode(TToolContext &Ctx);
int cmd_paths(TToolContext &Ctx);
int cmd_ini_get(TToolContext &Ctx);
int cmd_ini_set(TToolContext &Ctx);
int cmd_protect_ini(TToolContext &Ctx);
int cmd_report(TToolContext &Ctx);
