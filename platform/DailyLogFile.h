#pragma once
// A log kept on disk, one file per day: <folder>/<prefix>-yyyy-MM-dd.log, UTF-8, one line per entry
// exactly as given. A line goes into the file of the day it is written (a run over midnight goes on
// in the next day's file). Files of the same prefix older than the days kept are removed by
// RemoveOld(); other files in the folder are never touched.
//
// Writing never raises: a log that cannot be written must not stop the work it records. The first
// failure is kept in LastError().

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QString>

#include <functional>

class TDailyLogFile
{
public:
    using TClock = std::function<QDateTime()>;

    // keepDays: how many days of files are kept, today included (0 or less: nothing is written).
    // clock: the current time (tests give a fixed one); empty means the system clock.
    TDailyLogFile(QString folder, QString prefix, int keepDays, TClock clock = {});

    bool Enabled() const { return FKeepDays > 0; }
    int KeepDays() const { return FKeepDays; }
    QString Folder() const { return FFolder; }
    QString FileFor(const QDate &day) const;

    // Appends the entry (a trailing line break is added) to today's file, made when missing.
    void Append(const QString &entry);
    // Removes this log's files of days before the first day kept; returns how many went.
    int RemoveOld();

    QString LastError() const { return FLastError; }

private:
    QString FFolder;
    QString FPrefix;
    int FKeepDays;
    TClock FClock;
    QFile FFile;
    QDate FFileDay;
    QString FLastError;

    QDate Today() const;
};
