#pragma once
// INI files as a person writes them by hand: section and key names kept verbatim (spaces,
// accents), looked up without regard to case, values as text, UTF-8. Everything the program does
// not touch (other sections, keys, comments, blank lines) is preserved when the file is written.
//
// Like the classic Windows INI API, every Write* call updates the file at once. The file is
// written to a temporary file next to it and renamed over it, so a failed write never truncates
// the old file; a failure raises EIniFileError with a clear message. Each write first re-reads
// the file, so changes another TIniFile made in between are kept. Writing the value a key already
// holds leaves the file untouched.
//
// Rules for files written by hand:
// - Lines starting with ';' or '#' are comments. Blanks around names and values are not part of
//   them; quotes are kept as part of the value.
// - A key that appears twice in a section (or in two blocks of the same section): the first one
//   wins on reading, a write updates that first one, DeleteKey removes all of them.
// - A UTF-8 BOM is accepted and kept. Bytes that are not valid UTF-8 read as U+FFFD, LoadError()
//   says where, and those lines are written back byte for byte unless the program changes them.
// - A file that exists but cannot be read reads as empty and is never overwritten: writes raise.
// - Names that would change the file's structure (empty, line breaks, in a key '=' or a leading
//   ';', '#', '[', in a section ']') and values with line breaks are refused with EIniFileError.

#include "platform/Exceptions.h"

#include <QByteArray>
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
    // One line of the file. Raw keeps the bytes as read so that lines we do not edit are written
    // back exactly, even when they are not valid UTF-8.
    struct TLine
    {
        enum TKind { Other, Section, Key };
        QByteArray Raw; // without the line ending
        QByteArray Eol; // "\n", "\r\n", or empty on a last line without one
        TKind Kind = Other;
        QString Name;  // section or key name, outer blanks removed
        QString Value; // key value, outer blanks removed
    };

    QString FFileName;
    QString FLoadError;
    bool FReadable = true; // false when the file exists but could not be read: never overwrite it
    bool FBom = false;
    QByteArray FEol = "\n";
    std::vector<TLine> FLines;

    void Load();
    void Save() const;
    void ReloadForWrite();
    static TLine ParseLine(QByteArray raw, QByteArray eol);
    // Index of the first line of key `key` in section `section` (every block of that section
    // counts, the first match wins), or -1.
    int FindKey(const QString &section, const QString &key) const;
    int FindSection(const QString &section) const;
    void SetLineValue(TLine &line, const QString &value);
};
