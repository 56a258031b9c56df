#pragma once
// Desktop notifications in tests, on a real D-Bus session bus of the test's own.
//
// TPrivateSessionBus starts a dbus-daemon for this process and points DBUS_SESSION_BUS_ADDRESS at
// it. Start it before the Q(Core)Application exists (Qt reads the address once); the daemon is
// killed when the object goes, and also when the test process dies. Its bus has no service
// activation, so a name that nobody owns is answered at once with ServiceUnknown.
//
// TNotificationListener owns org.freedesktop.Notifications on that bus, through a connection of
// its own, and records every Notify call in Received. Set ReplyError to answer with that error.
//
//   TALVECAST_TEST_MAIN_ON_PRIVATE_BUS(QApplication, TstSomething)
//   ...
//   TNotificationListener listener;            // in the test, after the application exists
//   QVERIFY2(listener.Registered(), qPrintable(listener.Error()));
//   ... post something ...
//   QTRY_COMPARE(listener.Received.size(), 1);
//   QCOMPARE(listener.Received[0].Summary, ...);
//
// Without a listener the bus answers a notification with ServiceUnknown at once. For no bus at all,
// run a copy of the test with NoPrivateBusVariable set (tests/gui/tst_notificationcenter.cpp).

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// A copy of a test that must run without any session bus sets this variable (and points
// DBUS_SESSION_BUS_ADDRESS nowhere); TPrivateSessionBus::Start then leaves the environment alone.
inline const char *const NoPrivateBusVariable = "TALVECAST_TEST_NO_BUS";

class TPrivateSessionBus
{
public:
    TPrivateSessionBus() = default;
    TPrivateSessionBus(const TPrivateSessionBus &) = delete;
    TPrivateSessionBus &operator=(const TPrivateSessionBus &) = delete;
    ~TPrivateSessionBus() { Stop(); }

    // Starts the daemon and sets DBUS_SESSION_BUS_ADDRESS. False (with Error()) when it cannot.
    bool Start()
    {
        if (FPid > 0 || std::getenv(NoPrivateBusVariable))
            return true;
        char config[] = "/tmp/talvecast-bus-XXXXXX";
        const int cfd = mkstemp(config);
        if (cfd < 0)
            return Failed("cannot create the bus configuration file");
        FConfig = config;
        const std::string text =
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
            "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
            "<allow receive_sender=\"*\"/><allow eavesdrop=\"true\"/><allow "
            "own=\"*\"/></policy></busconfig>\n";
        const bool written = write(cfd, text.data(), text.size()) == ssize_t(text.size());
        close(cfd);
        if (!written)
            return Failed("cannot write the bus configuration file");

        int out[2];
        if (pipe(out) != 0)
            return Failed("cannot create a pipe");
        const std::string configArg = "--config-file=" + FConfig;
        const pid_t parent = getpid();
        const pid_t pid = fork();
        if (pid < 0) {
            close(out[0]);
            close(out[1]);
            return Failed("cannot fork");
        }
        if (pid == 0) {
            // The daemon ends with the test process, however that ends.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent)
                _exit(1);
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execlp("dbus-daemon", "dbus-daemon", configArg.c_str(), "--nofork", "--nopidfile",
                   "--print-address=1", static_cast<char *>(nullptr));
            _exit(127);
        }
        close(out[1]);
        FPid = pid;
        FOut = out[0];
        std::string address;
        while (address.empty() || address.back() != '\n') {
            pollfd p{FOut, POLLIN, 0};
            if (poll(&p, 1, 10000) <= 0)
                return Failed("dbus-daemon did not print its address");
            char buf[256];
            const ssize_t n = read(FOut, buf, sizeof buf);
            if (n <= 0)
                return Failed("dbus-daemon ended before printing its address (is it installed?)");
            address.append(buf, size_t(n));
        }
        address.pop_back();
        // Read once at start-up; nothing is left behind however the test ends.
        unlink(FConfig.c_str());
        FConfig.clear();
        FAddress = QString::fromStdString(address);
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        return true;
    }

    void Stop()
    {
        if (FPid > 0) {
            kill(FPid, SIGTERM);
            waitpid(FPid, nullptr, 0);
            FPid = -1;
        }
        if (FOut >= 0) {
            close(FOut);
            FOut = -1;
        }
        if (!FConfig.empty()) {
            unlink(FConfig.c_str());
            FConfig.clear();
        }
    }

    QString Address() const { return FAddress; }
    QString Error() const { return FError; }

private:
    pid_t FPid = -1;
    int FOut = -1;
    std::string FConfig;
    QString FAddress;
    QString FError;

    bool Failed(const char *PWhy)
    {
        FError = QString::fromLatin1(PWhy);
        Stop();
        return false;
    }
};

// Runs a Qt Test object with a private session bus that exists before the application object.
#define TALVECAST_TEST_MAIN_ON_PRIVATE_BUS(AppClass, TestObject)                                             \
    int main(int argc, char **argv)                                                                          \
    {                                                                                                        \
        TPrivateSessionBus bus;                                                                              \
        if (!bus.Start()) {                                                                                  \
            std::fprintf(stderr, "private session bus: %s\n", qPrintable(bus.Error()));                      \
            return 1;                                                                                        \
        }                                                                                                    \
        AppClass app(argc, argv);                                                                            \
        TestObject tc;                                                                                       \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }

struct TReceivedNotification
{
    QString AppName;
    uint ReplacesId = 0;
    QString AppIcon;
    QString Summary;
    QString Body;
    QStringList Actions;
    QVariantMap Hints;
    int ExpireTimeout = 0;
};

class TNotificationListener : public QDBusVirtualObject
{
public:
    QList<TReceivedNotification> Received;
    // When set, Notify is answered with this error name instead of an id.
    QString ReplyError;

    explicit TNotificationListener(QObject *parent = nullptr)
        : QDBusVirtualObject(parent),
          FBus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, ConnectionName()))
    {
        if (!FBus.isConnected()) {
            FError = QStringLiteral("no session bus: ") + FBus.lastError().message();
            return;
        }
        if (!FBus.registerVirtualObject(ObjectPath(), this, QDBusConnection::SingleNode)) {
            FError = QStringLiteral("cannot register the object: ") + FBus.lastError().message();
            return;
        }
        if (!FBus.registerService(ServiceName())) {
            FError = QStringLiteral("cannot own the name: ") + FBus.lastError().message();
            return;
        }
        FRegistered = true;
    }

    ~TNotificationListener() override
    {
        if (FBus.isConnected()) {
            FBus.unregisterService(ServiceName());
            FBus.unregisterObject(ObjectPath());
        }
        QDBusConnection::disconnectFromBus(ConnectionName());
    }

    bool Registered() const { return FRegistered; }
    QString Error() const { return FError; }

    static QString ServiceName() { return QStringLiteral("org.freedesktop.Notifications"); }
    static QString ObjectPath() { return QStringLiteral("/org/freedesktop/Notifications"); }

    QString introspect(const QString &) const override
    {
        return QStringLiteral(
            "<interface name=\"org.freedesktop.Notifications\">"
            "<method name=\"Notify\"><arg name=\"app_name\" type=\"s\" direction=\"in\"/>"
            "<arg name=\"replaces_id\" type=\"u\" direction=\"in\"/>"
            "<arg name=\"app_icon\" type=\"s\" direction=\"in\"/>"
            "<arg name=\"summary\" type=\"s\" direction=\"in\"/>"
            "<arg name=\"body\" type=\"s\" direction=\"in\"/>"
            "<arg name=\"actions\" type=\"as\" direction=\"in\"/>"
            "<arg name=\"hints\" type=\"a{sv}\" direction=\"in\"/>"
            "<arg name=\"expire_timeout\" type=\"i\" direction=\"in\"/>"
            "<arg name=\"id\" type=\"u\" direction=\"out\"/></method>"
            "<method name=\"GetCapabilities\"><arg type=\"as\" direction=\"out\"/></method>"
            "<method name=\"CloseNotification\"><arg name=\"id\" type=\"u\" direction=\"in\"/></method>"
            "<method name=\"GetServerInformation\"><arg type=\"s\" direction=\"out\"/>"
            "<arg type=\"s\" direction=\"out\"/><arg type=\"s\" direction=\"out\"/>"
            "<arg type=\"s\" direction=\"out\"/></method></interface>");
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QString member = message.member();
        const QList<QVariant> a = message.arguments();
        if (member == QLatin1String("Notify") && message.signature() == QLatin1String("susssasa{sv}i")) {
            TReceivedNotification n;
            n.AppName = a[0].toString();
            n.ReplacesId = a[1].toUInt();
            n.AppIcon = a[2].toString();
            n.Summary = a[3].toString();
            n.Body = a[4].toString();
            n.Actions = a[5].toStringList();
            n.Hints = a[6].canConvert<QDBusArgument>() ? qdbus_cast<QVariantMap>(a[6].value<QDBusArgument>())
                                                       : a[6].toMap();
            n.ExpireTimeout = a[7].toInt();
            Received << n;
            if (!ReplyError.isEmpty())
                return connection.send(message.createErrorReply(ReplyError, QStringLiteral("refused")));
            return connection.send(message.createReply(QVariant::fromValue(uint(Received.size()))));
        }
        if (member == QLatin1String("GetCapabilities"))
            return connection.send(message.createReply(QStringList{QStringLiteral("body")}));
        if (member == QLatin1String("CloseNotification"))
            return connection.send(message.createReply());
        if (member == QLatin1String("GetServerInformation"))
            return connection.send(message.createReply(
                QList<QVariant>{QStringLiteral("talvecast-test"), QStringLiteral("talvecast"),
                                QStringLiteral("1"), QStringLiteral("1.2")}));
        return false;
    }

private:
    QDBusConnection FBus;
    bool FRegistered = false;
    QString FError;

    static QString ConnectionName() { return QStringLiteral("talvecast-notification-listener"); }
};
