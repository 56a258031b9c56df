#pragma once
// An in-memory table of named text columns: define the columns, create the table, then append
// rows (Append, set fields, Post or Cancel) and read them back by column name.
//
// Column names are looked up without regard to case and must be unique. Each column has a width
// in characters; a longer value is refused with an error rather than cut, so nothing is lost
// without notice. Misuse (unknown column, no row being appended, table not created) raises
// EMemTableError.

#include "platform/Exceptions.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

class EMemTableError : public Exception
{
public:
    using Exception::Exception;
};

class TMemTable
{
public:
    // Column definitions, used by the next CreateTable.
    void AddFieldDef(const QString &Name, int Size);
    int FieldDefCount() const { return int(FDefs.size()); }
    // Builds the empty table from the definitions (raises on none, duplicate or empty names, or a
    // width below 1). The definitions stay; rows start empty.
    void CreateTable();
    // Drops rows and definitions.
    void Clear();
    bool Active() const { return FActive; }

    int FieldCount() const { return FActive ? int(FDefs.size()) : 0; }
    QString FieldName(int Index) const;
    int FieldSize(int Index) const;
    int FindField(const QString &Name) const; // -1 when there is no such column

    int RecordCount() const { return int(FRows.size()); }

    // Row editing: Append opens an empty row, SetField fills it, Post adds it, Cancel drops it.
    void Append();
    bool Appending() const { return FAppending; }
    void SetField(int Index, const QString &Value);
    void SetFieldByName(const QString &Name, const QString &Value);
    void Post();
    void Cancel();

    // Cursor: after Post it stands on the row just added.
    void First();
    void Next();
    bool Eof() const;
    int RecNo() const { return FCurrent; } // 0-based; -1 with no rows

    // The current row's value of the column (the row being appended while Appending()); empty
    // text when the table has no rows. Raises for an unknown column.
    QString FieldByName(const QString &Name) const;
    QString Value(int Row, int Column) const;

private:
    struct TFieldDef
    {
        QString Name;
        int Size;
    };
    int IndexOf(const QString &Name) const; // raises when not found
    void CheckIndex(int Index) const;

    std::vector<TFieldDef> FDefs;
    QHash<QString, int> FIndex; // case-folded name -> column
    std::vector<QStringList> FRows;
    QStringList FBuffer;
    bool FActive = false;
    bool FAppending = false;
    bool FEof = true;
    int FCurrent = -1;
};
