#pragma once
// INI files as a person writes them by hand: section and key names kept verbatim (spaces,
// accents), looked up without regard to case, values as text, UTF-8. Everything the program does
// not touch (other sections, keys, comments, blank lines) is preserved when the file is written.
//
// Like the classic Windows INI API, every Write* call updates the file at once. The file is
// written to a temporary file next to it and renamed over it, so a failed write never truncates
// the old file; a failure raises EIniFileError with a clear message.

#include "platform/Exceptions.h"

#include <QString>
#include <QStringList>
#include <vector>

class EIniFileError : public Exception
{
public:
    using Exception::Exception;
};

class TIniFile
{
public:
    // Loads the file. A missing or unreadable file reads as empty (see LoadError()).
    explicit TIniFile(QString fileName);

    const QString &FileName() const { return FFileName; }
    // Empty when the file was read (or did not exist); otherwise why it could not be read.
    const QString &LoadError() const { return FLoadError; }

    QString ReadString(const QString &section, const QString &key, const QString &defaultValue) const;
    int ReadInteger(const QString &section, const QString &key, int defaultValue) const;
    // "1"/"0" as written by WriteBool; "true"/"false" (any case) are accepted on reading.
    bool ReadBool(const QString &section, const QString &key, bool defaultValue) const;

    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int value);
    void WriteBool(const QString &section, const QString &key, bool value); // stored as 1 or 0

    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;
    QStringList ReadSections() const;
    QStringList ReadSection(const QString &section) const; // the key names, verbatim
    void DeleteKey(const QString &section, const QString &key);
    void EraseSection(const QString &section);

private:
    QString FFileName;
    QString FLoadError;
    std::vector<QString> FLines; // the file as read, line by line; edits keep the rest as is
    void Save();
};
