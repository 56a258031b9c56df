/*
 * Copies the ASCII digits in one pass, so "+1 (2) a3" becomes "123".
 */
#include "protocol/uZUduvuz.Diversos.h"

QString TrazApenasNumeros(const QString &PText)
{
    QString result;
    result.reserve(PText.size());
    for (const QChar c : PText) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            result.append(c);
    }
    return result;
}
