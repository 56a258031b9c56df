#pragma once
// A query over a TDbConnection, in the shape the campaign application is written against:
// statement lines, named parameters (":name"; every occurrence of a repeated name gets the same
// value, always bound, never pasted into the text), a before-open hook, declared columns with
// their text widths, open/close/execute, first/next/eof, fields by name, edit and post, and binary
// parameters and columns. Open reads the whole result into memory, like the data-aware
// components it stands in for, so the grids can scroll freely and edits can be cancelled.
// A statement with parameters runs as the connection's prepared statement for its text: running
// the same text again, from this query or another, is not preparing it again. One without
// parameters is sent as plain text, a single exchange.

#include "platform/TDbConnection.h"

#include <QDate>
#include <QObject>
#include <QStringList>
#include <QTime>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

enum class TFieldType {
    ftUnknown,
    ftInteger,
    ftLargeint,
    ftFloat,
    ftString,
    ftMemo,
    ftBlob,
    ftDate,
    ftTime,
    ftDateTime
};
enum class TDataSetState { dsInactive, dsBrowse, dsEdit };

class TQuery;
struct TFetched;

class TField
{
public:
    TField(TQuery *owner, QString fieldName, TFieldType dataType, int size);

    const QString &FieldName() const { return FFieldName; }
    QString Name() const; // query name + field name, e.g. "qcampanhasstatus"
    TFieldType DataType() const { return FDataType; }
    int Size() const { return FSize; } // declared width of a text column; 0 = unbounded
    int Index() const { return FIndex; }

    // The value in the current record (the edit buffer while editing); null when there is none.
    QVariant Value() const;
    bool IsNull() const;
    QString AsString() const; // dates as dd/MM/yyyy, times as hh:mm:ss, null as ""
    int AsInteger() const;    // null or not a number reads as 0
    qlonglong AsLargeInt() const;
    double AsFloat() const;
    QByteArray AsBytes() const;
    QDate AsDate() const;
    QTime AsTime() const;

    // Setting needs the query in edit state. Text is converted to the column's type; a text that
    // does not fit (not a number, wider than the declared width) raises EDatabaseError.
    void SetValue(const QVariant &value);
    void SetAsString(const QString &value);
    void SetAsInteger(qlonglong value);
    void SetAsBytes(const QByteArray &value);
    void Clear();

    // Text as shown in a grid.
    static QString DisplayText(const QVariant &value);

private:
    friend class TQuery;
    TQuery *FOwner;
    QString FFieldName;
    TFieldType FDataType;
    int FSize;
    int FIndex = -1;
    int FColumn = -1; // column of the result set while open
};

class TParam
{
public:
    explicit TParam(QString name) : FName(std::move(name)) {}
    const QString &Name() const { return FName; }
    const QVariant &Value() const { return FValue; }
    bool IsBinary() const { return FBinary; }

    void SetValue(const QVariant &value);
    void SetAsString(const QString &value);
    void SetAsInteger(qlonglong value);
    void SetAsBytes(const QByteArray &value); // bound as a binary value
    void Clear();                             // binds NULL

private:
    QString FName;
    QVariant FValue;
    bool FBinary = false;
};

class TQuery : public QObject
{
    Q_OBJECT
public:
    TQuery(TDbConnection *connection, QString name, QObject *parent = nullptr);
    ~TQuery() override;

    const QString &Name() const { return FName; }
    TDbConnection *Connection() const { return FConnection; }

    QStringList SQL;                          // the statement, line by line
    std::function<void(TQuery &)> BeforeOpen; // runs before every open (binds parameters)
    // Where Post writes an edited row; when empty, edits stay in this query's memory only.
    QString UpdateTable;
    QString KeyField;
    bool ReadOnly = false;

    // Declares a column the query reads. Opening fails when a declared column is missing from the
    // result. Without declarations every column of the result becomes a field.
    TField *DeclareField(const QString &fieldName, TFieldType dataType, int size = 0);

    // ---- parameters ----
    TParam &
    ParamByName(const QString &name); // raises EDatabaseError when the statement has no such parameter
    TParam *FindParam(const QString &name);
    int ParamCount();
    TParam &Param(int index);

    // ---- open, close, execute ----
    void Open();   // no-op when already open
    void Close();  // discards an unposted edit
    int ExecSQL(); // runs the statement as a command; returns the rows affected
    // The AUTO_INCREMENT value the last ExecSQL gave (LAST_INSERT_ID() of that statement; 0: none).
    qint64 LastInsertId() const { return FLastInsertId; }
    bool Active() const { return FState != TDataSetState::dsInactive; }
    TDataSetState State() const { return FState; }

    // ---- navigation (an unposted edit is posted first) ----
    void First();
    void Next();
    void Prior();
    void Last();
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }
    bool IsEmpty() const { return FRows.empty(); }
    int RecordCount() const { return int(FRows.size()); }
    int RecNo() const { return FRows.empty() ? 0 : FCurrent + 1; } // 1-based
    void SetRecNo(int recNo);

    // ---- fields ----
    int FieldCount() const { return int(FFields.size()); }
    TField &Field(int index) { return *FFields.at(size_t(index)); }
    TField &FieldByName(const QString &name); // raises EDatabaseError when unknown
    TField *FindField(const QString &name);
    QVariant Value(int row, int fieldIndex) const; // any row, without moving the cursor

    // ---- editing ----
    void Edit();
    void Post();
    void Cancel();
    bool Modified() const { return !FModified.empty(); }

signals:
    void Opened();
    void Closed();
    void Scrolled(int row);      // the current record changed
    void RecordChanged(int row); // a record's values changed (posted or cancelled)

private:
    friend class TField;
    struct TOccurrence
    {
        int Param;
    };
    TDbConnection *FConnection;
    qint64 FLastInsertId = 0;
    QString FName;
    std::vector<std::unique_ptr<TField>> FFields;
    bool FDeclared = false;
    std::vector<std::unique_ptr<TParam>> FParams;
    QString FParsedText; // the statement text the parameters were parsed from
    QString FPositionalText;
    std::vector<int> FBindOrder; // one parameter index per "?" in FPositionalText

    TDataSetState FState = TDataSetState::dsInactive;
    std::vector<std::vector<QVariant>> FRows;
    int FCurrent = 0;
    bool FEof = true;
    bool FBof = true;
    std::vector<QVariant> FEditBuffer;
    std::vector<int> FModified;

    void Prepare();
    TFetched Execute(TDbStatementKind kind, const QStringList *columns);
    QString Context() const;
    void CheckActive() const;
    void CheckBrowseMode();
    QVariant CurrentValue(int fieldIndex) const;
    void SetFieldValue(int fieldIndex, const QVariant &value);
};

// Splits statement text into the text sent to the server (each ":name" replaced by "?") and the
// parameter names in order of appearance. Quoted strings, quoted identifiers and comments are left
// alone; "::" and ":=" are not parameters.
struct TParsedStatement
{
    QString Text;
    QStringList Names;
};
TParsedStatement ParseNamedParameters(const QString &statement);
