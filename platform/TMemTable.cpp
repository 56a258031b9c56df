/*
 * Stores rows of text in memory under checked columns and walks them with a cursor. CreateTable
 * validates the definitions and builds the case-folded name index that the by-name calls go
 * through. A new row is filled in FBuffer and reaches FRows only through Post, so Cancel has no
 * stored row to undo. FCurrent and FEof together form the cursor, and Post moves it to the new
 * row.
 */
#include "platform/TMemTable.h"

namespace {

QString Key(const QString &Name)
{
    return Name.toCaseFolded();
}

// Width is counted in characters as a reader sees them: a character outside the basic plane
// (an emoji) counts once.
qsizetype CharCount(const QString &S)
{
    // Counts UTF-16 units but skips a high surrogate that a low one follows, so a pair adds one
    // through its low half. An "a" followed by an emoji is three units and counts as 2; a lone
    // surrogate still counts as 1.
    qsizetype count = 0;
    for (qsizetype i = 0; i < S.size(); ++i) {
        if (!(S.at(i).isHighSurrogate() && i + 1 < S.size() && S.at(i + 1).isLowSurrogate()))
            ++count;
    }
    return count;
}

} // namespace

void TMemTable::AddFieldDef(const QString &Name, int Size)
{
    FDefs.push_back({Name, Size});
}

void TMemTable::CreateTable()
{
    if (FAppending)
        throw EMemTableError(QStringLiteral("A row is being appended"));
    if (FDefs.empty())
        throw EMemTableError(QStringLiteral("The table has no columns"));
    // The index is built in a local and moved into FIndex only after every definition has passed,
    // so a refused definition leaves the existing index and rows as they were.
    QHash<QString, int> index;
    for (int i = 0; i < int(FDefs.size()); ++i) {
        const TFieldDef &def = FDefs[i];
        if (def.Name.isEmpty())
            throw EMemTableError(QStringLiteral("Column %1 has no name").arg(i + 1));
        if (def.Size < 1)
            throw EMemTableError(QStringLiteral("Column \"%1\" has an invalid width").arg(def.Name));
        if (index.contains(Key(def.Name)))
            throw EMemTableError(QStringLiteral("Duplicate column name \"%1\"").arg(def.Name));
        index.insert(Key(def.Name), i);
    }
    FIndex = std::move(index);
    FRows.clear();
    FCurrent = -1;
    FEof = true;
    FActive = true;
}

void TMemTable::Clear()
{
    FDefs.clear();
    FIndex.clear();
    FRows.clear();
    FBuffer.clear();
    FActive = false;
    FAppending = false;
    FEof = true;
    FCurrent = -1;
}

QString TMemTable::FieldName(int Index) const
{
    CheckIndex(Index);
    return FDefs[Index].Name;
}

int TMemTable::FieldSize(int Index) const
{
    CheckIndex(Index);
    return FDefs[Index].Size;
}

int TMemTable::FindField(const QString &Name) const
{
    if (!FActive)
        return -1;
    return FIndex.value(Key(Name), -1);
}

int TMemTable::IndexOf(const QString &Name) const
{
    const int index = FindField(Name);
    if (index < 0)
        throw EMemTableError(QStringLiteral("Column \"%1\" not found").arg(Name));
    return index;
}

void TMemTable::CheckIndex(int Index) const
{
    if (Index < 0 || Index >= FieldCount())
        throw EMemTableError(QStringLiteral("Column index %1 out of range").arg(Index));
}

void TMemTable::Append()
{
    if (!FActive)
        throw EMemTableError(QStringLiteral("The table has not been created"));
    if (FAppending)
        throw EMemTableError(QStringLiteral("A row is already being appended"));
    // One empty string per column, because SetField assigns by position. Columns that are not set
    // are posted as empty text.
    FBuffer.clear();
    for (int i = 0; i < int(FDefs.size()); ++i)
        FBuffer.append(QString());
    FAppending = true;
}

void TMemTable::SetField(int Index, const QString &Value)
{
    if (!FAppending)
        throw EMemTableError(QStringLiteral("No row is being appended"));
    CheckIndex(Index);
    if (CharCount(Value) > FDefs[Index].Size)
        throw EMemTableError(QStringLiteral("Value too long for column \"%1\" (%2 characters at most)")
                                 .arg(FDefs[Index].Name)
                                 .arg(FDefs[Index].Size));
    FBuffer[Index] = Value;
}

void TMemTable::SetFieldByName(const QString &Name, const QString &Value)
{
    SetField(IndexOf(Name), Value);
}

void TMemTable::Post()
{
    if (!FAppending)
        throw EMemTableError(QStringLiteral("No row is being appended"));
    // The moved-from buffer is cleared explicitly, since a move leaves its content unspecified.
    FRows.push_back(std::move(FBuffer));
    FBuffer.clear();
    FAppending = false;
    FCurrent = int(FRows.size()) - 1;
    FEof = false;
}

void TMemTable::Cancel()
{
    FBuffer.clear();
    FAppending = false;
}

void TMemTable::First()
{
    FCurrent = FRows.empty() ? -1 : 0;
    FEof = FRows.empty();
}

void TMemTable::Next()
{
    // On the last row the cursor stays and only FEof changes. With two rows, the first Next after
    // First moves to row 1 and the second one sets FEof, so a loop until Eof sees both.
    if (FCurrent + 1 < int(FRows.size()))
        ++FCurrent;
    else
        FEof = true;
}

bool TMemTable::Eof() const
{
    return FEof;
}

QString TMemTable::FieldByName(const QString &Name) const
{
    const int index = IndexOf(Name);
    if (FAppending)
        return FBuffer.at(index);
    if (FCurrent < 0)
        return QString();
    return FRows[FCurrent].at(index);
}

QString TMemTable::Value(int Row, int Column) const
{
    CheckIndex(Column);
    if (Row < 0 || Row >= int(FRows.size()))
        throw EMemTableError(QStringLiteral("Row %1 out of range").arg(Row));
    return FRows[Row].at(Column);
}
