#include "platform/TDbConnection.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QSqlDriver>
#include <QSqlError>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QThread>
#include <QTimer>
#include <QtEndian>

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

QString SslErrorsText(const QList<QSslError> &errors)
{
    QStringList texts;
    for (const QSslError &e : errors)
        texts << e.errorString();
    texts.removeDuplicates();
    return texts.join(QStringLiteral("; "));
}

// A TLS handshake of its own with the server before the driver logs in: the driver used here
// cannot be told to check the certificate's host name nor to refuse a server without TLS, so
// this does both, and nothing secret has been sent when it refuses. The server's first packet
// says whether it offers TLS; a short "switch to TLS" request (the MySQL protocol's own, without
// user or password) starts the handshake.
void ProbeServerTls(const QString &host, int port, const QString &caFile, bool verifyHost, int timeoutSeconds,
                    const QString &where)
{
    const int timeoutMs = qMax(1, timeoutSeconds) * 1000;
    const QList<QSslCertificate> cas = QSslCertificate::fromPath(caFile, QSsl::Pem);
    if (cas.isEmpty())
        throw EDatabaseError(
            QStringLiteral("O arquivo de autoridade certificadora \"%1\" (TLS_CA no ERP.INI) não existe ou "
                           "não contém certificado PEM.")
                .arg(caFile));

    QSslSocket socket;
    socket.connectToHost(host, quint16(port));
    if (!socket.waitForConnected(timeoutMs))
        throw EDatabaseError(QStringLiteral("Não foi possível conectar ao servidor de banco de dados %1: %2")
                                 .arg(where, socket.errorString()));

    // The greeting: 3 bytes of length, 1 of sequence, then the payload.
    QByteArray packet;
    const auto wanted = [&packet] {
        if (packet.size() < 4)
            return 4;
        return 4 + (uchar(packet[0]) | uchar(packet[1]) << 8 | uchar(packet[2]) << 16);
    };
    while (packet.size() < wanted()) {
        if (!socket.waitForReadyRead(timeoutMs))
            throw EDatabaseError(
                QStringLiteral("O servidor de banco de dados %1 não respondeu em %2 segundos ao conectar.")
                    .arg(where)
                    .arg(timeoutSeconds));
        packet += socket.readAll();
    }
    const QByteArray payload = packet.mid(4);
    if (payload.startsWith('\xff'))
        throw EDatabaseError(QStringLiteral("O servidor de banco de dados %1 recusou a conexão: %2")
                                 .arg(where, QString::fromUtf8(payload.mid(3))));
    // protocol version, server version (zero-terminated), thread id (4), scramble (8), filler (1),
    // then the lower two bytes of the server's capabilities.
    const int versionEnd = payload.indexOf('\0', 1);
    const int capsAt = versionEnd + 1 + 4 + 8 + 1;
    if (payload.isEmpty() || payload.at(0) != 10 || versionEnd < 0 || payload.size() < capsAt + 2)
        throw EDatabaseError(
            QStringLiteral("O servidor em %1 não respondeu como um servidor MySQL/MariaDB.").arg(where));
    const quint16 caps = qFromLittleEndian<quint16>(payload.constData() + capsAt);
    constexpr quint32 ClientLongPassword = 0x1, ClientProtocol41 = 0x200, ClientSsl = 0x800,
                      ClientSecureConnection = 0x8000;
    if (!(caps & ClientSsl))
        throw EDatabaseError(
            QStringLiteral("O servidor de banco de dados %1 não oferece conexão criptografada "
                           "(TLS), e o ERP.INI exige TLS=required. Conexão recusada.")
                .arg(where));

    QByteArray request(4 + 32, '\0');
    request[0] = 32; // length
    request[3] = 1;  // sequence
    qToLittleEndian<quint32>(ClientLongPassword | ClientProtocol41 | ClientSsl | ClientSecureConnection,
                             request.data() + 4);
    qToLittleEndian<quint32>(16 * 1024 * 1024, request.data() + 8);
    request[12] = 45; // utf8mb4
    socket.write(request);
    if (!socket.waitForBytesWritten(timeoutMs))
        throw EDatabaseError(QStringLiteral("O servidor de banco de dados %1 não respondeu em %2 segundos ao "
                                            "conectar.")
                                 .arg(where)
                                 .arg(timeoutSeconds));

    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setCaCertificates(cas);
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    config.setProtocol(QSsl::TlsV1_2OrLater);
    socket.setSslConfiguration(config);
    socket.setPeerVerifyName(host);
    QList<QSslError> refused;
    QObject::connect(&socket, &QSslSocket::sslErrors, [&](const QList<QSslError> &errors) {
        QList<QSslError> serious;
        for (const QSslError &e : errors)
            if (verifyHost || e.error() != QSslError::HostNameMismatch)
                serious << e;
        if (serious.isEmpty())
            socket.ignoreSslErrors(errors);
        else
            refused = serious;
    });
    socket.startClientEncryption();
    const bool encrypted = socket.waitForEncrypted(timeoutMs);
    if (!refused.isEmpty())
        throw EDatabaseError(
            QStringLiteral("O certificado do servidor de banco de dados %1 não foi aceito: %2. "
                           "Conexão recusada.")
                .arg(where, SslErrorsText(refused)));
    if (!encrypted)
        throw EDatabaseError(
            QStringLiteral("A negociação TLS com o servidor de banco de dados %1 falhou: %2. "
                           "Conexão recusada.")
                .arg(where, socket.errorString()));
    socket.abort();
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
        // The driver checks that the CA issued the certificate; host name and refusing a server
        // without TLS are done around it (Open).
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
        if (!QFile::exists(TlsCaFile))
            throw EDatabaseError(QStringLiteral("O arquivo de autoridade certificadora \"%1\" (TLS_CA no "
                                                "ERP.INI) não existe.")
                                     .arg(TlsCaFile));
    }
    if (!FDb.isValid()) {
        FDb = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), FConnectionName);
        if (!FDb.isValid())
            throw EDatabaseError(QStringLiteral("The MySQL database driver (QMYSQL) is not available: %1")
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

void TDbConnection::Open()
{
    FDb.setHostName(HostName);
    FDb.setPort(Port);
    FDb.setDatabaseName(Database);
    FDb.setUserName(User);
    FDb.setPassword(Password);
    FDb.setConnectOptions(ConnectOptions());
    bool opened = false;
    RunExchange([&] {
        if (Tls == TDbTls::Required)
            ProbeServerTls(HostName, Port, TlsCaFile, TlsVerifyHost, ConnectTimeoutSeconds, Where());
        opened = FDb.open();
    });
    if (!opened) {
        QString message = FDb.lastError().databaseText().trimmed();
        if (message.isEmpty())
            message = FDb.lastError().text().trimmed();
        if (message.isEmpty())
            message = QStringLiteral("Unable to connect to the database server");
        if (Tls == TDbTls::Required && message.contains(QLatin1String("TLS"), Qt::CaseInsensitive))
            message = QStringLiteral("O certificado do servidor de banco de dados %1 não foi aceito: %2. "
                                     "Conexão recusada.")
                          .arg(Where(), message);
        throw EDatabaseError(message);
    }
    if (Tls == TDbTls::Required)
        CheckTlsInUse();
    if (Tls == TDbTls::Required && TlsVerifyHost)
        CheckHostOnTheLink();
}

// The handshake of Open checked the host name on a connection of its own. The statements must
// travel on a link whose certificate names the host too, yet the driver cannot be told so before
// it logs in: its link is replaced at once by one that the client library opens with the same
// settings plus its own host-name check, before any statement is sent.
void TDbConnection::CheckHostOnTheLink()
{
    MYSQL *mysql = NativeHandle(FDb);
    bool checked = false;
    QString error;
    RunExchange([&] {
        if (!mysql)
            return;
        my_bool on = 1, off = 0;
        mysql_optionsv(mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
        mysql_optionsv(mysql, MYSQL_OPT_RECONNECT, &on);
        checked = mariadb_reconnect(mysql) == 0 && mysql_get_ssl_cipher(mysql);
        if (!checked)
            error = QString::fromUtf8(mysql_error(mysql));
        mysql_optionsv(mysql, MYSQL_OPT_RECONNECT, &off);
    });
    if (checked)
        return;
    CloseLink();
    throw EDatabaseError(QStringLiteral("O certificado do servidor de banco de dados %1 não foi aceito: %2. "
                                        "Conexão recusada.")
                             .arg(Where(), error.isEmpty() ? QStringLiteral("no client handle") : error));
}

// The handshake of Open checked the server, yet the driver falls back to an unencrypted link when
// the server it reaches does not offer TLS; the link itself must be encrypted.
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
            throw EDatabaseError(DatabaseErrorText(error));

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
