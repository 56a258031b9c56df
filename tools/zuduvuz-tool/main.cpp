// zuduvuz-tool: command-line checks for support staff. Output is UTF-8.

#include "tools/zuduvuz-tool/commands.h"

#include <QCoreApplication>
#include <exception>

namespace {

// One row per subcommand. Name is matched exactly against the first argument, Usage is printed
// after the program name both in the full list and after a usage error, and what Run returns
// becomes the exit status of the process.
struct TToolCommand
{
    const char *Name;
    const char *Usage;
    const char *Summary;
    int (*Run)(TToolContext &Ctx);
};

const TToolCommand Commands[] = {
    {"number", "number [--no-one-digit-more] [--no-auto-adjust] VALUE...",
     "chat id, kind and display form of each value", cmd_number},
    {"format-out", "format-out DIGITS...", "display form of each number given as digits", cmd_format_out},
    {"validate-script", "validate-script FILE", "header values of a page script and whether it is accepted",
     cmd_validate_script},
    {"decode", "decode [FILE]",
     "reply kind and typed record of each console line (a log file or standard input)", cmd_decode},
    {"report", "report --campanha N [--out FILE] [--ini ERP.INI]",
     "CSV report of a campaign's contacts (database settings from ERP.INI)", cmd_report},
    {"paths", "paths [PROGRAM_FOLDER]", "the configuration and data folders the program uses", cmd_paths},
    {"ini-get", "ini-get FILE SECTION KEY", "the value of a key of an INI file (exit status 1 when absent)",
     cmd_ini_get},
    {"ini-set", "ini-set FILE SECTION KEY VALUE", "writes a plain value into an INI file", cmd_ini_set},
    {"protect-ini", "protect-ini FILE SECTION KEY",
     "stores the secret read from standard input, encrypted with the user's key", cmd_protect_ini},
};

// The caller picks the stream: requested help goes to standard output, while a missing or unknown
// command gets the same list on standard error.
void PrintUsage(QTextStream &s)
{
    s << "usage: zuduvuz-tool COMMAND ARGS...\n\ncommands:\n";
    for (const TToolCommand &c : Commands)
        s << "  zuduvuz-tool " << c.Usage << "\n      " << c.Summary << "\n";
}

} // namespace

// Escaping the backslash itself keeps the output unambiguous: a real tab becomes \t, while a
// backslash followed by the letter t becomes \\t.
QString ToolField(const QString &Value)
{
    QString result;
    result.reserve(Value.size());
    // The loop sees UTF-16 units, not whole characters. Both halves of a surrogate pair lie far
    // above the control range, so an emoji is copied through intact.
    for (const QChar c : Value) {
        switch (c.unicode()) {
        case '\\':
            result += QLatin1String("\\\\");
            break;
        case '\t':
            result += QLatin1String("\\t");
            break;
        case '\n':
            result += QLatin1String("\\n");
            break;
        case '\r':
            result += QLatin1String("\\r");
            break;
        default:
            // Two hex digits, padded with zero, are enough because the largest value here is 0x7F:
            // 0x07 gives \x07 and 0x1B gives \x1b.
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                result += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                result += c;
        }
    }
    return result;
}

// Results are appended to Options and Values without clearing them, and both may be partly filled
// when the answer is false.
bool ToolOptions(const QStringList &Args, const QStringList &Known, QStringList &Options, QStringList &Values,
                 QTextStream &Err)
{
    bool optionsEnded = false;
    for (const QString &arg : Args) {
        if (!optionsEnded && arg == QLatin1String("--")) {
            // Only the first "--" is dropped. After it everything is a value, so "-- --x --"
            // yields the values "--x" and "--".
            optionsEnded = true;
        } else if (!optionsEnded && arg.startsWith(QLatin1String("--"))) {
            // The whole argument is compared, so "--name=value" does not match a known "--name".
            if (!Known.contains(arg)) {
                Err << "zuduvuz-tool: unknown option " << ToolField(arg) << "\n";
                return false;
            }
            Options.append(arg);
        } else {
            // An argument with a single dash, such as "-5", also lands here.
            Values.append(arg);
        }
    }
    return true;
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    out.setEncoding(QStringConverter::Utf8);
    err.setEncoding(QStringConverter::Utf8);

    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        PrintUsage(err);
        return ExitUsage;
    }
    // Removing the name leaves in args just what the subcommand expects in Args.
    const QString name = args.takeFirst();
    if (name == QLatin1String("help") || name == QLatin1String("--help") || name == QLatin1String("-h")) {
        PrintUsage(out);
        return ExitOk;
    }

    for (const TToolCommand &c : Commands) {
        if (name != QLatin1String(c.Name))
            continue;
        TToolContext ctx{args, out, err};
        int status;
        try {
            status = c.Run(ctx);
        } catch (const std::exception &e) {
            // Both streams are buffered; flushing out first puts the partial results ahead of the
            // error message when both go to the same terminal.
            out.flush();
            err << "zuduvuz-tool " << c.Name << ": " << QString::fromUtf8(e.what()) << "\n";
            return 1;
        }
        if (status == ExitUsage)
            err << "usage: zuduvuz-tool " << c.Usage << "\n";
        return status;
    }

    err << "zuduvuz-tool: unknown command " << ToolField(name) << "\n\n";
    PrintUsage(err);
    return ExitUsage;
}
