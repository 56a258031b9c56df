#pragma once
// The statements prepared on one database link, kept by statement text: a statement run again is
// not prepared again on the server. Server-side statements live as long as the link, so the owner
// (TDbConnection) drops them all whenever its link is closed or replaced; a dropped link's
// statements are then prepared anew on the new one. At most `capacity` are kept (see Trim), the
// least recently used one is closed first.
//
// Everything here talks to the server: it is used only inside a connection's exchange
// (TDbConnection::Execute), on the thread that runs it.

#include <QHash>
#include <QSqlError>
#include <QString>
#include <QVariant>
#include <list>
#include <memory>
#include <vector>

class QSqlDatabase;
class QSqlQuery;

// One value bound to a "?" of a statement.
struct TDbValue
{
    QVariant Value; // invalid or null: NULL
    bool Binary = false;
};

class TDbStatements
{
public:
    explicit TDbStatements(int capacity = 64);
    ~TDbStatements();
    TDbStatements(const TDbStatements &) = delete;
    TDbStatements &operator=(const TDbStatements &) = delete;

    // The statement prepared for `text` on `db` (prepared now when it is not kept yet); null with
    // the server's error when it cannot be prepared.
    QSqlQuery *Prepared(QSqlDatabase &db, const QString &text, QSqlError &error);

    // Runs a prepared statement with `values`, one per "?", all bound anew. A statement without a
    // result set is sent as one exchange with the server; one with a result set is left active for
    // the caller to read (QSqlQuery::next). Answers the server's error, or an invalid one.
    static QSqlError Run(QSqlQuery &q, const std::vector<TDbValue> &values, int &rowsAffected,
                         qint64 &insertId);

    // Closes the least recently used statements beyond the capacity. Closing one is a message to
    // the server: it is sent once the statement that needed the room is done, so it does not hold
    // that statement up.
    void Trim();
    // Forgets one statement (an execution failed: it is prepared anew next time).
    void Forget(const QString &text);
    // Forgets them all without telling the server: its link is closed or gone, and the server has
    // freed them with it. The link must already be closed.
    void Clear();

    int Count() const { return int(FEntries.size()); }
    int Capacity() const { return FCapacity; }

private:
    struct TEntry
    {
        QString Text;
        std::unique_ptr<QSqlQuery> Query;
    };
    int FCapacity;
    std::list<TEntry> FEntries; // most recently used first
    QHash<QString, std::list<TEntry>::iterator> FByText;
};
