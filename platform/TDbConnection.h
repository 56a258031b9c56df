#pragma once
// One database connection over Qt Sql's MySQL driver. The settings are plain properties; the
// connection itself is opened on first use (the first query that opens or executes) and then stays
// open. A failure raises EDatabaseError in the operator's words (DbFailureText), the driver's own
// message at its end.
//
// The link is meant for a server on another machine of the company network:
// - Tls encrypts it. Preferred encrypts whenever the server offers TLS (without checking its
//   certificate, so it keeps out listeners, not a host in the middle); Required refuses a server
//   without TLS or whose certificate is not issued by the CA of TlsCaFile (and, with TlsVerifyHost,
//   does not name HostName). The client library checks that on the link that logs in, before the
//   user and password are sent.
// - Every exchange with the server has a time limit (connect, read, write), and while a statement
//   waits for the server the UI thread keeps running timers, painting and posted events (not user
//   input), so a stalled network fails in seconds with a clear message instead of freezing.
// - After the server went away (restarted, an idle link dropped by a firewall) the next statement
//   connects again once, with the same settings. A read cut by the drop is read again on the new
//   link; a write cut in flight is never sent twice: it raises EDatabaseLinkLost, since the server
//   may or may not have applied it. Nothing is redone inside an open transaction.
// - Statements prepared on the server are kept per text for the life of the link (TDbStatements):
//   when the link is closed or replaced they go with it, and are prepared again on the new one.

#include "platform/Exceptions.h"
#include "platform/TDbStatements.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class QSqlError;
struct TDbFailure;

class EDatabaseError : public Exception
{
public:
    using Exception::Exception;
};

// The link to the server broke (or the server stopped answering) during a statement. The next
// statement connects again.
class EDatabaseLinkLost : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
};

enum class TDbTls { Off, Preferred, Required };

// What a statement does to the server's data: a read may be sent again after a drop, a write never.
enum class TDbStatementKind { Read, Write };

class TDbConnection
{
public:
    TDbConnection();
    ~TDbConnection();
    TDbConnection(const TDbConnection &) = delete;
    TDbConnection &operator=(const TDbConnection &) = delete;

    QString HostName;
    int Port = 3306;
    QString Database;
    QString User;
    QString Password;
    int ConnectTimeoutSeconds = 10;
    int ReadTimeoutSeconds = 30;  // waiting for the server's answer to a statement
    int WriteTimeoutSeconds = 30; // sending a statement to the server

    TDbTls Tls = TDbTls::Preferred;
    QString TlsCaFile;         // PEM file of the CA that issued the server's certificate
    bool TlsVerifyHost = true; // Required: the certificate must name HostName
    // A settings error found while reading the configuration; when set, connecting raises it
    // instead of opening a link with settings nobody asked for.
    QString SettingsError;

    // "off", "preferred", "required" (any case, surrounding blanks ignored); false for other text.
    static bool ParseTls(const QString &text, TDbTls &tls);
    static QString TlsName(TDbTls tls);

    bool Connected() const;
    void Connect();    // raises EDatabaseError
    void Disconnect(); // every query using the connection must be closed first
    // The Qt handle, opened on demand; raises EDatabaseError when the server cannot be reached.
    // Work done directly on it runs on the calling thread, within the read and write time limits.
    QSqlDatabase &Handle();

    // The TLS cipher of the open link; empty when the link is not encrypted or not open.
    QString TlsCipher();
    // The operator's words for the error of a statement on this link (DbFailureText).
    QString StatementErrorText(const QSqlError &error) const;
    // How many times a dropped link was connected again.
    int Reconnects() const { return FReconnects; }

    // Runs one statement's exchange with the server (see the top of this file). `work` runs on a
    // helper thread and must touch nothing but the given handle, the link's prepared statements
    // and its own data; it answers the statement's error, or an invalid QSqlError on success.
    void Execute(TDbStatementKind kind,
                 const std::function<QSqlError(QSqlDatabase &, TDbStatements &)> &work);
    // How many prepared statements the link keeps now.
    int PreparedStatements() const { return FStatements.Count(); }

private:
    QString FConnectionName;
    QSqlDatabase FDb;
    TDbStatements FStatements; // only touched inside exchanges, or once the link is closed
    bool FLinkLost = false;    // the server went away; the next use connects again
    int FReconnects = 0;
    QElapsedTimer FLastUse;
    std::atomic<bool> FBusy{false}; // an exchange with the server is running on a helper thread
    class TExchangeThread;
    std::unique_ptr<TExchangeThread> FExchange;

    QString ConnectOptions() const;
    QString ClientHost() const;
    TDbFailure Failure(const QSqlError &error, bool connecting) const;
    void Open();
    void CheckTlsInUse();
    bool InTransaction();
    bool Ping(QString *error);
    bool IdleLinkHasInput();
    void CheckIdleLink();
    void DropLink();
    void CloseLink();
    void RunExchange(const std::function<void()> &work);
    void WaitUntilIdle();
    QString Where() const;
};

// The error text of a failed statement: the server's or driver's message.
QString DatabaseErrorText(const QSqlError &error);
// True when the error means that the link to the server is gone (server gone away, connection
// lost or killed, no answer within the time limit).
bool IsLinkLostError(const QSqlError &error);
