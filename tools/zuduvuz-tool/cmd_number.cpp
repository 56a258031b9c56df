// zuduvuz-tool number / format-out: what the engine's number adjuster makes of given values.

#include "engine/uZUduvuz.AdjustNumber.h"
#include "platform/Exceptions.h"
#include "tools/zuduvuz-tool/commands.h"

// One line per value: value, FormatIn result (or the raised message), LastType, LastNumberFormat;
// the last two are "-" when the value was not recorded. Runs with the adjuster's constructed
// settings, changed by the options.
int cmd_number(TToolContext &Ctx)
{
    const QString noOneDigitMore = QStringLiteral("--no-one-digit-more");
    const QString noAutoAdjust = QStringLiteral("--no-auto-adjust");
    QStringList options, values;
    if (!ToolOptions(Ctx.Args, {noOneDigitMore, noAutoAdjust}, options, values, Ctx.Err))
        return ExitUsage;
    if (values.isEmpty()) {
        Ctx.Err << "zuduvuz-tool number: no value given\n";
        return ExitUsage;
    }

    ZUduvuzAdjusteNumber adjuster;
    adjuster.SetAllowOneDigitMore(!options.contains(noOneDigitMore));
    adjuster.SetAutoAdjust(!options.contains(noAutoAdjust));

    for (const QString &value : values) {
        QString result, type = QStringLiteral("-"), display = QStringLiteral("-");
        try {
            result = adjuster.FormatIn(value);
            type = TypeNumberName(adjuster.LastType());
            display = adjuster.LastNumberFormat();
        } catch (const Exception &e) {
            result = e.Message();
        }
        Ctx.Out << ToolField(value) << '\t' << ToolField(result) << '\t' << type << '\t' << ToolField(display)
                << '\n';
    }
    return ExitOk;
}

int cmd_format_out(TToolContext &Ctx)
{
    QStringList options, values;
    if (!ToolOptions(Ctx.Args, {}, options, values, Ctx.Err))
        return ExitUsage;
    if (values.isEmpty()) {
        Ctx.Err << "zuduvuz-tool format-out: no number given\n";
        return ExitUsage;
    }
    const ZUduvuzAdjusteNumber adjuster;
    for (const QString &value : values)
        Ctx.Out << ToolField(adjuster.FormatOut(value)) << '\n';
    return ExitOk;
}
