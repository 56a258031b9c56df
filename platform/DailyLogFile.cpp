/*
 * Appends entries to a file named after the current day and deletes files that have aged out.
 * Append() keeps one file open and switches when the day from the clock changes; RemoveOld() works
 * from the names in the folder and runs only when called.
 */
#include "platform/DailyLogFile.h"

#include <QDir>
#include <QRegularExpression>

TDailyLogFile::TDailyLogFile(QString folder, QString prefix, int keepDays, TClock clock)
    : FFolder(std::move(folder)), FPrefix(std::move(prefix)), FKeepDays(keepDays), FClock(std::move(clock))
{}

QDate TDailyLogFile::Today() const
{
    return (FClock ? FClock() : QDateTime::currentDateTime()).date();
}

QString TDailyLogFile::FileFor(const QDate &day) const
{
    return QDir(FFolder).filePath(FPrefix + QLatin1Char('-') + day.toString(QStringLiteral("yyyy-MM-dd")) +
                                  QStringLiteral(".log"));
}

void TDailyLogFile::Append(const QString &entry)
{
    if (!Enabled())
        return;
    const QDate today = Today();
    // After a failed open the file is still closed, so the next entry tries again, folder creation
    // included.
    if (!FFile.isOpen() || FFileDay != today) {
        FFile.close();
        FFileDay = today;
        QDir().mkpath(FFolder);
        FFile.setFileName(FileFor(today));
        if (!FFile.open(QIODevice::WriteOnly | QIODevice::Append)) {
            // Later failures don't replace the first one, and a later success doesn't clear it.
            if (FLastError.isEmpty())
                FLastError = FFile.fileName() + QStringLiteral(": ") + FFile.errorString();
            return;
        }
    }
    // Flushed at once: the file must hold what the window showed also after a crash.
    FFile.write(entry.toUtf8() + '\n');
    FFile.flush();
}

int TDailyLogFile::RemoveOld()
{
    if (!Enabled())
        return 0;
    // Today counts as a kept day: with 7 days kept, on the 10th the first kept day is the 4th.
    const QDate first = Today().addDays(-(FKeepDays - 1));
    const QRegularExpression name(QLatin1Char('^') + QRegularExpression::escape(FPrefix) +
                                  QStringLiteral("-(\\d{4}-\\d{2}-\\d{2})\\.log$"));
    int removed = 0;
    QDir dir(FFolder);
    for (const QString &file : dir.entryList({FPrefix + QStringLiteral("-*.log")}, QDir::Files)) {
        // The wildcard alone is too wide: for prefix "app" it also lists "app-web-" files, which
        // this pattern rejects.
        const QRegularExpressionMatch m = name.match(file);
        if (!m.hasMatch())
            continue;
        const QDate day = QDate::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd"));
        if (day.isValid() && day < first && dir.remove(file))
            ++removed;
    }
    return removed;
}
