/*
 * Lays a value's characters into a mask in three passes: the mask is split into its fields, the
 * pattern becomes a list of positions and literals, and the value is then walked along that list.
 * Escapes stay in the pattern through the first pass, so the second can still tell an escaped
 * position character from a real one.
 */
#include "platform/FormatMaskText.h"

namespace {

bool IsPosition(QChar c)
{
    switch (c.unicode()) {
    case '0':
    case '9':
    case '#':
    case 'L':
    case 'l':
    case 'A':
    case 'a':
    case 'C':
    case 'c':
        return true;
    default:
        return false;
    }
}

struct TMaskItem
{
    bool Position;
    QChar Literal;
};

} // namespace

QString FormatMaskText(const QString &EditMask, const QString &Value)
{
    // Split the fields at the first two unescaped ";".
    QString pattern;
    QString fields[2];
    int field = -1;
    for (int i = 0; i < EditMask.size(); ++i) {
        const QChar c = EditMask.at(i);
        if (field < 0) {
            if (c == QLatin1Char('\\') && i + 1 < EditMask.size()) {
                // The backslash and its character are taken together, so an escaped ";" does not
                // end the pattern.
                pattern.append(c).append(EditMask.at(++i));
                continue;
            }
            if (c == QLatin1Char(';')) {
                field = 0;
                continue;
            }
            pattern.append(c);
        } else if (field == 0 && c == QLatin1Char(';')) {
            field = 1;
        } else {
            fields[field].append(c);
        }
    }
    const bool valueHasLiterals = fields[0].trimmed() == QLatin1String("1");
    const bool pad = !fields[1].isEmpty();
    const QChar blank = pad ? fields[1].at(0) : QChar();

    std::vector<TMaskItem> items;
    items.reserve(pattern.size());
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\\') && i + 1 < pattern.size())
            items.push_back({false, pattern.at(++i)});
        else
            items.push_back({IsPosition(c), c});
    }

    QString result;
    result.reserve(pattern.size() + Value.size());
    int v = 0;
    for (const TMaskItem &item : items) {
        const bool valueLeft = v < Value.size();
        // With "0000\-0000;0;" the value "1234" stops here, before the dash; with "_" as the third
        // field it goes on to "1234-____".
        if (!valueLeft && !pad)
            break;
        if (item.Position) {
            result.append(valueLeft ? Value.at(v++) : blank);
        } else {
            // For a value "1234-5678" holding its literals, this steps over its dash; otherwise
            // the dash would also fill the next position.
            if (valueHasLiterals && valueLeft && Value.at(v) == item.Literal)
                ++v;
            result.append(item.Literal);
        }
    }
    if (v < Value.size())
        result.append(QStringView(Value).mid(v));
    return result;
}
