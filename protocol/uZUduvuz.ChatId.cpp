#include "protocol/uZUduvuz.ChatId.h"

#include "protocol/uZUduvuz.Diversos.h"

#include <algorithm>

namespace {

const QLatin1String Brazil("55");

} // namespace

QString DispatchChatId(const QString &PPhone)
{
    QString digits = TrazApenasNumeros(PPhone);
    if (digits.size() >= 3 && digits.at(2) == QLatin1Char('9'))
        digits.remove(2, 1);
    return Brazil + digits + ContactIdSuffix;
}

QString NumberCheckChatId(const QString &PPhone)
{
    return Brazil + TrazApenasNumeros(PPhone) + ContactIdSuffix;
}

QString ChatIdMatchKey(const QString &PChatId)
{
    QString digits = TrazApenasNumeros(PChatId.section(QLatin1Char('@'), 0, 0));
    if (digits.size() == 13 && digits.startsWith(Brazil) && digits.at(4) == QLatin1Char('9'))
        digits.remove(4, 1);
    return digits;
}

QString AdjustedChatId(const QString &PNumber, const TAdjustNumberSettings &PSettings)
{
    if (!PSettings.AutoAdjust)
        return PNumber;
    // 64-bit sums: the lengths are settings and must not overflow whatever they are set to.
    const qint64 I = PSettings.LengthDDI;
    const qint64 D = PSettings.LengthDDD;
    const qint64 P = PSettings.LengthPhone;
    const qint64 E = PSettings.AllowOneDigitMore ? 1 : 0;

    const QString N = TrazApenasNumeros(PNumber);
    const qint64 n = N.size();
    if (n < D + P)
        return QString(); // too short to be a number
    if (n > I + D + P + 1 + E)
        return PNumber; // long texts such as group ids stay as they are
    if (n <= D + P + E) {
        // A local number: put the country code in front unless it seems to begin with it.
        const QString ddi = QString::number(PSettings.DDIDefault);
        const QString head = I > 0 ? N.left(int(std::min<qint64>(I, n))) : QString();
        return (head == ddi ? N : ddi + N) + ContactIdSuffix;
    }
    return PNumber; // it already carries a country code (with or without the suffix)
}
