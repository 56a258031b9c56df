#include "engine/uZUduvuz.AdjustNumber.h"

#include "platform/Exceptions.h"
#include "platform/FormatMaskText.h"

#include <algorithm>

namespace {

// Count characters of S from the 1-based position Index. The settings are plain integers that a
// caller may set to anything, so out-of-range positions and counts give shorter or empty texts
// instead of failing.
QString Copy(const QString &S, qint64 Index, qint64 Count)
{
    if (Index < 1)
        Index = 1;
    if (Count <= 0 || Index > S.size())
        return QString();
    Count = std::min<qint64>(Count, S.size() - Index + 1);
    return S.mid(int(Index - 1), int(Count));
}

bool IsAsciiDigits(QStringView S)
{
    return std::all_of(S.begin(), S.end(),
                       [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

} // namespace

ZUduvuzAdjusteNumber::ZUduvuzAdjusteNumber(QObject *AOwner) : FOwner(AOwner)
{
    SetSettings(ConstructedValues);
}

TAdjustNumberSettings ZUduvuzAdjusteNumber::Settings() const
{
    return {FAutoAdjust, FLengthDDI, FLengthDDD, FLengthPhone, FAllowOneDigitMore, FDDIDefault};
}

void ZUduvuzAdjusteNumber::SetSettings(const TAdjustNumberSettings &Value)
{
    FAutoAdjust = Value.AutoAdjust;
    FLengthDDI = Value.LengthDDI;
    FLengthDDD = Value.LengthDDD;
    FLengthPhone = Value.LengthPhone;
    FAllowOneDigitMore = Value.AllowOneDigitMore;
    FDDIDefault = Value.DDIDefault;
}

QString ZUduvuzAdjusteNumber::FormatIn(const QString &PNum)
{
    const QString result = AdjustedChatId(PNum, Settings());
    if (result.isEmpty())
        throw Exception(MessageText(Text_Number_Invalid));
    SetPhone(result);
    return result;
}

void ZUduvuzAdjusteNumber::SetPhone(const QString &Num)
{
    FLastType = TypUndefined;
    FLastDDI.clear();
    FLastDDD.clear();
    FLastNumber.clear();
    FLastAdjustDt = QDateTime::currentDateTime();
    FLastAdjuste = Num;
    FLastNumberFormat = Num;

    const qint64 I = FLengthDDI;
    const qint64 D = FLengthDDD;
    const qint64 P = FLengthPhone;
    const qint64 digits = I + D + P;

    if (Num.contains(GroupIdSuffix)) {
        FLastType = TypGroup;
    } else if (digits > 0 && Num.size() == digits + ContactIdSuffix.size() && Num.endsWith(ContactIdSuffix) &&
               IsAsciiDigits(QStringView(Num).left(int(digits)))) {
        // Only a person's id of the exact expected length (no extra digit) is split into its parts;
        // any other text of that length is not a number and keeps TypUndefined.
        FLastType = TypContact;
        FLastDDI = Copy(Num, 1, I);
        FLastDDD = Copy(Num, I + 1, D);
        FLastNumber = Copy(Num, I + D + 1, P);
        FLastNumberFormat = FormatOut(FLastDDI + FLastDDD + FLastNumber);
    }
}

QString ZUduvuzAdjusteNumber::FormatOut(const QString &PNum) const
{
    const qint64 I = FLengthDDI;
    const qint64 D = FLengthDDD;
    const QString country = Copy(PNum, 1, I);
    const QString area = Copy(PNum, std::max<qint64>(I, 0) + 1, D);
    const QString rest = Copy(PNum, std::max<qint64>(I, 0) + std::max<qint64>(D, 0) + 1, PNum.size());
    const QString mask =
        rest.size() > 8 ? QStringLiteral("0\\.0000\\-0000;0;") : QStringLiteral("0000\\-0000;0;");
    return QLatin1Char('+') + country + QLatin1String(" (") + area + QLatin1String(") ") +
           FormatMaskText(mask, rest);
}
