/*
 * Turns a statement with named parameters into a positional one, runs it through the connection
 * and keeps the rows it brought back in memory, under a cursor. Prepare parses SQL again when its
 * text has changed, Execute copies the bound values and passes Run to the connection, and Open
 * builds fields and rows from the TFetched that comes back. A TField stores no value itself: it
 * reads and writes by index through its query, which answers from FRows, or from FEditBuffer for
 * the row being edited. Edit has to come before a field is set, and Post sends the changed columns
 * before it replaces the row in memory.
 */
#include "platform/TQuery.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// A digit cannot start a name, so the colon in an unquoted 10:30 is never taken for a parameter.
// Letters are Unicode letters, so accented names work.
bool IsIdentStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool IsIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Statements that only read: after a dropped link they may be sent again on the new one.
bool IsReadOnlyStatement(const QString &text)
{
    // Only the first word decides. A text that begins with a comment, a parenthesis or "with"
    // matches none of the words and counts as writing, which means it is not marked as repeatable.
    const QString t = text.trimmed();
    int end = 0;
    while (end < t.size() && t.at(end).isLetter())
        ++end;
    const QString word = t.left(end).toLower();
    return word == QLatin1String("select") || word == QLatin1String("show") ||
           word == QLatin1String("describe") || word == QLatin1String("desc") ||
           word == QLatin1String("explain");
}

TFieldType TypeOf(const QSqlField &field)
{
    // Works from the type the driver reports for the column, for results opened without declared
    // fields.
    switch (field.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return TFieldType::ftInteger;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return TFieldType::ftLargeint;
    case QMetaType::Double:
    case QMetaType::Float:
        return TFieldType::ftFloat;
    case QMetaType::QByteArray:
        return TFieldType::ftBlob;
    case QMetaType::QDate:
        return TFieldType::ftDate;
    case QMetaType::QTime:
        return TFieldType::ftTime;
    case QMetaType::QDateTime:
        return TFieldType::ftDateTime;
    default:
        // Text with a known length below 65536 becomes ftString and later carries that length as
        // its width; an unknown or larger length becomes ftMemo, which has no width limit. So 255
        // gives ftString and 65536 gives ftMemo.
        return field.length() > 0 && field.length() < 65536 ? TFieldType::ftString : TFieldType::ftMemo;
    }
}

} // namespace

// One pass from left to right, where each branch copies or replaces a whole token and moves i past
// it. For example, "select ':a', b from t where c = :x" keeps ':a' as it is, ends in "c = ?" and
// yields the single name x.
TParsedStatement ParseNamedParameters(const QString &statement)
{
    TParsedStatement parsed;
    const QString &s = statement;
    const int n = s.size();
    int i = 0;
    while (i < n) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            // Quoted text or identifier: copied as is, with backslash escapes and doubled quotes.
            int j = i + 1;
            while (j < n) {
                // A backslash protects the next character, so a quote after it does not end the
                // text. Inside backticks a backslash is an ordinary character.
                if (s.at(j) == QLatin1Char('\\') && c != QLatin1Char('`') && j + 1 < n) {
                    j += 2;
                    continue;
                }
                if (s.at(j) == c) {
                    // A doubled quote stands for one quote inside the text, so the scan goes on:
                    // in 'it''s :x' the colon is still within quotes.
                    if (j + 1 < n && s.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // Steps past the closing quote. When the quote is never closed, j is already n and
            // qMin keeps it there, so the rest of the statement is copied untouched.
            j = qMin(j + 1, n);
            parsed.Text += s.mid(i, j - i);
            i = j;
        } else if ((c == QLatin1Char('-') && i + 2 < n && s.at(i + 1) == QLatin1Char('-') &&
                    s.at(i + 2).isSpace()) ||
                   c == QLatin1Char('#')) {
            // A line comment runs up to the newline, which is left for the next pass. The two
            // dashes count only with white space after them, so "5--1" stays arithmetic.
            int j = s.indexOf(QLatin1Char('\n'), i);
            j = j < 0 ? n : j;
            parsed.Text += s.mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('/') && i + 1 < n && s.at(i + 1) == QLatin1Char('*')) {
            int j = s.indexOf(QStringLiteral("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            parsed.Text += s.mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char(':') && i + 1 < n && IsIdentStart(s.at(i + 1)) &&
                   (i == 0 || (s.at(i - 1) != QLatin1Char(':') && !IsIdentChar(s.at(i - 1))))) {
            // Reached only when a name follows the colon and neither another colon nor a name
            // character precedes it. In "a::b" the first colon has no name after it and the second
            // has a colon before it, so both are copied as plain text.
            int j = i + 1;
            while (j < n && IsIdentChar(s.at(j)))
                ++j;
            // The name is stored without its colon, once per occurrence. These repeats are what
            // let Prepare build one bind position for each question mark.
            parsed.Names << s.mid(i + 1, j - i - 1);
            parsed.Text += QLatin1Char('?');
            i = j;
        } else {
            parsed.Text += c;
            ++i;
        }
    }
    return parsed;
}

// ---------------------------------------------------------------- TField

TField::TField(TQuery *owner, QString fieldName, TFieldType dataType, int size)
    : FOwner(owner), FFieldName(std::move(fieldName)), FDataType(dataType), FSize(size)
{}

QString TField::Name() const
{
    return FOwner->Name() + FFieldName;
}

QVariant TField::Value() const
{
    return FOwner->CurrentValue(FIndex);
}

bool TField::IsNull() const
{
    // A closed query or an empty result also counts as null, because CurrentValue then returns an
    // invalid QVariant.
    const QVariant v = Value();
    return !v.isValid() || v.isNull();
}

QString TField::DisplayText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    // Binary content is read as UTF-8, the same encoding SetAsString uses when it stores text in
    // an ftBlob field.
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    default:
        return value.toString();
    }
}

QString TField::AsString() const
{
    return DisplayText(Value());
}

int TField::AsInteger() const
{
    return int(AsLargeInt());
}

qlonglong TField::AsLargeInt() const
{
    bool ok = false;
    const qlonglong v = Value().toLongLong(&ok);
    return ok ? v : 0;
}

double TField::AsFloat() const
{
    bool ok = false;
    const double v = Value().toDouble(&ok);
    return ok ? v : 0.0;
}

QByteArray TField::AsBytes() const
{
    const QVariant v = Value();
    if (v.metaType().id() == QMetaType::QString)
        return v.toString().toUtf8();
    return v.toByteArray();
}

QDate TField::AsDate() const
{
    return Value().toDate();
}

QTime TField::AsTime() const
{
    return Value().toTime();
}

void TField::SetValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        FOwner->SetFieldValue(FIndex, QVariant());
        return;
    }
    // Only text is parsed to the column's type. Other values are stored with the type they came
    // with.
    if (value.metaType().id() == QMetaType::QString) {
        SetAsString(value.toString());
        return;
    }
    FOwner->SetFieldValue(FIndex, value);
}

void TField::SetAsString(const QString &value)
{
    const auto invalid = [&](const QString &what) {
        return EDatabaseError(
            QStringLiteral("\"%1\" não é %2 válido para o campo %3.").arg(value, what, FFieldName));
    };
    QVariant v;
    const QString trimmed = value.trimmed();
    // For numbers, dates and times, blank text leaves v invalid, so the field becomes null instead
    // of raising an error.
    switch (FDataType) {
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint: {
        if (trimmed.isEmpty())
            break;
        bool ok = false;
        const qlonglong n = trimmed.toLongLong(&ok);
        // The text is parsed as 64 bits first so that a number too wide for an ftInteger column is
        // refused rather than cut: 3000000000 passes for ftLargeint and raises for ftInteger.
        if (!ok || (FDataType == TFieldType::ftInteger && (n < INT_MIN || n > INT_MAX)))
            throw invalid(QStringLiteral("um número inteiro"));
        v = n;
        break;
    }
    case TFieldType::ftFloat: {
        if (trimmed.isEmpty())
            break;
        bool ok = false;
        // A decimal comma is accepted, so "3,5" is stored as 3.5. Thousands separators are not:
        // "1.234,5" turns into "1.234.5" and is refused.
        const double d = QString(trimmed).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (!ok)
            throw invalid(QStringLiteral("um número"));
        v = d;
        break;
    }
    case TFieldType::ftDate:
        if (trimmed.isEmpty())
            break;
        // The day-first form is tried first and the ISO form second, so both 31/12/2024 and
        // 2024-12-31 are accepted.
        v = QDate::fromString(trimmed, QStringLiteral("dd/MM/yyyy"));
        if (!v.toDate().isValid())
            v = QDate::fromString(trimmed, Qt::ISODate);
        if (!v.toDate().isValid())
            throw invalid(QStringLiteral("uma data (dd/mm/aaaa)"));
        break;
    case TFieldType::ftTime:
        if (trimmed.isEmpty())
            break;
        v = QTime::fromString(trimmed, QStringLiteral("hh:mm:ss"));
        if (!v.toTime().isValid())
            throw invalid(QStringLiteral("uma hora (hh:mm:ss)"));
        break;
    case TFieldType::ftBlob:
        v = value.toUtf8();
        break;
    default:
        // Text is kept exactly as given, outer spaces included. The declared width is checked
        // later, in SetFieldValue.
        v = value;
        break;
    }
    FOwner->SetFieldValue(FIndex, v);
}

void TField::SetAsInteger(qlonglong value)
{
    // A text column receives the digits as text, so the width check applies to them: 12345 is
    // refused by a column of width 3.
    if (FDataType == TFieldType::ftString || FDataType == TFieldType::ftMemo)
        SetAsString(QString::number(value));
    else
        FOwner->SetFieldValue(FIndex, value);
}

void TField::SetAsBytes(const QByteArray &value)
{
    FOwner->SetFieldValue(FIndex, value);
}

void TField::Clear()
{
    FOwner->SetFieldValue(FIndex, QVariant());
}

// ---------------------------------------------------------------- TParam

void TParam::SetValue(const QVariant &value)
{
    FValue = value;
    // The flag follows the type of the value, so a byte array given here is bound as binary just
    // as with SetAsBytes.
    FBinary = value.metaType().id() == QMetaType::QByteArray;
}

void TParam::SetAsString(const QString &value)
{
    // Never null: an empty text is bound as ''.
    FValue = value.isNull() ? QString(QLatin1String("")) : value;
    FBinary = false;
}

void TParam::SetAsInteger(qlonglong value)
{
    FValue = value;
    FBinary = false;
}

void TParam::SetAsBytes(const QByteArray &value)
{
    // A null byte array becomes an empty one that is not null, in line with SetAsString. Use Clear
    // to bind NULL.
    FValue = value.isNull() ? QByteArray("") : value;
    FBinary = true;
}

void TParam::Clear()
{
    FValue = QVariant();
    FBinary = false;
}

// ---------------------------------------------------------------- TQuery

TQuery::TQuery(TDbConnection *connection, QString name, QObject *parent)
    : QObject(parent), FConnection(connection), FName(std::move(name))
{
    setObjectName(FName);
}

TQuery::~TQuery() = default;

// Names the query in error messages, with a general word when it has no name.
QString TQuery::Context() const
{
    return FName.isEmpty() ? QStringLiteral("Query") : FName;
}

TField *TQuery::DeclareField(const QString &fieldName, TFieldType dataType, int size)
{
    if (Active())
        throw EDatabaseError(QStringLiteral("%1: cannot declare fields while open").arg(Context()));
    // The first declaration drops the fields an earlier undeclared open had built. From then on
    // the declared list decides what is read.
    if (!FDeclared)
        FFields.clear();
    FDeclared = true;
    FFields.push_back(std::make_unique<TField>(this, fieldName, dataType, size));
    // The index is the field's position in FFields, and also its position in each row and in the
    // edit buffer.
    FFields.back()->FIndex = int(FFields.size()) - 1;
    return FFields.back().get();
}

// Brings FParams, FBindOrder and the positional text in line with SQL. The methods that use
// parameters call it first, so callers need not announce a changed statement.
void TQuery::Prepare()
{
    const QString text = SQL.join(QLatin1Char('\n'));
    // SQL is a public list that can change without notice, so its joined text is compared on each
    // call and parsed only when it differs.
    if (text == FParsedText && !FPositionalText.isEmpty())
        return;
    const TParsedStatement parsed = ParseNamedParameters(text);
    // Values already given survive a change of the text when the name is still there.
    std::vector<std::unique_ptr<TParam>> old;
    old.swap(FParams);
    FBindOrder.clear();
    // FParams holds each name once and FBindOrder one entry per occurrence. With ":x, :y, :x" the
    // parameters are x and y and the order is 0, 1, 0.
    for (const QString &name : parsed.Names) {
        int index = -1;
        for (size_t k = 0; k < FParams.size(); ++k)
            if (FParams[k]->Name().compare(name, Qt::CaseInsensitive) == 0)
                index = int(k);
        if (index < 0) {
            std::unique_ptr<TParam> param;
            // The object itself is moved, not copied, so pointers to a parameter that is still
            // named stay valid. A moved entry leaves a null behind, hence the test on p.
            // Parameters no longer named are destroyed with old when this method returns.
            for (auto &p : old)
                if (p && p->Name().compare(name, Qt::CaseInsensitive) == 0)
                    param = std::move(p);
            if (!param)
                param = std::make_unique<TParam>(name);
            FParams.push_back(std::move(param));
            index = int(FParams.size()) - 1;
        }
        FBindOrder.push_back(index);
    }
    FParsedText = text;
    FPositionalText = parsed.Text;
}

TParam *TQuery::FindParam(const QString &name)
{
    // Parsing comes first so that a parameter can be found as soon as SQL is filled in, before the
    // query is opened.
    Prepare();
    for (auto &p : FParams)
        if (p->Name().compare(name, Qt::CaseInsensitive) == 0)
            return p.get();
    return nullptr;
}

TParam &TQuery::ParamByName(const QString &name)
{
    TParam *p = FindParam(name);
    if (!p)
        throw EDatabaseError(QStringLiteral("%1: Parameter '%2' not found").arg(Context(), name));
    return *p;
}

int TQuery::ParamCount()
{
    Prepare();
    return int(FParams.size());
}

TParam &TQuery::Param(int index)
{
    Prepare();
    // An index out of range, negative ones included, raises std::out_of_range from at().
    return *FParams.at(size_t(index));
}

// What one statement brought back. The rows are read during the exchange itself, so that no
// result of the driver outlives it (a later exchange may replace a dropped link).
struct TFetched
{
    QSqlRecord Record;
    // One inner vector per row, its values in the order of the requested columns rather than that
    // of the result.
    std::vector<std::vector<QVariant>> Rows;
    // An error met while stepping through the rows. A statement that fails to run is reported by
    // the return value of Run instead.
    QSqlError FetchError;
    // Stays -1 until the statement has run.
    int RowsAffected = -1;
    qint64 InsertId = 0; // the AUTO_INCREMENT value an insert gave (0: none)
};

namespace {

// Reads the rows of an executed statement: the named columns in that order, or every column when
// the list is empty; nothing when a named column is missing (the caller reports it).
void Read(QSqlQuery &q, const QStringList *columns, TFetched &fetched)
{
    fetched.Record = q.record();
    // A null list means the caller wants no rows, as with ExecSQL and Post. An empty record means
    // the statement has no result set.
    if (!columns || fetched.Record.isEmpty())
        return;
    std::vector<int> indexes;
    if (columns->isEmpty()) {
        for (int c = 0; c < fetched.Record.count(); ++c)
            indexes.push_back(c);
    } else {
        for (const QString &name : *columns) {
            indexes.push_back(fetched.Record.indexOf(name));
            if (indexes.back() < 0)
                return;
        }
    }
    while (q.next()) {
        std::vector<QVariant> row;
        row.reserve(indexes.size());
        for (int c : indexes)
            row.push_back(q.value(c));
        fetched.Rows.push_back(std::move(row));
    }
    // next() returns false both at the end and on a failure, so the error has to be looked at
    // after the loop to tell a complete result from a broken one.
    fetched.FetchError = q.lastError();
}

// Runs the statement on the link's exchange thread (it touches only its arguments); binds one
// value per "?" (repeated names get the same value each time). With `columns` it reads the rows
// (see Read). A statement with parameters runs as the link's prepared statement for its text, so
// running it again is not preparing it again; one without is simply sent as text.
QSqlError Run(QSqlDatabase &db, TDbStatements &statements, const QString &text,
              const std::vector<TDbValue> &values, const QStringList *columns, TFetched &fetched)
{
    // The connection may run this again after a dropped link, so anything left from an earlier try
    // is cleared first.
    fetched = TFetched();
    if (values.empty()) {
        QSqlQuery q(db);
        // Read only moves forward, so the driver need not keep earlier rows for going back.
        q.setForwardOnly(true);
        if (!q.exec(text))
            return q.lastError();
        fetched.RowsAffected = q.numRowsAffected();
        fetched.InsertId = q.lastInsertId().toLongLong();
        // A failure while reading rows does not change the return value. It stays in FetchError,
        // which Open checks.
        Read(q, columns, fetched);
        return QSqlError();
    }
    QSqlError error;
    QSqlQuery *q = statements.Prepared(db, text, error);
    if (!q)
        return error;
    error = TDbStatements::Run(*q, values, fetched.RowsAffected, fetched.InsertId);
    if (!error.isValid())
        Read(*q, columns, fetched);
    // The rows are in memory now; the statement stays prepared for the next run.
    q->finish();
    // A statement that failed is prepared anew next time, in case it is what failed (a table
    // changed under it). One whose link broke goes with the link.
    if (error.isValid() && !IsLinkLostError(error))
        statements.Forget(text);
    // After a lost link the statement cache is left alone: neither Forget nor Trim is called.
    if (!error.isValid() || !IsLinkLostError(error))
        statements.Trim();
    return error;
}

} // namespace

// The state and rows are set only after every check has passed, so an open that raises leaves the
// query closed.
void TQuery::Open()
{
    if (Active())
        return;
    // The hook runs before Prepare and before the values are copied, so it may still change SQL as
    // well as bind parameters.
    if (BeforeOpen)
        BeforeOpen(*this);
    Prepare();
    // Stays empty without declarations, which Read takes as a request for every column.
    QStringList columns;
    if (FDeclared)
        for (const auto &f : FFields)
            columns << f->FieldName();
    // The kind tells the connection whether the statement may be sent again after a dropped link.
    TFetched fetched = Execute(
        IsReadOnlyStatement(FPositionalText) ? TDbStatementKind::Read : TDbStatementKind::Write, &columns);
    const QSqlRecord &record = fetched.Record;
    if (record.isEmpty())
        throw EDatabaseError(QStringLiteral("%1: the statement returns no result set").arg(Context()));
    if (!FDeclared) {
        // Fields built by an earlier undeclared open are destroyed here, so pointers to them do
        // not survive a reopen. Declared fields are kept.
        FFields.clear();
        for (int c = 0; c < record.count(); ++c) {
            const QSqlField f = record.field(c);
            const TFieldType type = TypeOf(f);
            FFields.push_back(std::make_unique<TField>(this, f.name(), type,
                                                       type == TFieldType::ftString ? f.length() : 0));
            FFields.back()->FIndex = c;
            FFields.back()->FColumn = c;
        }
    } else {
        for (auto &f : FFields) {
            // Read stopped before the first row if a declared column was missing, so this check
            // must come before the rows are used.
            f->FColumn = record.indexOf(f->FieldName());
            if (f->FColumn < 0)
                throw EDatabaseError(
                    QStringLiteral("%1: Field '%2' not found").arg(Context(), f->FieldName()));
        }
    }
    if (fetched.FetchError.isValid())
        throw EDatabaseError(FConnection->StatementErrorText(fetched.FetchError));
    // The rows hold the fields in order; a declared text width is kept: longer values read
    // truncated, as declared.
    std::vector<std::vector<QVariant>> rows = std::move(fetched.Rows);
    // Read delivered the columns in field order, so row[k] belongs to FFields[k]. With a width of
    // 3, "abcd" reads as "abc".
    for (size_t k = 0; k < FFields.size(); ++k) {
        const TField &f = *FFields[k];
        if (f.FDataType != TFieldType::ftString || f.FSize <= 0)
            continue;
        for (auto &row : rows) {
            QVariant &v = row[k];
            if (v.metaType().id() == QMetaType::QString && v.toString().size() > f.FSize)
                v = v.toString().left(f.FSize);
        }
    }
    FRows = std::move(rows);
    FState = TDataSetState::dsBrowse;
    FCurrent = 0;
    FBof = true;
    // An empty result has both Bof and Eof true from the start, so a loop that runs until Eof does
    // nothing.
    FEof = FRows.empty();
    emit Opened();
}

void TQuery::Close()
{
    if (!Active())
        return;
    // The fields outlive the close, but their values read as null from here on.
    FState = TDataSetState::dsInactive;
    FRows.clear();
    FRows.shrink_to_fit();
    FEditBuffer.clear();
    FModified.clear();
    FCurrent = 0;
    FEof = FBof = true;
    // Sent last, so handlers find the query closed and may open it again.
    emit Closed();
}

int TQuery::ExecSQL()
{
    // Marked as writing whatever the text is, so it is not offered for repetition. The rows of an
    // open result are not touched.
    const TFetched fetched = Execute(TDbStatementKind::Write, nullptr);
    FLastInsertId = fetched.InsertId;
    return fetched.RowsAffected;
}

TFetched TQuery::Execute(TDbStatementKind kind, const QStringList *columns)
{
    Prepare();
    // The values are taken now: handlers that run while the statement waits for the server may
    // use this query again.
    std::vector<TDbValue> values;
    values.reserve(FBindOrder.size());
    for (int index : FBindOrder) {
        const TParam &p = *FParams[size_t(index)];
        values.push_back({p.Value(), p.IsBinary()});
    }
    // Copied for the same reason as the values: a handler that changes SQL would otherwise replace
    // the text while it is in use.
    const QString text = FPositionalText;
    TFetched fetched;
    // The function refers to local variables here and to the caller's column list, so the
    // connection must be done with it before Execute returns.
    FConnection->Execute(kind, [&](QSqlDatabase &db, TDbStatements &statements) {
        return Run(db, statements, text, values, columns, fetched);
    });
    return fetched;
}

void TQuery::CheckActive() const
{
    if (!Active())
        throw EDatabaseError(
            QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(Context()));
}

void TQuery::CheckBrowseMode()
{
    CheckActive();
    // Runs before the cursor moves. If posting raises, the cursor stays on the edited row and the
    // edit remains open.
    if (FState == TDataSetState::dsEdit)
        Post();
}

void TQuery::First()
{
    CheckBrowseMode();
    FCurrent = 0;
    FBof = true;
    FEof = FRows.empty();
    emit Scrolled(FCurrent);
}

// Eof becomes true only when a step past the last row is tried. With two rows, the first call
// moves to the second row and the next one sets Eof without moving.
void TQuery::Next()
{
    CheckBrowseMode();
    if (FCurrent + 1 < int(FRows.size())) {
        ++FCurrent;
        FBof = false;
        FEof = false;
        emit Scrolled(FCurrent);
    } else {
        FEof = true;
    }
}

void TQuery::Prior()
{
    CheckBrowseMode();
    // The mirror of Next: Bof is set when a step before the first row is tried, and the cursor
    // stays there.
    if (FCurrent > 0) {
        --FCurrent;
        FEof = false;
        FBof = false;
        emit Scrolled(FCurrent);
    } else {
        FBof = true;
    }
}

void TQuery::Last()
{
    CheckBrowseMode();
    // With no rows this gives 0, not -1, so FCurrent never goes negative.
    FCurrent = qMax(0, int(FRows.size()) - 1);
    FEof = true;
    FBof = FRows.empty();
    emit Scrolled(FCurrent);
}

void TQuery::SetRecNo(int recNo)
{
    CheckBrowseMode();
    if (FRows.empty())
        return;
    // The number is 1-based and is held within the result: with 5 rows, 0 goes to the first and 9
    // to the fifth.
    FCurrent = qBound(0, recNo - 1, int(FRows.size()) - 1);
    FEof = false;
    FBof = false;
    emit Scrolled(FCurrent);
}

TField *TQuery::FindField(const QString &name)
{
    // Case is ignored, and when a result has two columns of the same name the first one is
    // returned.
    for (auto &f : FFields)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

TField &TQuery::FieldByName(const QString &name)
{
    TField *f = FindField(name);
    if (!f)
        throw EDatabaseError(QStringLiteral("%1: Field '%2' not found").arg(Context(), name));
    return *f;
}

QVariant TQuery::Value(int row, int fieldIndex) const
{
    if (row < 0 || row >= int(FRows.size()) || fieldIndex < 0 || fieldIndex >= int(FFields.size()))
        return QVariant();
    // The row under edit is read from the buffer, so its unposted values show here, while other
    // rows come from FRows.
    if (FState == TDataSetState::dsEdit && row == FCurrent)
        return FEditBuffer[size_t(fieldIndex)];
    return FRows[size_t(row)][size_t(fieldIndex)];
}

QVariant TQuery::CurrentValue(int fieldIndex) const
{
    if (!Active() || FRows.empty())
        return QVariant();
    return Value(FCurrent, fieldIndex);
}

void TQuery::Edit()
{
    CheckActive();
    if (FState == TDataSetState::dsEdit)
        return;
    if (ReadOnly)
        throw EDatabaseError(QStringLiteral("%1: Cannot modify a read-only dataset").arg(Context()));
    if (FRows.empty())
        throw EDatabaseError(QStringLiteral("%1: Cannot edit an empty dataset").arg(Context()));
    // The whole row is copied, so Cancel only has to drop the copy.
    FEditBuffer = FRows[size_t(FCurrent)];
    FModified.clear();
    FState = TDataSetState::dsEdit;
}

void TQuery::SetFieldValue(int fieldIndex, const QVariant &value)
{
    if (FState != TDataSetState::dsEdit)
        throw EDatabaseError(QStringLiteral("%1: Dataset not in edit or insert mode").arg(Context()));
    const TField &f = *FFields[size_t(fieldIndex)];
    // Text that is too long is refused here, whereas Open shortens it when reading. Lengths are
    // counted in QChar units.
    if (f.FDataType == TFieldType::ftString && f.FSize > 0 && value.metaType().id() == QMetaType::QString &&
        value.toString().size() > f.FSize)
        throw EDatabaseError(QStringLiteral("O valor do campo %1 tem %2 caracteres; cabem no máximo %3.")
                                 .arg(f.FieldName())
                                 .arg(value.toString().size())
                                 .arg(f.FSize));
    FEditBuffer[size_t(fieldIndex)] = value;
    // Each changed column is listed once, however often it is set, so Post does not name it twice
    // in the update.
    if (std::find(FModified.begin(), FModified.end(), fieldIndex) == FModified.end())
        FModified.push_back(fieldIndex);
}

void TQuery::Post()
{
    CheckActive();
    if (FState != TDataSetState::dsEdit)
        return;
    // Without a table, or with nothing changed, no statement is sent and the buffer just replaces
    // the row in memory.
    if (!UpdateTable.isEmpty() && !FModified.empty()) {
        const TField *key = FindField(KeyField);
        if (!key)
            throw EDatabaseError(QStringLiteral("%1: key field '%2' not found").arg(Context(), KeyField));
        // Table and column names are this program's own declarations, never outside text.
        QStringList sets;
        for (int index : FModified)
            sets << QStringLiteral("`%1` = ?").arg(FFields[size_t(index)]->FieldName());
        // Changing status and then name gives "set `status` = ?, `name` = ?" followed by the key
        // condition. The values below are added in that same order, with the key last.
        const QString text = QStringLiteral("update `%1` set %2 where `%3` = ?")
                                 .arg(UpdateTable, sets.join(QStringLiteral(", ")), key->FieldName());
        std::vector<TDbValue> values;
        for (int index : FModified) {
            const QVariant &v = FEditBuffer[size_t(index)];
            values.push_back({v, v.metaType().id() == QMetaType::QByteArray});
        }
        // The key is taken from the stored row, not from the buffer, so the row is still found
        // when the key column itself was edited.
        values.push_back({FRows[size_t(FCurrent)][size_t(key->FIndex)], false});
        TFetched fetched;
        FConnection->Execute(TDbStatementKind::Write, [&](QSqlDatabase &db, TDbStatements &statements) {
            return Run(db, statements, text, values, nullptr, fetched);
        });
    }
    // Reached only once the exchange is over. If it raises, the query is still in edit state with
    // the buffer intact, so the caller can post again or cancel.
    FRows[size_t(FCurrent)] = std::move(FEditBuffer);
    FEditBuffer.clear();
    FModified.clear();
    FState = TDataSetState::dsBrowse;
    // The state is already back to browse, so handlers read the new values from FRows.
    emit RecordChanged(FCurrent);
}

void TQuery::Cancel()
{
    if (FState != TDataSetState::dsEdit)
        return;
    FEditBuffer.clear();
    FModified.clear();
    FState = TDataSetState::dsBrowse;
    // The stored row never changed, but views that showed the buffer have to read it again.
    emit RecordChanged(FCurrent);
}
