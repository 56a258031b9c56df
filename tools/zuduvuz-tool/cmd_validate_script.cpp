// zuduvuz-tool validate-script: checks a page script the way the engine does before using it, so
// that an operator can test a script before publishing it.

#include "engine/uZUduvuz.JS.h"
#include "tools/zuduvuz-tool/commands.h"

#include <QFile>

// Prints the three header values (tab-separated name and value, one per line), then "ok" or the
// first check that failed. Exit status 0 for an accepted script, 1 otherwise.
int cmd_validate_script(TToolContext &Ctx)
{
    QStringList options, values;
    if (!ToolOptions(Ctx.Args, {}, options, values, Ctx.Err))
        return ExitUsage;
    if (values.size() != 1) {
        Ctx.Err << "zuduvuz-tool validate-script: give exactly one file\n";
        return ExitUsage;
    }
    QFile file(values.first());
    if (!file.open(QIODevice::ReadOnly)) {
        Ctx.Err << "zuduvuz-tool validate-script: cannot read " << ToolField(values.first()) << ": "
                << ToolField(file.errorString()) << "\n";
        return 1;
    }
    const QStringList lines = ZUduvuzJS::SplitScriptLines(file.readAll());

    // The header is shown even when an earlier check fails, as far as it can be read.
    ZUduvuzJSDefine header;
    if (lines.size() >= 2 && lines.at(0).contains(QLatin1Char(';')))
        ZUduvuzJS::ReadScriptHeader(lines.at(0), lines.at(1), header);
    Ctx.Out << "Version_JS\t" << ToolField(header.Version_JS) << "\n";
    Ctx.Out << "Version_ZUduvuzMin\t" << ToolField(header.Version_ZUduvuzMin) << "\n";
    Ctx.Out << "Version_CEF4Min\t" << ToolField(header.Version_CEF4Min) << "\n";

    ZUduvuzJSDefine checked;
    QString marker;
    switch (ZUduvuzJS::CheckScript(lines, checked, &marker)) {
    case TScriptCheck::Ok:
        Ctx.Out << "ok\n";
        return ExitOk;
    case TScriptCheck::TooFewLines:
        Ctx.Out << "too few lines: " << lines.size() << ", at least " << ZUduvuzJS::MinScriptLines
                << " needed\n";
        break;
    case TScriptCheck::HeaderNoSeparator:
        Ctx.Out << "header: no \";\" in the first line\n";
        break;
    case TScriptCheck::HeaderUnreadable:
        Ctx.Out << "header not readable: the first two lines must name and give Version_JS, "
                   "Version_ZUduvuzMin and Version_CEF4Min\n";
        break;
    case TScriptCheck::MarkerMissing:
        Ctx.Out << "marker missing: " << ToolField(marker) << "\n";
        break;
    case TScriptCheck::EngineTooOld:
        Ctx.Out << "engine version too old: the script needs " << ToolField(checked.Version_ZUduvuzMin)
                << ", this build is " << ZUduvuzJS::EngineVersion() << "\n";
        break;
    case TScriptCheck::BrowserTooOld:
        Ctx.Out << "browser version too old: the script needs " << ToolField(checked.Version_CEF4Min)
                << ", this build is " << ZUduvuzJS::BrowserCheckVersion() << "\n";
        break;
    case TScriptCheck::ErrorFlagSet:
        Ctx.Out << "rejected\n";
        break;
    }
    return 1;
}
