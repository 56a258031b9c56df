// The database link as a deployment meets it: TLS against a private MariaDB that serves
// certificates of the test's own CA (made with openssl), time limits and reconnection through a
// TCP relay on loopback that the test stalls or cuts, and the link settings of ERP.INI.
#include "app/uBotDAO.h"
#include "platform/DialogService.h"
#include "platform/TQuery.h"
#include "tests/db/DbFixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

namespace {

// Runs openssl to its end and answers true when it finishes within 60 seconds with exit code 0. A
// program that is not installed also ends in false, because waitForFinished() fails when the
// process could not start.
bool RunOpenssl(const QStringList &args)
{
    QProcess p;
    // openssl writes its errors to stderr; merged, they come out of the readAll() in the warning
    // below.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning().noquote() << "openssl" << args.join(QLatin1Char(' ')) << p.readAll();
        return false;
    }
    return true;
}

// A CA and server certificates of the test's own: "good" names localhost and 127.0.0.1, "wronghost"
// names another host, "unknownca" is issued by a CA the program is not given.
bool MakeCertificates(const QString &dir)
{
    // One name gives all the files of a certificate: "good" becomes good.key, good.csr, good.ext
    // and good.pem in the same folder. Install() later relies on the .pem and .key pair.
    const auto path = [&](const QString &name) { return dir + QLatin1Char('/') + name; };
    // A self-signed CA, valid for two days. With -nodes its key is stored without a passphrase,
    // since nobody is there to type one when makeCert signs with it.
    const auto makeCa = [&](const QString &name) {
        return RunOpenssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                           "-nodes", "-keyout", path(name + ".key"), "-out", path(name + ".pem"), "-days",
                           "2", "-subj", "/CN=Talvecast db " + name, "-addext",
                           "basicConstraints=critical,CA:TRUE", "-addext",
                           "keyUsage=critical,keyCertSign,cRLSign"});
    };
    // Works in two steps: a request with a new key, then the CA's signature over it. The host
    // names go in through the extension file at signing time, because "x509 -req" does not by
    // default take extensions over from the request.
    const auto makeCert = [&](const QString &name, const QString &ca, const QString &san) {
        QFile ext(path(name + ".ext"));
        if (!ext.open(QIODevice::WriteOnly))
            return false;
        ext.write(QStringLiteral("subjectAltName=%1\nextendedKeyUsage=serverAuth\n").arg(san).toUtf8());
        // Closed before openssl starts, so that the text is on disk and not still in the buffer of
        // this process.
        ext.close();
        return RunOpenssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                           "-keyout", path(name + ".key"), "-out", path(name + ".csr"), "-subj",
                           "/CN=" + name}) &&
               RunOpenssl({"x509", "-req", "-in", path(name + ".csr"), "-CA", path(ca + ".pem"), "-CAkey",
                           path(ca + ".key"), "-CAcreateserial", "-out", path(name + ".pem"), "-days", "2",
                           "-extfile", path(name + ".ext")});
    };
    // The order matters: a certificate can be signed once the .pem and .key of its CA exist. The
    // chain stops at the first step that fails.
    return makeCa("ca") && makeCa("otherca") && makeCert("good", "ca", "DNS:localhost,IP:127.0.0.1") &&
           makeCert("wronghost", "ca", "DNS:wrong.invalid") &&
           makeCert("unknownca", "otherca", "DNS:localhost,IP:127.0.0.1");
}

// A private MariaDB with TLS, started by scripts/mariadb-start; its certificate can be swapped
// while it runs (FLUSH SSL reads the files again).
class TTlsServer
{
public:
    // The server is a separate process started by a script and would go on running after this
    // object is gone.
    ~TTlsServer() { Stop(); }

    TTestServer Server;
    QString CertDir;

    // `stem` names the files the server reads its certificate from (one pair per server).
    bool Start(const QString &certDir, const QString &certificate, const QString &stem)
    {
        // Install() builds its paths from CertDir and FStem, so both are set before it is called.
        CertDir = certDir;
        FStem = stem;
        // The pair must be in place before the script runs, because its paths are handed to the
        // server as start options.
        if (!Install(certificate))
            return false;
        QProcess p;
        p.start(QStringLiteral(TALVECAST_SOURCE_DIR "/scripts/mariadb-start"),
                {QStringLiteral("--ssl-cert=%1/%2.pem").arg(certDir, stem),
                 QStringLiteral("--ssl-key=%1/%2.key").arg(certDir, stem)});
        if (!p.waitForFinished(120000) || p.exitCode() != 0) {
            qWarning().noquote() << p.readAllStandardError();
            return false;
        }
        // The script reports the server as shell lines. From export TALVECAST_DB_PORT='3310' the
        // expression takes the name TALVECAST_DB_PORT and the value 3310; lines of another form
        // are skipped.
        for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            static const QRegularExpression re(QStringLiteral("^export (\\w+)='(.*)'$"));
            const auto m = re.match(line.trimmed());
            if (!m.hasMatch())
                continue;
            // Stored as soon as it is read, so Stop() can also end a server that came up but fails
            // the Available() check below.
            if (m.captured(1) == QLatin1String("TALVECAST_DB_DIR"))
                FDir = m.captured(2);
            else if (m.captured(1) == QLatin1String("TALVECAST_DB_PORT"))
                Server.Port = m.captured(2).toInt();
            else if (m.captured(1) == QLatin1String("TALVECAST_DB_USER"))
                Server.User = m.captured(2);
            else if (m.captured(1) == QLatin1String("TALVECAST_DB_PASSWORD"))
                Server.Password = m.captured(2);
        }
        Server.Host = QStringLiteral("127.0.0.1");
        FCertificate = certificate;
        return Server.Available();
    }

    bool Running() const { return !FDir.isEmpty(); }

    // Runs the statements as the server's administrator; answers the first value of the last one's
    // first row (an empty string when it has none), or an invalid value when one of them fails.
    QVariant Admin(const QStringList &statements)
    {
        QVariant answer;
        {
            // db and q live in a scope of their own because removeDatabase() must find no object
            // still using the connection; otherwise Qt warns and the connection is left unusable.
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("tls-admin"));
            db.setHostName(Server.Host);
            db.setPort(Server.Port);
            db.setUserName(Server.User);
            db.setPassword(Server.Password);
            if (db.open()) {
                QSqlQuery q(db);
                // A QVariant holding an empty QString is valid. From here on valid means "no
                // statement has failed", also for statements without rows such as FLUSH SSL, while
                // a failed open() leaves the invalid value set above.
                answer = QString();
                for (const QString &sql : statements) {
                    if (!q.exec(sql)) {
                        qWarning().noquote() << sql << q.lastError().text();
                        answer = QVariant();
                        break;
                    }
                }
                // q holds the result of the last statement that ran, so rows of earlier statements
                // in the list are dropped.
                if (answer.isValid() && q.next())
                    answer = q.value(0);
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("tls-admin"));
        return answer;
    }

    // Makes the running server present another certificate.
    bool UseCertificate(const QString &name)
    {
        if (name == FCertificate)
            return true;
        // Replacing the files changes nothing for the running server until FLUSH SSL makes it read
        // them. isValid() is the test for success, since this statement answers an empty string.
        if (!Install(name) || !Admin({QStringLiteral("FLUSH SSL")}).isValid())
            return false;
        // Recorded after the server has accepted the swap, so that a failed attempt is not taken
        // for done on the next call.
        FCertificate = name;
        return true;
    }

    void Stop()
    {
        // Makes a second call harmless: CleanUp() stops the server and the destructor calls Stop()
        // again.
        if (FDir.isEmpty())
            return;
        QProcess::execute(QStringLiteral(TALVECAST_SOURCE_DIR "/scripts/mariadb-stop"), {FDir});
        FDir.clear();
    }

private:
    // The directory reported by the start script, which mariadb-stop needs to find the server.
    // Empty means that no server is running.
    QString FDir;
    QString FCertificate;
    // Two servers share one certificate folder; the stems "server" and "other" keep their active
    // pairs apart, so a swap for one leaves the other alone.
    QString FStem;

    // Copies the named .pem and .key over the pair the server reads. With stem "server" and name
    // "wronghost", wronghost.pem becomes server.pem. The target is removed first because
    // QFile::copy() does not overwrite an existing file.
    bool Install(const QString &name)
    {
        for (const char *ext : {".pem", ".key"}) {
            const QString target = CertDir + QLatin1Char('/') + FStem + QLatin1String(ext);
            QFile::remove(target);
            if (!QFile::copy(CertDir + QLatin1Char('/') + name + QLatin1String(ext), target))
                return false;
        }
        return true;
    }
};

// A TCP relay on loopback between the program and the server, on a thread of its own, that the
// test can stall (nothing goes through, connections stay open), cut (every connection closed), or
// arm to cut a connection once the server has received a given statement, before its answer
// reaches the program.
class TRelay : public QObject
{
    Q_OBJECT
public:
    // Stores the port and nothing more. The listening socket is made in Start(), after the object
    // has moved to its thread, because Qt sockets belong to the thread that creates them.
    explicit TRelay(quint16 target) : FTarget(target) {}

    // Read from the test's thread. The value is there because Start() is run through OnRelay(),
    // which waits until it has returned.
    quint16 Port() const { return FPort; }
    int Connections() const { return FConnections; }

public slots:
    void Start()
    {
        FServer = new QTcpServer(this);
        connect(FServer, &QTcpServer::newConnection, this, &TRelay::Accept);
        // Port 0 lets the system pick a free one, so parallel runs do not collide; serverPort()
        // then tells which it was.
        FServer->listen(QHostAddress::LocalHost, 0);
        FPort = FServer->serverPort();
    }
    void SetStalled(bool stalled)
    {
        FStalled = stalled;
        // Bytes that arrived during the stall have already given their readyRead signal and would
        // not give another, so the pairs are pumped by hand when the stall ends.
        if (!stalled)
            for (TPair *pair : FPairs)
                Pump(pair);
    }
    void CutAll()
    {
        // A copy, because abort() emits disconnected, and the handler set in Accept() takes the
        // pair out of FPairs while this loop runs. The pair itself stays valid through both calls,
        // since its deletion is queued.
        const QList<TPair *> pairs = FPairs;
        for (TPair *pair : pairs) {
            pair->Client->abort();
            pair->Server->abort();
        }
    }
    // Works once: Pump() clears the marker at the first match, so the same statement sent again on
    // a new link gets through. An empty marker means that no cut is armed.
    void CutAfterStatement(const QByteArray &marker) { FCutMarker = marker; }
    // The next connections go to these ports, one each; later ones to the usual target.
    void RouteNext(const QList<quint16> &ports) { FRoutes = ports; }
    void Stop()
    {
        // Cut first, because the client sockets are children of FServer and would be deleted with
        // it while their pairs still point to them.
        CutAll();
        delete FServer;
        FServer = nullptr;
    }

private:
    // The two ends of one relayed connection: Client is the program's side, Server the side
    // towards the database.
    struct TPair
    {
        QTcpSocket *Client;
        QTcpSocket *Server;
        // Set when the marker has gone by on this connection; the next bytes from the server then
        // cut it instead of being passed on.
        bool CutOnAnswer = false;
    };
    quint16 FTarget;
    quint16 FPort = 0;
    QTcpServer *FServer = nullptr;
    QList<TPair *> FPairs;
    bool FStalled = false;
    QByteArray FCutMarker;
    // Ports still to be used, first one first. Accept() takes one for each connection and falls
    // back to FTarget when the list is empty.
    QList<quint16> FRoutes;
    int FConnections = 0;

    void Accept()
    {
        // One newConnection signal can stand for several waiting clients, hence the loop until
        // none is left.
        while (QTcpSocket *client = FServer->nextPendingConnection()) {
            ++FConnections;
            auto *pair = new TPair{client, new QTcpSocket(this)};
            FPairs << pair;
            connect(client, &QTcpSocket::readyRead, this, [this, pair] { Pump(pair); });
            connect(pair->Server, &QTcpSocket::readyRead, this, [this, pair] { Pump(pair); });
            // Both sockets report their disconnection here, and aborting one side sets off the
            // other. Removing the pair from FPairs lets the first call do the work and makes later
            // ones return at once.
            const auto close = [this, pair] {
                if (!FPairs.removeOne(pair))
                    return;
                pair->Client->abort();
                pair->Server->abort();
                pair->Client->deleteLater();
                pair->Server->deleteLater();
                // Callers up the stack may still hold the pair.
                QMetaObject::invokeMethod(
                    this, [pair] { delete pair; }, Qt::QueuedConnection);
            };
            connect(client, &QTcpSocket::disconnected, this, close);
            connect(pair->Server, &QTcpSocket::disconnected, this, close);
            // With routes {A, B, B}, the first connection goes to port A, the next two to B and
            // the fourth to FTarget.
            pair->Server->connectToHost(QHostAddress::LocalHost,
                                        FRoutes.isEmpty() ? FTarget : FRoutes.takeFirst());
        }
    }
    void Pump(TPair *pair)
    {
        // Nothing is read during a stall: the bytes stay in the sockets and no side sees a closed
        // connection, as with a network that has gone silent.
        if (FStalled)
            return;
        if (pair->Client->bytesAvailable() > 0) {
            const QByteArray data = pair->Client->readAll();
            // The marker is searched in the bytes of a single read, so it has to travel
            // unencrypted and in one piece. The tests that arm it use short statements on the
            // plain server.
            if (!FCutMarker.isEmpty() && data.contains(FCutMarker)) {
                pair->CutOnAnswer = true;
                FCutMarker.clear();
            }
            // Forwarded even when the marker was found: the server must carry out the statement
            // for its answer to be the part that is lost.
            pair->Server->write(data);
        }
        if (pair->Server->bytesAvailable() > 0) {
            if (pair->CutOnAnswer) {
                // The server has done the work and answers: the answer is lost on the way.
                pair->Server->readAll();
                pair->Client->abort();
                pair->Server->abort();
                // abort() has already run the close handler, so the pair is retired and must not
                // be used for the copy below.
                return;
            }
            pair->Client->write(pair->Server->readAll());
        }
    }
};

// Fills in the settings without opening anything; the link is made by Connect() or by the first
// statement. Port 0 means the server's own port, while tests that go through the relay pass the
// relay's port.
void ConnectTo(TDbConnection &con, const TTestServer &server, int port = 0)
{
    con.HostName = server.Host;
    con.Port = port ? port : server.Port;
    con.User = server.User;
    con.Password = server.Password;
}

// The cipher the server itself reports for the link: a second opinion next to TlsCipher().
QString ServerSideCipher(TDbConnection &con)
{
    TQuery q(&con, QStringLiteral("qssl"));
    q.SQL = QStringList{QStringLiteral("show session status like 'Ssl_cipher'")};
    q.Open();
    // The row holds the variable's name and its value, so field 1 is the cipher. On a link without
    // TLS it is empty.
    return q.Field(1).AsString();
}

// How many statements the server prepared for the connection's current session (opening a link
// may prepare one of the driver's own: see PreparedOnOpen).
int PreparedOnSession(TDbConnection &con)
{
    // The counter belongs to the session and starts again with a new link, so after a reconnection
    // it tells what was prepared on the new link alone. This query has no parameter and adds
    // nothing to the count itself.
    TQuery q(&con, QStringLiteral("qstatus"));
    q.SQL = QStringList{QStringLiteral("show session status like 'Com_stmt_prepare'")};
    q.Open();
    return q.Field(1).AsInteger();
}

using TIniKeys = QMap<QString, QString>;

} // namespace

// Runs the tests against three servers: the plain one from the environment, a TLS server started
// in initTestCase(), and a second TLS server started when the login test first needs it. Tests
// about drops and stalls go through FRelay, which lives on FRelayThread and is commanded through
// OnRelay(), while FDb reaches the plain server directly and can check what was really stored.
// init() puts the relay back to passing traffic before each row.
class TestDbLink : public QObject
{
    Q_OBJECT
public:
    ~TestDbLink() override { CleanUp(); }

private:
    // Declared before FDb, which is initialised from it: members are built in the order of their
    // declaration.
    TTestServer FPlain = TTestServer::FromEnvironment();
    TTestDatabase FDb{FPlain};
    QTemporaryDir FCerts;
    QTemporaryDir FDir;
    TTlsServer FTls;
    TTlsServer FWrongHostTls; // a second server, started by the test of the refused login
    QThread FRelayThread;
    // Lives on FRelayThread and is deleted there when the thread finishes; initTestCase() makes
    // that connection.
    TRelay *FRelay = nullptr;

    QString Cert(const QString &name) const { return FCerts.filePath(name); }

    // Runs f on the relay's thread and returns when it is done, so a stall or cut is in force on
    // the next line of the test. The thread must be running, and calling this from the relay's own
    // thread would block forever.
    template <typename F> void OnRelay(F f)
    {
        QMetaObject::invokeMethod(FRelay, f, Qt::BlockingQueuedConnection);
    }

    // Also run when a failure escapes the test functions: the servers must not outlive the test.
    void CleanUp()
    {
        // The relay closes its sockets on its own thread, which needs the event loop, so Stop()
        // comes before quit(). cleanupTestCase() and the destructor both get here; the second time
        // the thread is no longer running and the block is skipped.
        if (FRelayThread.isRunning()) {
            OnRelay([this] { FRelay->Stop(); });
            FRelayThread.quit();
            FRelayThread.wait();
        }
        FTls.Stop();
        FWrongHostTls.Stop();
    }

    // Goes through the connection of FDb, not through the one under test, so it works while the
    // relay is cut or stalled and sees just what has been committed.
    int Counter() { return FDb.Scalar(QStringLiteral("select n from contador")).toInt(); }
    int PreparedOnOpen = 0; // what a new link's session counts before any statement of ours

    // The counter back at 0, and the connection set to reach the test database through the relay.
    void CounterThroughRelay(TDbConnection &con)
    {
        // Emptied and filled again, so the table has exactly one row whatever the previous test
        // left; an update without a condition then reports 1 row.
        FDb.Exec(QStringLiteral("delete from contador"));
        FDb.Exec(QStringLiteral("insert into contador values (0)"));
        ConnectTo(con, FPlain, FRelay->Port());
        con.Database = FDb.Name();
    }

private slots:
    void initTestCase()
    {
        // Makes QStandardPaths answer test locations, so the run stays out of the user's own
        // settings and data.
        QStandardPaths::setTestModeEnabled(true);
        Dialogs::SetNonInteractive(true);
        TALVECAST_REQUIRE_DB(FPlain);
        FDb.Create(QStringLiteral("tst_dblink"));
        FDb.Exec(QStringLiteral("create table contador (n int not null)"));
        {
            // Measured on a plain link of its own before the tests. If opening a link makes the
            // driver prepare one statement, this is 1, and a test with a prepared statement later
            // expects 2.
            TDbConnection con;
            ConnectTo(con, FPlain);
            PreparedOnOpen = PreparedOnSession(con);
        }
        // The TLS server below is started with one of these certificates, so they have to be made
        // first.
        QVERIFY(MakeCertificates(FCerts.path()));
        QVERIFY2(FTls.Start(FCerts.path(), QStringLiteral("good"), QStringLiteral("server")),
                 "the TLS server did not start");

        // Created without a parent, because Qt does not move an object that has one to another
        // thread.
        FRelay = new TRelay(quint16(FPlain.Port));
        FRelay->moveToThread(&FRelayThread);
        // deleteLater on the finished signal deletes the relay as its thread ends, so CleanUp()
        // has no delete of its own.
        connect(&FRelayThread, &QThread::finished, FRelay, &QObject::deleteLater);
        FRelayThread.start();
        OnRelay([this] { FRelay->Start(); });
        QVERIFY(FRelay->Port() > 0);
    }
    void cleanupTestCase() { CleanUp(); }
    // A row that fails in the middle may leave the relay stalled or with unused routes; both are
    // cleared here so that the next row does not inherit them.
    void init()
    {
        Dialogs::ClearShown();
        OnRelay([this] {
            FRelay->SetStalled(false);
            FRelay->RouteNext({});
        });
    }

    // ---------------------------------------------------------------- TLS

    void tlsSettingAgainstEachServer_data()
    {
        QTest::addColumn<QString>("server"); // plain, or the certificate the TLS server presents
        QTest::addColumn<QString>("tls");
        QTest::addColumn<QString>("ca");
        QTest::addColumn<bool>("verifyHost");
        QTest::addColumn<bool>("encrypted");  // when it connects
        QTest::addColumn<QString>("refusal"); // part of the error when it must not connect
        const QString none;
        QTest::newRow("off, plain server") << "plain"
                                           << "off" << none << true << false << none;
        QTest::newRow("off, TLS server") << "good"
                                         << "off" << none << true << false << none;
        QTest::newRow("preferred, plain server") << "plain"
                                                 << "preferred" << none << true << false << none;
        // "preferred" takes encryption when the server offers it; the plain-server row above shows
        // the same setting connecting without it.
        QTest::newRow("preferred, TLS server") << "good"
                                               << "preferred" << none << true << true << none;
        QTest::newRow("preferred checks no certificate") << "unknownca"
                                                         << "preferred" << none << true << true << none;
        QTest::newRow("required") << "good"
                                  << "required"
                                  << "ca.pem" << true << true << none;
        QTest::newRow("required, plain server")
            << "plain"
            << "required"
            << "ca.pem" << true << false << "não oferece conexão criptografada";
        QTest::newRow("required, wrong host name") << "wronghost"
                                                   << "required"
                                                   << "ca.pem" << true << false << "não foi aceito";
        // Differs from the row before in verifyHost alone, which is what turns the refusal into an
        // encrypted link.
        QTest::newRow("required, wrong host name, host not checked") << "wronghost"
                                                                     << "required"
                                                                     << "ca.pem" << false << true << none;
        QTest::newRow("required, unknown CA") << "unknownca"
                                              << "required"
                                              << "ca.pem" << true << false << "não foi aceito";
        // Leaving out the host check does not leave out the check of the issuer: an unknown CA is
        // refused either way.
        QTest::newRow("required, unknown CA, host not checked")
            << "unknownca"
            << "required"
            << "ca.pem" << false << false << "não foi aceito";
        // "required" with no CA file is refused even by a server with a good certificate, and the
        // message must name the key to fill in.
        QTest::newRow("required without a CA file") << "good"
                                                    << "required" << none << true << false << "TLS_CA";
        QTest::newRow("required, CA file missing") << "good"
                                                   << "required"
                                                   << "missing.pem" << true << false << "não existe";
    }
    void tlsSettingAgainstEachServer()
    {
        QFETCH(QString, server);
        QFETCH(QString, tls);
        QFETCH(QString, ca);
        QFETCH(bool, verifyHost);
        QFETCH(bool, encrypted);
        QFETCH(QString, refusal);

        TDbConnection con;
        if (server == QLatin1String("plain")) {
            ConnectTo(con, FPlain);
        } else {
            QVERIFY(FTls.UseCertificate(server));
            ConnectTo(con, FTls.Server);
        }
        // A name that ParseTls() does not know would fail here, and not be tested as some other
        // setting.
        QVERIFY(TDbConnection::ParseTls(tls, con.Tls));
        con.TlsCaFile = ca.isEmpty() ? QString() : Cert(ca);
        con.TlsVerifyHost = verifyHost;
        con.ConnectTimeoutSeconds = 5;

        if (!refusal.isEmpty()) {
            try {
                con.Connect();
                QFAIL(qPrintable(QStringLiteral("connected, cipher '%1'").arg(con.TlsCipher())));
            } catch (const EDatabaseError &e) {
                qInfo().noquote() << e.Message();
                QVERIFY2(e.Message().contains(refusal), qPrintable(e.Message()));
            }
            // A refused attempt must not leave a link that later statements could use.
            QVERIFY(!con.Connected());
            return;
        }
        con.Connect();
        // The client's answer and the server's are compared apart, so a cipher reported by one
        // side alone would be noticed.
        QCOMPARE(!con.TlsCipher().isEmpty(), encrypted);
        QCOMPARE(!ServerSideCipher(con).isEmpty(), encrypted);
    }

    void wrongHostNameIsNamedInTheRefusal()
    {
        QVERIFY(FTls.UseCertificate(QStringLiteral("wronghost")));
        TDbConnection con;
        ConnectTo(con, FTls.Server);
        con.Tls = TDbTls::Required;
        con.TlsCaFile = Cert(QStringLiteral("ca.pem"));
        try {
            con.Connect();
            QFAIL("connected to a server whose certificate names another host");
        } catch (const EDatabaseError &e) {
            // The operator must see which server was refused, with its port, and which name was
            // looked for in the certificate.
            QVERIFY2(e.Message().contains(QStringLiteral("127.0.0.1:%1").arg(FTls.Server.Port)),
                     qPrintable(e.Message()));
            QVERIFY2(e.Message().contains(QStringLiteral("não traz o nome \"127.0.0.1\"")),
                     qPrintable(e.Message()));
        }
    }

    // A server whose certificate fails the check never receives the login: the client library
    // refuses on the link itself, before it sends user and password. The server's general log,
    // which records every login it receives (accepted or denied), is the witness; the relay can
    // send the first connection to the right server and the rest to the other one, as a host in the
    // middle that lets a pre-check through would.
    void refusedServerNeverReceivesTheLogin_data()
    {
        QTest::addColumn<QString>("certificate"); // what the other server presents
        QTest::addColumn<bool>("verifyHost");
        QTest::addColumn<bool>("firstToTheRightServer");
        QTest::addColumn<bool>("connects");
        QTest::addColumn<int>("loginsThere"); // logins the other server receives
        QTest::newRow("wrong host name") << "wronghost" << true << false << false << 0;
        QTest::newRow("unknown CA") << "unknownca" << true << false << false << 0;
        QTest::newRow("unknown CA, host not checked") << "unknownca" << false << false << false << 0;
        QTest::newRow("only the first connection reaches the right server")
            << "wronghost" << true << true << true << 0;
        // The witness sees a login when one is sent.
        QTest::newRow("wrong host name, host not checked") << "wronghost" << false << false << true << 1;
    }
    void refusedServerNeverReceivesTheLogin()
    {
        QFETCH(QString, certificate);
        QFETCH(bool, verifyHost);
        QFETCH(bool, firstToTheRightServer);
        QFETCH(bool, connects);
        QFETCH(int, loginsThere);
        QVERIFY(FTls.UseCertificate(QStringLiteral("good")));
        // Started by the first row that gets here and kept for the others, which swap its
        // certificate with UseCertificate().
        if (!FWrongHostTls.Running())
            QVERIFY2(FWrongHostTls.Start(FCerts.path(), QStringLiteral("wronghost"), QStringLiteral("other")),
                     "the second TLS server did not start");
        QVERIFY(FWrongHostTls.UseCertificate(certificate));
        // One login that both servers would accept, so that only the check can stop it.
        const QString user = QStringLiteral("tst_login"), password = QStringLiteral("s3nha-de-teste");
        for (TTlsServer *server : {&FTls, &FWrongHostTls})
            QVERIFY(
                server
                    ->Admin({QStringLiteral("CREATE USER IF NOT EXISTS '%1'@'127.0.0.1' IDENTIFIED BY '%2'")
                                 .arg(user, password)})
                    .isValid());
        // The log goes to a table so that it can be counted with SQL. Truncating it removes the
        // logins of earlier rows, which would otherwise be counted here too.
        QVERIFY(FWrongHostTls
                    .Admin({QStringLiteral("SET GLOBAL log_output = 'TABLE'"),
                            QStringLiteral("SET GLOBAL general_log = 1"),
                            QStringLiteral("TRUNCATE mysql.general_log")})
                    .isValid());

        TDbConnection con;
        // The host is checked by name and the port plays no part, so the "good" certificate still
        // matches when the link goes through the relay.
        con.HostName = QStringLiteral("127.0.0.1");
        con.Port = FRelay->Port();
        con.User = user;
        con.Password = password;
        con.Tls = TDbTls::Required;
        con.TlsCaFile = Cert(QStringLiteral("ca.pem"));
        con.TlsVerifyHost = verifyHost;
        con.ConnectTimeoutSeconds = 5;
        const auto other = quint16(FWrongHostTls.Server.Port);
        // Three entries leave room for more than one connection in a single Connect(); a fourth
        // would reach the plain server. With {good, other, other}, a client that checked on one
        // connection and logged in on another would leave a login on the other server, and the row
        // expects 0.
        const QList<quint16> routes = firstToTheRightServer
                                          ? QList<quint16>{quint16(FTls.Server.Port), other, other}
                                          : QList<quint16>{other, other, other};
        OnRelay([&] { FRelay->RouteNext(routes); });
        QString refusal;
        try {
            con.Connect();
        } catch (const EDatabaseError &e) {
            refusal = e.Message();
        }
        // Routes that were not used are dropped, so that they do not steer a later connection.
        OnRelay([&] { FRelay->RouteNext({}); });
        // arg() replaces %1 and keeps the outer percent signs, so the pattern becomes
        // '%tst_login%' and matches the lines of this user's logins.
        const QVariant logins = FWrongHostTls.Admin(
            {QStringLiteral("SELECT COUNT(*) FROM mysql.general_log WHERE command_type = 'Connect' AND "
                            "argument LIKE '%%1%'")
                 .arg(user)});
        QVERIFY(logins.isValid());
        QCOMPARE(logins.toInt(), loginsThere);
        // An empty refusal means that Connect() returned; when the row expected otherwise, the
        // message is printed as the reason.
        QVERIFY2(refusal.isEmpty() == connects, qPrintable(refusal));
        if (connects)
            QVERIFY(!con.TlsCipher().isEmpty());
        else
            QVERIFY2(refusal.contains(QStringLiteral("não foi aceito")), qPrintable(refusal));
    }

    // ---------------------------------------------------------------- what the operator reads

    // The failures an operator meets, from the real server and client library, reach the message
    // in the operator's words with what to fix; the driver's text stays at the end.
    void failuresReachTheOperatorInTheirWords_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("expected");
        QTest::newRow("server unreachable") << "unreachable"
                                            << "(HOST e PORT no ERP.INI)";
        QTest::newRow("wrong password") << "password"
                                        << "(USER e PASSWORD no ERP.INI)";
        QTest::newRow("database missing") << "database"
                                          << "(DATABASE no ERP.INI)";
        QTest::newRow("table missing") << "table"
                                       << "db/schema.sql";
        QTest::newRow("lock wait") << "lock"
                                   << "bloqueados há tempo demais";
    }
    void failuresReachTheOperatorInTheirWords()
    {
        QFETCH(QString, failure);
        QFETCH(QString, expected);
        TDbConnection con;
        ConnectTo(con, FPlain);
        con.Database = FDb.Name();
        TDbConnection holder; // keeps a row locked
        ConnectTo(holder, FPlain);
        holder.Database = FDb.Name();
        TQuery q(&con, QStringLiteral("qfailure"));
        q.SQL = QStringList{QStringLiteral("select n from contador")};
        if (failure == QLatin1String("unreachable")) {
            // Listening and closing again yields a port that was free a moment ago, so nothing
            // answers there and the connection is refused.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            con.Port = closed.serverPort();
            closed.close();
        } else if (failure == QLatin1String("password")) {
            con.Password += QStringLiteral("-errada");
        } else if (failure == QLatin1String("database")) {
            // The process number makes it unlikely that a database of this name exists on the
            // server.
            con.Database = QStringLiteral("nao_existe_%1").arg(QCoreApplication::applicationPid());
        } else if (failure == QLatin1String("table")) {
            q.SQL = QStringList{QStringLiteral("select n from tabela_que_falta")};
        } else if (failure == QLatin1String("lock")) {
            FDb.Exec(QStringLiteral("delete from contador"));
            FDb.Exec(QStringLiteral("insert into contador values (0)"));
            // The open transaction is what keeps the row locked after hold.ExecSQL() returns.
            // Without it the update would be committed at once and q would not have to wait.
            QVERIFY(holder.Handle().transaction());
            TQuery hold(&holder, QStringLiteral("qhold"));
            hold.SQL = QStringList{QStringLiteral("update contador set n = n + 1")};
            hold.ExecSQL();
            TQuery wait(&con, QStringLiteral("qwait"));
            // The server's usual limit for a lock wait is 50 seconds. It is set for the session,
            // so it has to run on con, the connection q uses, and not on holder.
            wait.SQL = QStringList{QStringLiteral("set session innodb_lock_wait_timeout = 1")};
            wait.ExecSQL();
            q.SQL = QStringList{QStringLiteral("update contador set n = 5")};
        }
        try {
            if (failure == QLatin1String("lock"))
                q.ExecSQL();
            else
                q.Open();
            QFAIL("the statement did not fail");
        } catch (const EDatabaseError &e) {
            qInfo().noquote() << e.Message();
            QVERIFY2(e.Message().contains(expected), qPrintable(e.Message()));
            // The driver's text stands in brackets at the end, so the closing bracket shows that
            // it was kept.
            QVERIFY2(e.Message().endsWith(QLatin1Char(')')), qPrintable(e.Message()));
            QVERIFY2(!e.Message().contains(FPlain.Password), "the password is shown");
        }
        // The lock row alone connects holder. The rollback frees the row of contador for the tests
        // that follow.
        if (holder.Connected())
            holder.Handle().rollback();
    }

    // ---------------------------------------------------------------- ERP.INI

    void linkSettingsAreReadFromErpIni_data()
    {
        QTest::addColumn<TIniKeys>("keys");
        QTest::addColumn<QString>("tls");
        QTest::addColumn<bool>("verifyHost");
        QTest::addColumn<int>("timeout");
        QTest::addColumn<QString>("error"); // part of the message shown, and raised on connecting
        using Keys = TIniKeys;
        QTest::newRow("absent: preferred, 30 s") << Keys{} << "preferred" << true << 30 << QString();
        // " Required " must come out as "required": blanks around the value and capitals do not
        // count. TIMEOUT 7 is expected in both the read and the write limit.
        QTest::newRow("required without host check") << Keys{{"TLS", " Required "},
                                                             {"TLS_CA", "/etc/talvecast/ca.pem"},
                                                             {"TLS_VERIFY_HOST", "0"},
                                                             {"TIMEOUT", "7"}}
                                                     << "required" << false << 7 << QString();
        QTest::newRow("off") << Keys{{"TLS", "off"}} << "off" << true << 30 << QString();
        // A relative name is looked up from the folder of ERP.INI, not from the folder the program
        // runs in.
        QTest::newRow("CA file next to ERP.INI") << Keys{{"TLS", "required"}, {"TLS_CA", "empresa-ca.pem"}}
                                                 << "required" << true << 30 << QString();
        // A mistyped value never turns into a weaker setting: connecting is refused with the reason.
        QTest::newRow("unknown TLS value")
            << Keys{{"TLS", "sim"}} << "preferred" << true << 30 << "TLS=\"sim\" não é válido";
        QTest::newRow("bad host check") << Keys{{"TLS_VERIFY_HOST", "talvez"}} << "preferred" << true << 30
                                        << "TLS_VERIFY_HOST=\"talvez\"";
        // Zero is refused and not read as "no limit": the limits stay at 30 and the error is
        // reported.
        QTest::newRow("zero timeout")
            << Keys{{"TIMEOUT", "0"}} << "preferred" << true << 30 << "TIMEOUT=\"0\" não é válido";
    }
    void linkSettingsAreReadFromErpIni()
    {
        QFETCH(TIniKeys, keys);
        QFETCH(QString, tls);
        QFETCH(bool, verifyHost);
        QFETCH(int, timeout);
        QFETCH(QString, error);
        const QString iniFile = FDir.filePath(QStringLiteral("ERP.INI"));
        // The rows share one file name, so no key of the row before may remain: "off" expects the
        // host check on, right after a row that wrote 0 for it.
        WriteErpConnection(iniFile, FPlain, FDb.Name(), FPlain.Port);
        {
            // The scope ends the TIniFile before TBotDAO reads the same file.
            TIniFile ini(iniFile);
            for (auto it = keys.cbegin(); it != keys.cend(); ++it)
                ini.WriteString(ErpSection, it.key(), it.value());
        }
        TBotDAO dao(nullptr, iniFile);
        QCOMPARE(TDbConnection::TlsName(dao.con.Tls), tls);
        const QString ca = keys.value(QStringLiteral("TLS_CA"));
        // An empty or absolute path is expected unchanged; empresa-ca.pem is expected as the full
        // path inside FDir.
        QCOMPARE(dao.con.TlsCaFile, ca.isEmpty() || QDir::isAbsolutePath(ca) ? ca : FDir.filePath(ca));
        QCOMPARE(dao.con.TlsVerifyHost, verifyHost);
        QCOMPARE(dao.con.ReadTimeoutSeconds, timeout);
        QCOMPARE(dao.con.WriteTimeoutSeconds, timeout);
        const auto shown = Dialogs::Shown();
        if (error.isEmpty()) {
            QVERIFY(shown.isEmpty());
            return;
        }
        // A bad value is reported twice: once as a message when the TBotDAO is built, and again as
        // an exception when a statement needs the link.
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.at(0).Text.contains(error), qPrintable(shown.at(0).Text));
        try {
            dao.RetornaValor(QStringLiteral("select 1"), QStringLiteral("S"));
            QFAIL("a link with unreadable settings was opened");
        } catch (const Exception &e) {
            QVERIFY2(e.Message().contains(error), qPrintable(e.Message()));
        }
    }

    void dataModuleTalksOverTlsWhenRequired()
    {
        QVERIFY(FTls.UseCertificate(QStringLiteral("good")));
        const QString iniFile = FDir.filePath(QStringLiteral("ERP.INI"));
        // The "mysql" database exists on a new server, so nothing has to be created on the TLS
        // server for this test.
        WriteErpConnection(iniFile, FTls.Server, QStringLiteral("mysql"), FTls.Server.Port);
        {
            TIniFile ini(iniFile);
            ini.WriteString(ErpSection, QStringLiteral("TLS"), QStringLiteral("required"));
            ini.WriteString(ErpSection, QStringLiteral("TLS_CA"), Cert(QStringLiteral("ca.pem")));
        }
        TBotDAO dao(nullptr, iniFile);
        QVERIFY(Dialogs::Shown().isEmpty());
        // Asked through the data module's own query, so the answer is about the link it really
        // uses; the client's cipher must then be the same.
        const QString cipher =
            dao.RetornaValor(QStringLiteral("select variable_value from information_schema.session_status "
                                            "where variable_name = 'SSL_CIPHER'"),
                             QStringLiteral("S"));
        QVERIFY(!cipher.isEmpty());
        QCOMPARE(dao.con.TlsCipher(), cipher);
    }

    // ---------------------------------------------------------------- time limits and drops

    void stalledStatementFailsWithinItsTimeLimit_data()
    {
        QTest::addColumn<bool>("write");
        QTest::newRow("read") << false;
        QTest::newRow("write") << true;
    }
    void stalledStatementFailsWithinItsTimeLimit()
    {
        QFETCH(bool, write);
        TDbConnection con;
        CounterThroughRelay(con);
        // Set before the first statement, because the limits have to be known when the link is
        // opened.
        con.ReadTimeoutSeconds = con.WriteTimeoutSeconds = 2;
        TQuery q(&con, QStringLiteral("qstall"));
        q.SQL = QStringList{QStringLiteral("select n from contador")};
        q.Open(); // connected while the network works
        q.Close();

        // A timer of the window keeps ticking while the statement waits for the stalled network.
        int ticks = 0;
        // The ticks can only be counted if the event loop runs while the statement waits. Over 2
        // seconds at 20 ms about 100 are possible; the check asks for 10, to allow for a busy
        // machine.
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(20);
        // The connection stays open, so no error comes from the network and the time limit alone
        // can end the wait.
        OnRelay([this] { FRelay->SetStalled(true); });
        QElapsedTimer clock;
        clock.start();
        try {
            if (write) {
                q.SQL = QStringList{QStringLiteral("update contador set n = n + 1")};
                q.ExecSQL();
            } else {
                q.Open();
            }
            QFAIL("the statement got an answer through a stalled network");
        } catch (const EDatabaseLinkLost &e) {
            QVERIFY2(e.Message().contains(QStringLiteral("não respondeu em 2 segundos")),
                     qPrintable(e.Message()));
            // The sentence about not repeating belongs to writes; a read that timed out changed
            // nothing and must not carry it.
            QCOMPARE(e.Message().contains(QStringLiteral("ela não foi repetida")), write);
        }
        const qint64 elapsed = clock.elapsed();
        timer.stop();
        OnRelay([this] { FRelay->SetStalled(false); });
        qInfo("stalled %s failed after %lld ms; the UI timer ticked %d times", write ? "write" : "read",
              elapsed, ticks);
        // Below 1500 ms the statement would have failed for some reason other than its 2-second
        // limit; the 5 extra seconds are slack for a slow machine.
        QVERIFY2(elapsed >= 1500 && elapsed < 2000 + 5000, qPrintable(QString::number(elapsed)));
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));

        // The network is back: the next statement connects again and goes on.
        q.Close();
        q.SQL = QStringList{QStringLiteral("select n from contador")};
        q.Open();
        QCOMPARE(con.Reconnects(), 1);
        // The stalled update may have reached the server or not, so 0 and 1 are both right; 2
        // would mean that it was sent again.
        QVERIFY(Counter() <= 1); // a cut write was not sent again
    }

    // A timer's handler that needs the link while a statement waits for the server waits its turn:
    // one link carries one exchange at a time.
    void handlerThatNeedsTheLinkWaitsForTheRunningStatement()
    {
        TDbConnection con;
        ConnectTo(con, FPlain);
        con.Database = FDb.Name();
        TQuery slow(&con, QStringLiteral("qslow"));
        slow.SQL = QStringList{QStringLiteral("select sleep(1) as s, 'lenta' as r")};
        TQuery quick(&con, QStringLiteral("qquick"));
        quick.SQL = QStringList{QStringLiteral("select 'rapida' as r")};
        QString quickAnswer;
        qint64 quickDoneAt = -1;
        QElapsedTimer clock;
        // Fires about 100 ms into the one-second sleep, while slow.Open() waits with the event
        // loop running, so quick.Open() is called from inside the wait of slow.
        QTimer::singleShot(100, [&] {
            quick.Open();
            quickAnswer = quick.FieldByName(QStringLiteral("r")).AsString();
            quickDoneAt = clock.elapsed();
        });
        clock.start();
        slow.Open();
        QCOMPARE(slow.FieldByName(QStringLiteral("r")).AsString(), QStringLiteral("lenta"));
        // No event loop runs between slow.Open() and this line, so the handler must have had its
        // answer before slow.Open() returned.
        QCOMPARE(quickAnswer, QStringLiteral("rapida"));
        // Sent at once on a link of its own, quick would be done after about 100 ms; 900 or more
        // shows that it waited for the sleep to end.
        QVERIFY2(quickDoneAt >= 900, qPrintable(QString::number(quickDoneAt)));
        QCOMPARE(con.Reconnects(), 0);
    }

    // The server restarts, a firewall drops the idle link, or the server kills the connection: the
    // next statement connects again; one prepared on the old link is prepared again on the new one.
    void nextStatementAfterACutReconnects_data()
    {
        QTest::addColumn<bool>("write");
        QTest::addColumn<bool>("prepared"); // a statement with a parameter, prepared before the drop
        QTest::addColumn<bool>("killed");   // the server kills the connection instead
        QTest::newRow("read") << false << false << false;
        QTest::newRow("write") << true << false << false;
        QTest::newRow("prepared read") << false << true << false;
        QTest::newRow("prepared write") << true << true << false;
        QTest::newRow("prepared read, killed") << false << true << true;
        QTest::newRow("prepared write, killed") << true << true << true;
    }
    void nextStatementAfterACutReconnects()
    {
        QFETCH(bool, write);
        QFETCH(bool, prepared);
        QFETCH(bool, killed);
        TDbConnection con;
        CounterThroughRelay(con);
        TQuery q(&con, QStringLiteral("qcut"));
        // The parameter is what makes the statement a prepared one. Bound to 0 it leaves n as it
        // is, so both forms expect the same answer.
        const QString read = prepared ? QStringLiteral("select n + :zero as n from contador")
                                      : QStringLiteral("select n from contador");
        const QString update = prepared ? QStringLiteral("update contador set n = n + :one")
                                        : QStringLiteral("update contador set n = n + 1");
        const auto bind = [&] {
            if (prepared)
                q.ParamByName(write ? QStringLiteral("one") : QStringLiteral("zero"))
                    .SetAsInteger(write ? 1 : 0);
        };
        q.SQL = QStringList{write ? update : read};
        bind();
        // The first run opens the link and, in the prepared rows, prepares the statement, so that
        // the drop hits something already in use. The write raises the counter to 1, and it is put
        // back to 0 for the check after the drop.
        if (write) {
            q.ExecSQL();
            FDb.Exec(QStringLiteral("update contador set n = 0"));
        } else {
            q.Open();
            q.Close();
        }
        QCOMPARE(con.PreparedStatements(), prepared ? 1 : 0);

        if (killed) {
            TQuery id(&con, QStringLiteral("qid"));
            id.SQL = QStringList{QStringLiteral("select connection_id()")};
            id.Open();
            // Taken on con itself, since it is this session that has to be killed; the kill then
            // goes through FDb.
            const qlonglong session = id.Field(0).AsLargeInt();
            FDb.Exec(QStringLiteral("kill connection %1").arg(session));
            // KILL returns before the session has ended. Waiting until it has left the process
            // list makes sure that the next statement meets a dead link and not one about to die.
            QTRY_COMPARE(FDb.Scalar(QStringLiteral("select count(*) from information_schema.processlist "
                                                   "where id = %1")
                                        .arg(session))
                             .toInt(),
                         0);
        } else {
            OnRelay([this] { FRelay->CutAll(); });
        }
        QElapsedTimer clock;
        clock.start();
        bind();
        if (write) {
            // One row changed and a counter of 1 together show that the write went through once
            // after the reconnection.
            QCOMPARE(q.ExecSQL(), 1);
            QCOMPARE(Counter(), 1);
        } else {
            q.Open();
            QCOMPARE(q.FieldByName(QStringLiteral("n")).AsInteger(), 0);
        }
        qInfo("%s after a drop, reconnecting included: %lld ms", write ? "write" : "read", clock.elapsed());
        QCOMPARE(con.Reconnects(), 1);
        QVERIFY(con.Connected());
        // Still 1 and not 2: the statement of the old link is replaced, not kept beside the new
        // one.
        QCOMPARE(con.PreparedStatements(), prepared ? 1 : 0);
        // The new session has prepared this one statement and no more, so it was neither skipped
        // nor prepared twice.
        QCOMPARE(PreparedOnSession(con), PreparedOnOpen + (prepared ? 1 : 0));
    }

    // A transaction the caller begins on the handle (as the catalogue does) after a drop begins on
    // a new link, so its writes stay together.
    void transactionBegunAfterADropStartsOnANewLink()
    {
        TDbConnection con;
        CounterThroughRelay(con);
        TQuery q(&con, QStringLiteral("qtrans"));
        q.SQL = QStringList{QStringLiteral("select n from contador")};
        q.Open();
        q.Close();
        OnRelay([this] { FRelay->CutAll(); });

        // The transaction begins on the handle and not through a TQuery, so Handle() itself has to
        // notice the dead link. If the update were the first to reconnect, it would run outside
        // the transaction and the counter would already be 1 below.
        QVERIFY(con.Handle().transaction());
        q.SQL = QStringList{QStringLiteral("update contador set n = n + 1")};
        QCOMPARE(q.ExecSQL(), 1);
        QCOMPARE(Counter(), 0); // not yet committed
        QVERIFY(con.Handle().commit());
        QCOMPARE(Counter(), 1);
        QCOMPARE(con.Reconnects(), 1);
    }

    // A prepared statement travels without its text: the cut is armed on a bound value instead.
    void writeCutInFlightIsNotAppliedTwice_data()
    {
        QTest::addColumn<bool>("prepared");
        QTest::newRow("text") << false;
        QTest::newRow("prepared") << true;
    }
    void writeCutInFlightIsNotAppliedTwice()
    {
        QFETCH(bool, prepared);
        TDbConnection con;
        CounterThroughRelay(con);
        TQuery q(&con, QStringLiteral("qcount"));
        // The condition is true for the text bound below, so the row is still updated; the value
        // is there just to give the relay something to look for.
        q.SQL = QStringList{prepared ? QStringLiteral("update contador set n = n + 1 where :marca <> ''")
                                     : QStringLiteral("update contador set n = n + 1")};
        if (prepared)
            q.ParamByName(QStringLiteral("marca")).SetAsString(QStringLiteral("corte-na-resposta"));
        // Run once before the cut is armed: it brings the counter to 1 and, in the prepared row,
        // has the statement prepared, so that the next run sends little but the bound value.
        QCOMPARE(q.ExecSQL(), 1);

        // The server applies the next increment; its answer never comes back.
        const QByteArray marker = prepared ? "corte-na-resposta" : "n = n + 1";
        OnRelay([&] { FRelay->CutAfterStatement(marker); });
        try {
            q.ExecSQL();
            QFAIL("a write whose answer was lost was reported as done");
        } catch (const EDatabaseLinkLost &e) {
            QVERIFY2(
                e.Message().contains(QStringLiteral("pode ter sido gravada ou não; ela não foi repetida")),
                qPrintable(e.Message()));
        }
        QCOMPARE(Counter(), 2); // applied once by the server, not again by the program

        // The caller decides: the next statement works on a new link.
        QCOMPARE(q.ExecSQL(), 1);
        QCOMPARE(Counter(), 3);
        // The failed write did not reconnect and retry by itself; the one reconnection belongs to
        // the call the test made afterwards.
        QCOMPARE(con.Reconnects(), 1);
        QCOMPARE(PreparedOnSession(con), PreparedOnOpen + (prepared ? 1 : 0));
    }

    // The read is sent again on the new link; a prepared one is prepared there first.
    void readCutInFlightIsReadAgain_data()
    {
        QTest::addColumn<bool>("prepared");
        QTest::newRow("text") << false;
        QTest::newRow("prepared") << true;
    }
    void readCutInFlightIsReadAgain()
    {
        QFETCH(bool, prepared);
        TDbConnection con;
        ConnectTo(con, FPlain, FRelay->Port());
        con.Database = FDb.Name();
        TQuery q(&con, QStringLiteral("qread"));
        q.SQL = QStringList{prepared ? QStringLiteral("select 'resposta' as r from dual where :marca <> ''")
                                     : QStringLiteral("select 'resposta' as r")};
        if (prepared)
            q.ParamByName(QStringLiteral("marca")).SetAsString(QStringLiteral("corte-na-resposta"));
        // The first read opens the link and prepares the statement there, so the cut below falls
        // on a second run.
        q.Open();
        q.Close();
        const QByteArray marker = prepared ? "corte-na-resposta" : "'resposta'";
        OnRelay([&] { FRelay->CutAfterStatement(marker); });
        // The answer to this read is lost, and unlike a write it is sent again without an error.
        // The marker was cleared at the first match, so the repeated read passes the relay.
        q.Open();
        QCOMPARE(q.FieldByName(QStringLiteral("r")).AsString(), QStringLiteral("resposta"));
        QCOMPARE(con.Reconnects(), 1);
        QCOMPARE(PreparedOnSession(con), PreparedOnOpen + (prepared ? 1 : 0));
    }

    void dropInsideATransactionIsReportedNotRedone()
    {
        TDbConnection con;
        CounterThroughRelay(con);
        TQuery q(&con, QStringLiteral("qtrans"));
        // Also opens the link, so the transaction and the update share the session that is cut
        // below.
        QVERIFY(con.Handle().transaction());
        q.SQL = QStringList{QStringLiteral("update contador set n = n + 1")};
        q.ExecSQL();
        OnRelay([this] { FRelay->CutAll(); });
        q.SQL = QStringList{QStringLiteral("select n from contador")};
        try {
            // Outside a transaction this read would be repeated on a new link. Here that would
            // answer 0 where the transaction had already made it 1, so the loss is raised to the
            // caller.
            q.Open();
            QFAIL("a read inside a broken transaction was answered");
        } catch (const EDatabaseLinkLost &e) {
            QVERIFY2(e.Message().contains(QStringLiteral("durante uma transação")), qPrintable(e.Message()));
        }
        QCOMPARE(Counter(), 0); // the server rolled the transaction back
        // After the error the connection is usable again: the same query reconnects and reads the
        // value from before the transaction.
        q.Open();
        QCOMPARE(q.FieldByName(QStringLiteral("n")).AsInteger(), 0);
    }
};

// A failure that escapes a test function must still stop the test's own server.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Built outside the try block, so returning from the catch still runs its destructor, which
    // stops the servers and the relay thread. An exception that left main() would end the process,
    // possibly without any destructor being run.
    TestDbLink test;
    try {
        return QTest::qExec(&test, argc, argv);
    } catch (...) {
        return 1;
    }
}
#include "tst_dblink.moc"
