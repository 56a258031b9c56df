#pragma once
// The console log: one file per hour in the browser configuration's log folder, holding every
// accepted console line and every decoded record.

#include <QDateTime>
#include <QString>

// What the log writer needs from the browser configuration object. That object fills it while it
// exists (LogConsole, LogConsoleActive) and clears Exists when it goes away; without it nothing is
// logged.
struct TConsoleLogSettings
{
    bool Exists = false;
    QString LogConsole; // folder, normally ending with a separator
    bool LogConsoleActive = false;
};

TConsoleLogSettings &ConsoleLogSettings();

// "ConsoleMessage" + "yymmdd_HH" + ".log" inside the log folder.
QString ConsoleLogFileName(const QString &PFolder, const QDateTime &PWhen);

// Whether an entry would be written now; lets callers skip building costly entry texts.
bool ConsoleLogEnabled();

// Appends one entry. Never fails: a write error is swallowed so that logging cannot disturb the caller.
void LogAdd(const QString &Pvalor, const QString &PCab = QString());

// LogAdd with the entry's time given, so the hourly file switch can be checked.
void LogAddAt(const QDateTime &PWhen, const QString &Pvalor, const QString &PCab = QString());
