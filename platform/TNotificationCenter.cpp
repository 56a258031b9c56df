#include "platform/TNotificationCenter.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QStringList>
#include <QVariantMap>
#include <QtDebug>

namespace Desktop {

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
// A service that takes longer than this is as good as absent; the program never waits for it.
constexpr int ReplyTimeoutMs = 10000;

} // namespace

TNotificationCenter::TNotificationCenter(QObject *parent)
    : TNotificationCenter(QDBusConnection::sessionBus(), parent)
{}

TNotificationCenter::TNotificationCenter(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), FBus(bus)
{}

// Answers still on their way are dropped with their watchers, which are children of this object.
TNotificationCenter::~TNotificationCenter() = default;

void TNotificationCenter::PresentNotification(const TNotification &ANotification)
{
    if (!FBus.isConnected()) {
        const QString detail = FBus.lastError().message();
        Fail(ANotification, QStringLiteral("sem barramento de sessão D-Bus") +
                                (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Service, QStringLiteral("Notify"));
    QVariantMap hints;
    if (!ANotification.Sound)
        hints.insert(QStringLiteral("suppress-sound"), true);
    call << ANotification.Name << uint(0) << QString() << ANotification.Title << ANotification.AlertBody
         << QStringList() << hints << int(-1);
    // Nobody waits for the operator to read it, and the window must never freeze for the bus.
    auto *watcher = new QDBusPendingCallWatcher(FBus.asyncCall(call, ReplyTimeoutMs), this);
    ++FPending;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, ANotification](QDBusPendingCallWatcher *w) {
                --FPending;
                if (w->isError())
                    Fail(ANotification, w->error().name() + QStringLiteral(": ") + w->error().message());
                w->deleteLater();
            });
}

void TNotificationCenter::Fail(const TNotification &ANotification, const QString &PReason)
{
    const QString line = QStringLiteral("Notificação não exibida (%1): %2").arg(ANotification.Title, PReason);
    qWarning().noquote() << line;
    if (OnLog)
        OnLog(line);
}

} // namespace Desktop
