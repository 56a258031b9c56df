// zuduvuz-tool report: the campaign report (app/uRelatorioCampanha.h) for scripts, with the
// database connection of ERP.INI.

#include "app/uBotDAO.h"
#include "app/uRelatorioCampanha.h"
#include "platform/DialogService.h"
#include "tools/zuduvuz-tool/commands.h"

#include <QFile>
#include <QSaveFile>

// Turns the arguments into one campaign number and a target, opens the database module and writes
// the report to standard output or a file. Arguments are checked before the connection is made, so
// wrong usage returns ExitUsage without touching the database. Failures to open or commit the
// output are thrown to the caller.
int cmd_report(TToolContext &Ctx)
{
    int campanha = 0;
    bool haveCampanha = false;
    QString out, iniFile;
    for (int i = 0; i < Ctx.Args.size(); ++i) {
        const QString &arg = Ctx.Args.at(i);
        // An option in last place has no value and ends up as an unexpected argument.
        const bool hasValue = i + 1 < Ctx.Args.size();
        if (arg == QLatin1String("--campanha") && hasValue) {
            // toInt() clears the flag for text such as "12x", so it is refused like 0 or a
            // negative number.
            campanha = Ctx.Args.at(++i).toInt(&haveCampanha);
            if (!haveCampanha || campanha <= 0) {
                Ctx.Err << "zuduvuz-tool report: --campanha needs a campaign number\n";
                return ExitUsage;
            }
        } else if (arg == QLatin1String("--out") && hasValue) {
            out = Ctx.Args.at(++i);
        } else if (arg == QLatin1String("--ini") && hasValue) {
            iniFile = Ctx.Args.at(++i);
        } else {
            Ctx.Err << "zuduvuz-tool report: unexpected argument " << ToolField(arg) << "\n";
            return ExitUsage;
        }
    }
    if (!haveCampanha) {
        Ctx.Err << "zuduvuz-tool report: --campanha is required\n";
        return ExitUsage;
    }

    // The data module reports bad settings through message boxes; here they go to standard error.
    Dialogs::SetNonInteractive(true);
    // Only messages raised while TBotDAO is constructed should be listed below.
    Dialogs::ClearShown();
    TBotDAO dao(nullptr, iniFile);
    for (const TShownDialog &d : Dialogs::Shown())
        Ctx.Err << "zuduvuz-tool report: " << ToolField(d.Text) << "\n";

    if (out.isEmpty()) {
        QFile stdOut;
        if (!stdOut.open(stdout, QIODevice::WriteOnly))
            throw Exception(QStringLiteral("cannot write to standard output"));
        // Text still buffered in Ctx.Out must go out before the report, which bypasses that
        // buffer.
        Ctx.Out.flush();
        ExportarRelatorioCampanha(dao, campanha, stdOut);
        return ExitOk;
    }
    // The file appears whole or not at all.
    QSaveFile file(out);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("cannot write %1: %2").arg(out, file.errorString()));
    ExportarRelatorioCampanha(dao, campanha, file);
    // Without commit() QSaveFile discards what was written, so an exception during the export
    // leaves an existing file as it was.
    if (!file.commit())
        throw Exception(QStringLiteral("cannot write %1: %2").arg(out, file.errorString()));
    return ExitOk;
}
