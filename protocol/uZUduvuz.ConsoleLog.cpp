#include "protocol/uZUduvuz.ConsoleLog.h"

#include <QFile>

TConsoleLogSettings &ConsoleLogSettings()
{
    static TConsoleLogSettings settings;
    return settings;
}

QString ConsoleLogFileName(const QString &PFolder, const QDateTime &PWhen)
{
    QString folder = PFolder;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    return folder + QStringLiteral("ConsoleMessage") + PWhen.toString(QStringLiteral("yyMMdd_HH")) +
           QStringLiteral(".log");
}

namespace {

// The file is 7-bit ASCII. Characters beyond it are written as \uXXXX (UTF-16 units) instead of
// being lost, so a logged JSON line stays valid JSON with the same content.
void AppendAscii(QByteArray &out, const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    out.reserve(out.size() + text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            out.append(static_cast<char>(u));
        } else {
            const char esc[6] = {
                '\\', 'u', hex[(u >> 12) & 0xF], hex[(u >> 8) & 0xF], hex[(u >> 4) & 0xF], hex[u & 0xF]};
            out.append(esc, 6);
        }
    }
}

} // namespace

bool ConsoleLogEnabled()
{
    const TConsoleLogSettings &settings = ConsoleLogSettings();
    return settings.Exists && settings.LogConsoleActive && !settings.LogConsole.isEmpty();
}

void LogAdd(const QString &Pvalor, const QString &PCab)
{
    LogAddAt(QDateTime::currentDateTime(), Pvalor, PCab);
}

void LogAddAt(const QDateTime &PWhen, const QString &Pvalor, const QString &PCab)
{
    try {
        if (!ConsoleLogEnabled())
            return;
        const TConsoleLogSettings &settings = ConsoleLogSettings();

        const QString stamp = PWhen.toString(QStringLiteral("dd/MM/yy HH:mm:ss"));
        QString header;
        if (PCab.isEmpty())
            header = QLatin1Char('[') + stamp + QStringLiteral("]  ");
        else
            header = QLatin1Char('[') + stamp + QStringLiteral(" - ") + PCab + QStringLiteral("]  \r\n");

        QByteArray entry;
        // Raw console lines get a blank line before them so they stand apart from records.
        if (PCab == QLatin1String("CONSOLE"))
            entry.append("\r\n");
        entry.append("\r\n");
        AppendAscii(entry, header);
        AppendAscii(entry, Pvalor);

        QFile file(ConsoleLogFileName(settings.LogConsole, PWhen));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        file.write(entry);
    } catch (...) {
        // Logging never disturbs the caller.
    }
}
