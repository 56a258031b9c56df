#include "platform/TDbStatements.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlResult>

#include <mysql.h>

namespace {

MYSQL_STMT *NativeStatement(const QSqlQuery &q)
{
    const QSqlResult *result = q.result();
    if (!result)
        return nullptr;
    // The driver hands out the statement itself only for a statement without a result set.
    const QVariant handle = result->handle();
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "MYSQL_STMT*") != 0 && qstrcmp(handle.typeName(), "st_mysql_stmt*") != 0))
        return nullptr;
    return *static_cast<MYSQL_STMT *const *>(handle.constData());
}

// What the client library holds while a statement is executed: the binds and the buffers they
// point into.
struct TNativeValues
{
    std::vector<MYSQL_BIND> Binds;
    std::vector<QByteArray> Texts;
    std::vector<long long> Integers;
    std::vector<double> Reals;

    // False when a value is of a type only the driver's own binding converts (dates, times, and
    // the types it sends as text).
    bool Add(const TDbValue &v)
    {
        MYSQL_BIND bind{};
        const QVariant &value = v.Value;
        // As the driver binds them: a null text or byte array is NULL too.
        const int type = value.metaType().id();
        if (!value.isValid() || value.isNull() ||
            (type == QMetaType::QString && static_cast<const QString *>(value.constData())->isNull()) ||
            (type == QMetaType::QByteArray && static_cast<const QByteArray *>(value.constData())->isNull())) {
            bind.buffer_type = MYSQL_TYPE_NULL;
        } else {
            switch (type) {
            case QMetaType::QByteArray:
            case QMetaType::QString:
                Texts.push_back(type == QMetaType::QByteArray ? value.toByteArray()
                                                              : value.toString().toUtf8());
                bind.buffer_type = type == QMetaType::QByteArray ? MYSQL_TYPE_BLOB : MYSQL_TYPE_STRING;
                bind.buffer_length = (unsigned long)Texts.back().size(); // buffer: see Point
                break;
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
                Integers.push_back(value.toLongLong());
                bind.buffer_type = MYSQL_TYPE_LONGLONG;
                break;
            case QMetaType::ULongLong:
                Integers.push_back((long long)value.toULongLong());
                bind.buffer_type = MYSQL_TYPE_LONGLONG;
                bind.is_unsigned = 1;
                break;
            case QMetaType::Double:
                Reals.push_back(value.toDouble());
                bind.buffer_type = MYSQL_TYPE_DOUBLE;
                break;
            default:
                return false;
            }
        }
        Binds.push_back(bind);
        return true;
    }

    // The vectors no longer grow: point the binds at their values.
    void Point()
    {
        size_t text = 0, integer = 0, real = 0;
        for (MYSQL_BIND &b : Binds) {
            switch (b.buffer_type) {
            case MYSQL_TYPE_BLOB:
            case MYSQL_TYPE_STRING:
                b.buffer = const_cast<char *>(Texts[text++].constData());
                break;
            case MYSQL_TYPE_LONGLONG:
                b.buffer = &Integers[integer++];
                break;
            case MYSQL_TYPE_DOUBLE:
                b.buffer = &Reals[real++];
                break;
            default:
                break;
            }
        }
    }
};

QSqlError StatementError(MYSQL_STMT *stmt, const QString &what)
{
    return QSqlError(what, QString::fromUtf8(mysql_stmt_error(stmt)), QSqlError::StatementError,
                     QString::number(mysql_stmt_errno(stmt)));
}

} // namespace

TDbStatements::TDbStatements(int capacity) : FCapacity(qMax(1, capacity)) {}

TDbStatements::~TDbStatements() = default;

QSqlQuery *TDbStatements::Prepared(QSqlDatabase &db, const QString &text, QSqlError &error)
{
    const auto found = FByText.constFind(text);
    if (found != FByText.constEnd()) {
        FEntries.splice(FEntries.begin(), FEntries, found.value());
        return FEntries.front().Query.get();
    }
    auto q = std::make_unique<QSqlQuery>(db);
    q->setForwardOnly(true);
    if (!q->prepare(text)) {
        error = q->lastError();
        return nullptr;
    }
    FEntries.push_front(TEntry{text, std::move(q)});
    FByText.insert(text, FEntries.begin());
    return FEntries.front().Query.get();
}

QSqlError TDbStatements::Run(QSqlQuery &q, const std::vector<TDbValue> &values, int &rowsAffected,
                             qint64 &insertId)
{
    rowsAffected = -1;
    insertId = 0;
    // The driver resets a statement on the server before every execution, one more exchange for
    // nothing here (no long data, no cursor): a statement without a result set is executed
    // directly.
    if (MYSQL_STMT *stmt = NativeStatement(q); stmt && mysql_stmt_param_count(stmt) == values.size()) {
        TNativeValues native;
        native.Binds.reserve(values.size());
        bool supported = true;
        for (const TDbValue &v : values)
            supported = supported && native.Add(v);
        if (supported) {
            native.Point();
            if (!values.empty() && mysql_stmt_bind_param(stmt, native.Binds.data()))
                return StatementError(stmt, QStringLiteral("Unable to bind value"));
            if (mysql_stmt_execute(stmt))
                return StatementError(stmt, QStringLiteral("Unable to execute statement"));
            rowsAffected = int(mysql_stmt_affected_rows(stmt));
            insertId = qint64(mysql_stmt_insert_id(stmt));
            // A procedure may still answer with rows: they are not wanted, but must be read off
            // the link before anything else is sent.
            do {
                if (mysql_stmt_field_count(stmt) > 0) {
                    mysql_stmt_store_result(stmt);
                    mysql_stmt_free_result(stmt);
                }
            } while (mysql_stmt_next_result(stmt) == 0);
            return QSqlError();
        }
    }
    for (size_t k = 0; k < values.size(); ++k)
        q.bindValue(int(k), values[k].Value, values[k].Binary ? QSql::In | QSql::Binary : QSql::In);
    if (!q.exec())
        return q.lastError();
    rowsAffected = q.numRowsAffected();
    insertId = q.lastInsertId().toLongLong();
    return QSqlError();
}

void TDbStatements::Trim()
{
    while (int(FEntries.size()) > FCapacity) {
        FByText.remove(FEntries.back().Text);
        FEntries.pop_back();
    }
}

void TDbStatements::Forget(const QString &text)
{
    const auto found = FByText.find(text);
    if (found == FByText.end())
        return;
    FEntries.erase(found.value());
    FByText.erase(found);
}

void TDbStatements::Clear()
{
    FByText.clear();
    FEntries.clear();
}
