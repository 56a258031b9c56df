#include "platform/TDbConnection.h"

#include "platform/DbFailureText.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QEventLoop>
#include <QSqlDriver>
#include <QSqlError>
#include <QSslCertificate>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <exception>
#include <mysql.h>
#ifdef Q_OS_UNIX
#include <poll.h>
#endif

namespace {

QAtomicInt NextConnectionId;

// Error numbers of MariaDB and MySQL that mean the link is gone.
constexpr int LinkLostErrors[] = {
    2006, // server has gone away (found when sending)
    2013, // lost connection during query (also: no answer within the read time limit)
    2055, // lost connection, extended form
    1927, // connection was killed
    4031, // disconnected by the server for inactivity
};

MYSQL *NativeHandle(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    // Named after the typedef or the struct, depending on how the driver was built.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "MYSQL*") != 0 && qstrcmp(handle.typeName(), "st_mysql*") != 0))
        return nullptr;
    return *static_cast<MYSQL *const *>(handle.constData());
}

} // namespace

QString DatabaseErrorText(const QSqlError &error)
{
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.text().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("Unknown database error");
    return text;
}

bool IsLinkLostError(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    if (!ok)
        return false;
    for (int lost : LinkLostErrors)
        if (code == lost)
            return true;
    return false;
}

TDbConnection::TDbConnection()
    : FConnectionName(QStringLiteral("talvecast-%1").arg(NextConnectionId.fetchAndAddRelaxed(1)))
{}

TDbConnection::~TDbConnection()
{
    FExchange.reset();
    if (FDb.isValid()) {
        CloseLink();
        FDb = QSqlDatabase();
        QSqlDatabase::removeDatabase(FConnectionName);
    }
}

bool TDbConnection::ParseTls(const QString &text, TDbTls &tls)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("off"))
        tls = TDbTls::Off;
    else if (t == QLatin1String("preferred"))
        tls = TDbTls::Preferred;
    else if (t == QLatin1String("required"))
        tls = TDbTls::Required;
    else
        return false;
    return true;
}

QString TDbConnection::TlsName(TDbTls tls)
{
    switch (tls) {
    case TDbTls::Off:
        return QStringLiteral("off");
    case TDbTls::Preferred:
        return QStringLiteral("preferred");
    case TDbTls::Required:
        return QStringLiteral("required");
    }
    return QString();
}

QString TDbConnection::Where() const
{
    return QStringLiteral("%1:%2").arg(HostName).arg(Port);
}

bool TDbConnection::Connected() const
{
    return FDb.isValid() && FDb.isOpen() && !FLinkLost;
}

QString TDbConnection::ConnectOptions() const
{
    // Every exchange is bounded: a server that does not answer must fail in seconds, not hang.
    QStringList options{QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1").arg(qMax(1, ConnectTimeoutSeconds)),
                        QStringLiteral("MYSQL_OPT_READ_TIMEOUT=%1").arg(qMax(1, ReadTimeoutSeconds)),
                        QStringLiteral("MYSQL_OPT_WRITE_TIMEOUT=%1").arg(qMax(1, WriteTimeoutSeconds))};
    switch (Tls) {
    case TDbTls::Off:
        break;
    case TDbTls::Preferred:
        // Any TLS option turns encryption on when the server offers it; without a CA nothing is
        // checked, and a server without TLS is still accepted.
        options << QStringLiteral("SSL_CIPHER=");
        break;
    case TDbTls::Required:
        // The client library checks that the CA issued the certificate; the rest is in ClientHost.
        options << QStringLiteral("SSL_CA=%1").arg(TlsCaFile);
        break;
    }
    return options.join(QLatin1Char(';'));
}

void TDbConnection::Connect()
{
    WaitUntilIdle();
    if (Connected())
        return;
    if (!SettingsError.isEmpty())
        throw EDatabaseError(SettingsError);
    // The client library would read such a host as a list of settings (see ClientHost).
    if (HostName.contains(QLatin1Char(';')) || HostName.contains(QLatin1Char('=')) ||
        HostName.contains(QLatin1Char(' ')))
        throw EDatabaseError(
            QStringLiteral("O servidor \"%1\" (\"Servidor\" em \"Configurações\", HOST no ERP.INI) não "
                           "pode conter ';', '=' nem espaços.")
                .arg(HostName));
    if (Tls == TDbTls::Required) {
        if (TlsCaFile.trimmed().isEmpty())
            throw EDatabaseError(QStringLiteral("TLS=required no ERP.INI exige o arquivo da autoridade "
                                                "certificadora do servidor em TLS_CA."));
        // The driver reads its options as "name=value;..." and collapses blanks in values.
        if (TlsCaFile.contains(QLatin1Char(';')) || TlsCaFile != TlsCaFile.simplified())
            throw EDatabaseError(
                QStringLiteral("O caminho TLS_CA \"%1\" não pode conter ';', espaços repetidos "
                               "nem espaços no início ou no fim.")
                    .arg(TlsCaFile));
        if (QSslCertificate::fromPath(TlsCaFile, QSsl::Pem).isEmpty())
            throw EDatabaseError(
                QStringLiteral(
                    "O arquivo de autoridade certificadora \"%1\" (TLS_CA no ERP.INI) não existe ou "
                    "não contém certificado PEM.")
                    .arg(TlsCaFile));
    }
    if (!FDb.isValid()) {
        FDb = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), FConnectionName);
        if (!FDb.isValid())
            throw EDatabaseError(
                QStringLiteral("O programa não encontrou o módulo do Qt que conversa com o MySQL/MariaDB "
                               "(QMYSQL). Instale o pacote libqt6sql6-mysql e abra o programa de novo. "
                               "(%1)")
                    .arg(FDb.lastError().text()));
    }
    const bool again = FLinkLost;
    CloseLink();
    FLinkLost = false;
    Open();
    if (again)
        ++FReconnects;
    FLastUse.start();
}

// With TLS=required the client library itself checks the server before it sends the login: the
// host the driver hands it is a connection string (MariaDB Connector/C reads "key=value;..." there,
// as in its option files) that turns on refusing a server without TLS and, with TlsVerifyHost, the
// host-name check; SSL_CA in the driver's options turns on the check of the chain. A server that
// fails them never sees the user or the password.
QString TDbConnection::ClientHost() const
{
    if (Tls != TDbTls::Required)
        return HostName;
    QString host = QStringLiteral("host=%1;ssl-enforce=1").arg(HostName);
    if (TlsVerifyHost)
        host += QStringLiteral(";ssl-verify-server-cert=1");
    return host;
}

TDbFailure TDbConnection::Failure(const QSqlError &error, bool connecting) const
{
    TDbFailure failure;
    failure.Code = error.nativeErrorCode().toInt();
    failure.DriverText = DatabaseErrorText(error);
    failure.Connecting = connecting;
    failure.Host = HostName;
    failure.Port = Port;
    failure.Database = Database;
    failure.User = User;
    return failure;
}

QString TDbConnection::StatementErrorText(const QSqlError &error) const
{
    return DatabaseFailureText(Failure(error, false));
}

void TDbConnection::Open()
{
    FDb.setHostName(ClientHost());
    FDb.setPort(Port);
    FDb.setDatabaseName(Database);
    FDb.setUserName(User);
    FDb.setPassword(Password);
    FDb.setConnectOptions(ConnectOptions());
    bool opened = false;
    RunExchange([&] { opened = FDb.open(); });
    if (!opened)
        throw EDatabaseError(DatabaseFailureText(Failure(FDb.lastError(), true)));
    if (Tls == TDbTls::Required)
        CheckTlsInUse();
}

// The client library refuses a link without TLS already; this checks the outcome, not the settings.
void TDbConnection::CheckTlsInUse()
{
    if (!TlsCipher().isEmpty())
        return;
    CloseLink();
    throw EDatabaseError(
        QStringLiteral("A conexão com o servidor de banco de dados %1 não ficou criptografada "
                       "(TLS), e o ERP.INI exige TLS=required. Conexão recusada.")
            .arg(Where()));
}

QString TDbConnection::TlsCipher()
{
    WaitUntilIdle();
    if (!Connected())
        return QString();
    MYSQL *mysql = NativeHandle(FDb);
    const char *cipher = mysql ? mysql_get_ssl_cipher(mysql) : nullptr;
    return cipher ? QString::fromLatin1(cipher) : QString();
}

bool TDbConnection::InTransaction()
{
    MYSQL *mysql = NativeHandle(FDb);
    unsigned int status = 0;
    if (!mysql || mariadb_get_infov(mysql, MARIADB_CONNECTION_SERVER_STATUS, &status) != 0)
        return false;
    return status & SERVER_STATUS_IN_TRANS;
}

// Between statements the server sends nothing; anything waiting on the idle link (an end of
// stream, a "connection closed" notice) means the server has closed it.
bool TDbConnection::IdleLinkHasInput()
{
#ifdef Q_OS_UNIX
    MYSQL *mysql = NativeHandle(FDb);
    my_socket fd = -1;
    if (!mysql || mariadb_get_infov(mysql, MARIADB_CONNECTION_SOCKET, &fd) != 0 || fd < 0)
        return false;
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
#else
    return false;
#endif
}

bool TDbConnection::Ping(QString *error)
{
    MYSQL *mysql = NativeHandle(FDb);
    if (!mysql)
        return true;
    int result = 0;
    RunExchange([&] { result = mysql_ping(mysql); });
    if (result != 0 && error)
        *error = QString::fromUtf8(mysql_error(mysql));
    return result == 0;
}

// The thread that carries a connection's exchanges with the server, one at a time. It lives as
// long as the connection, so a statement costs a hand-over, not the start of a thread.
class TDbConnection::TExchangeThread
{
public:
    TExchangeThread() : FThread([this] { Loop(); }) {}
    ~TExchangeThread()
    {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FStop = true;
        }
        FWake.notify_all();
        FThread.join();
    }

    // Runs `work` there (it must not throw) and returns once it has run. The caller meanwhile keeps
    // handling timers, painting and posted events, but not user input: no click can start another
    // database action in the middle of a statement.
    void Run(const std::function<void()> &work)
    {
        QEventLoop loop;
        bool done = false;
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FWork = [&] {
                work();
                std::lock_guard<std::mutex> doneLock(FMutex);
                done = true;
                // Posted while the lock is held: the caller cannot have left (and destroyed the
                // loop) before the event is queued, and Qt drops it with the loop.
                QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
                FDone.notify_all();
            };
        }
        FWake.notify_all();
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        // The loop also returns at once when the application is leaving its event loops (quit);
        // then this waits without them, bounded by the link's time limits.
        std::unique_lock<std::mutex> lock(FMutex);
        FDone.wait(lock, [&] { return done; });
    }

private:
    std::mutex FMutex;
    std::condition_variable FWake;
    std::condition_variable FDone;
    std::function<void()> FWork;
    bool FStop = false;
    std::thread FThread;

    void Loop()
    {
        for (;;) {
            std::function<void()> work;
            {
                std::unique_lock<std::mutex> lock(FMutex);
                FWake.wait(lock, [this] { return FStop || FWork; });
                if (!FWork)
                    return;
                work = std::move(FWork);
                FWork = nullptr;
            }
            work();
        }
    }
};

// Runs `work` on the connection's exchange thread while the UI thread keeps running (see
// TExchangeThread::Run). Elsewhere (no application, a worker thread) the work simply runs on the
// caller's thread.
void TDbConnection::RunExchange(const std::function<void()> &work)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        work();
        return;
    }
    if (!FExchange)
        FExchange = std::make_unique<TExchangeThread>();
    std::exception_ptr failure;
    FBusy = true;
    FExchange->Run([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        // Cleared here, not by the caller: a handler that runs inside the caller's wait may need
        // the link once this exchange is over, while the caller can only return after that handler.
        FBusy = false;
    });
    if (failure)
        std::rethrow_exception(failure);
}

// A handler that runs while a statement waits for the server (a timer, an engine event) and
// needs the link waits for that statement to finish: one link carries one exchange at a time.
void TDbConnection::WaitUntilIdle()
{
    while (FBusy) {
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
}

void TDbConnection::DropLink()
{
    FLinkLost = true;
}

// The server frees the link's prepared statements with it; the client's are dropped after the
// link is closed, so nothing more is sent for them (the link may be gone already).
void TDbConnection::CloseLink()
{
    if (FDb.isValid() && FDb.isOpen())
        FDb.close();
    FStatements.Clear();
}

void TDbConnection::Disconnect()
{
    WaitUntilIdle();
    CloseLink();
    FLinkLost = false;
}

QSqlDatabase &TDbConnection::Handle()
{
    WaitUntilIdle();
    // Work done directly on the handle (a transaction begun by the caller) starts on a live link.
    CheckIdleLink();
    Connect();
    return FDb;
}

// A link that lay idle may have been dropped meanwhile (a server restart, a firewall that forgets
// idle connections). When the server has said something on the idle link, or it lay idle for a
// while, it is tried; outside a transaction a dead link is simply connected again.
void TDbConnection::CheckIdleLink()
{
    constexpr qint64 IdleCheckMs = 5000;
    if (!Connected() || !((FLastUse.isValid() && FLastUse.elapsed() >= IdleCheckMs) || IdleLinkHasInput()))
        return;
    const bool inTransaction = InTransaction();
    QString pingError;
    if (Ping(&pingError)) {
        FLastUse.start();
        return;
    }
    DropLink();
    if (inTransaction)
        throw EDatabaseLinkLost(
            QStringLiteral("A conexão com o banco de dados caiu durante uma transação; o servidor "
                           "desfez o que ela ainda não tinha gravado. Nada foi repetido. (%1)")
                .arg(pingError));
}

void TDbConnection::Execute(TDbStatementKind kind,
                            const std::function<QSqlError(QSqlDatabase &, TDbStatements &)> &work)
{
    WaitUntilIdle();
    // A write is never sent twice, so it must not go out on a link that is already gone.
    if (kind == TDbStatementKind::Write)
        CheckIdleLink();

    for (int attempt = 0;; ++attempt) {
        Connect();
        const bool inTransaction = InTransaction();
        QElapsedTimer clock;
        clock.start();
        QSqlError error;
        RunExchange([&] { error = work(FDb, FStatements); });
        FLastUse.start();
        if (!error.isValid())
            return;
        if (!IsLinkLostError(error))
            throw EDatabaseError(StatementErrorText(error));

        DropLink();
        // No answer within the time limit: the server or the network stalled. Sending it again would
        // only wait once more.
        const int limit = qMin(ReadTimeoutSeconds, WriteTimeoutSeconds);
        if (clock.elapsed() >= qint64(limit) * 1000 - 250) {
            QString message =
                QStringLiteral("O servidor de banco de dados %1 não respondeu em %2 segundos; o "
                               "comando foi interrompido (TIMEOUT no ERP.INI).")
                    .arg(Where())
                    .arg(limit);
            if (kind == TDbStatementKind::Write)
                message += QStringLiteral(" A alteração pode ter sido gravada ou não; ela não foi repetida.");
            throw EDatabaseLinkLost(message);
        }
        if (inTransaction)
            throw EDatabaseLinkLost(
                QStringLiteral(
                    "A conexão com o banco de dados caiu durante uma transação; o servidor desfez o "
                    "que ela ainda não tinha gravado. Nada foi repetido. (%1)")
                    .arg(DatabaseErrorText(error)));
        if (kind == TDbStatementKind::Write)
            throw EDatabaseLinkLost(
                QStringLiteral(
                    "A conexão com o banco de dados caiu durante uma gravação (%1). A alteração pode "
                    "ter sido gravada ou não; ela não foi repetida. A próxima operação conecta de "
                    "novo.")
                    .arg(DatabaseErrorText(error)));
        if (attempt > 0)
            throw EDatabaseLinkLost(QStringLiteral("A conexão com o banco de dados caiu de novo logo após "
                                                   "reconectar (%1).")
                                        .arg(DatabaseErrorText(error)));
        // A read changes nothing: connect again (once) and read again.
    }
}
