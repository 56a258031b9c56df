#pragma once
// One database connection over Qt Sql's MySQL driver. The settings are plain properties; the
// connection itself is opened on first use (the first query that opens or executes) and then stays
// open. A failure raises EDatabaseError with the driver's own message.

#include "platform/Exceptions.h"

#include <QSqlDatabase>
#include <QString>

class EDatabaseError : public Exception
{
public:
    using Exception::Exception;
};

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

    bool Connected() const;
    void Connect();    // raises EDatabaseError
    void Disconnect(); // every query using the connection must be closed first
    // The Qt handle, opened on demand; raises EDatabaseError when the server cannot be reached.
    QSqlDatabase &Handle();

private:
    QString FConnectionName;
    QSqlDatabase FDb;
};
