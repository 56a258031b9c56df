#include "platform/TDbConnection.h"

#include <QAtomicInt>
#include <QSqlError>

namespace {
QAtomicInt NextConnectionId;
}

TDbConnection::TDbConnection()
    : FConnectionName(QStringLiteral("talvecast-%1").arg(NextConnectionId.fetchAndAddRelaxed(1)))
{}

TDbConnection::~TDbConnection()
{
    if (FDb.isValid()) {
        FDb.close();
        FDb = QSqlDatabase();
        QSqlDatabase::removeDatabase(FConnectionName);
    }
}

bool TDbConnection::Connected() const
{
    return FDb.isValid() && FDb.isOpen();
}

void TDbConnection::Connect()
{
    if (Connected())
        return;
    if (!FDb.isValid()) {
        FDb = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), FConnectionName);
        if (!FDb.isValid())
            throw EDatabaseError(QStringLiteral("The MySQL database driver (QMYSQL) is not available: %1")
                                     .arg(FDb.lastError().text()));
    }
    FDb.setHostName(HostName);
    FDb.setPort(Port);
    FDb.setDatabaseName(Database);
    FDb.setUserName(User);
    FDb.setPassword(Password);
    // A server that does not answer must fail in seconds, not hang the window.
    FDb.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1").arg(ConnectTimeoutSeconds));
    if (!FDb.open()) {
        QString message = FDb.lastError().databaseText().trimmed();
        if (message.isEmpty())
            message = FDb.lastError().text().trimmed();
        if (message.isEmpty())
            message = QStringLiteral("Unable to connect to the database server");
        throw EDatabaseError(message);
    }
}

void TDbConnection::Disconnect()
{
    if (FDb.isValid())
        FDb.close();
}

QSqlDatabase &TDbConnection::Handle()
{
    Connect();
    return FDb;
}
