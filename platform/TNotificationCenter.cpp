#include "platform/TNotificationCenter.h"

#include <QDBusError>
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

// The failure as the operator can act on it.
QString ReasonOf(QDBusError::ErrorType type)
{
    switch (type) {
    case QDBusError::ServiceUnknown:
        return QStringLiteral("a área de trabalho não tem um serviço de notificações em execução");
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        return QStringLiteral("o serviço de notificações da área de trabalho não respondeu");
    case QDBusError::Disconnected:
    case QDBusError::NoServer:
        return QStringLiteral("o barramento D-Bus da sessão da área de trabalho foi encerrado");
    default:
        return QStringLiteral("o serviço de notificações da área de trabalho recusou a notificação");
    }
}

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
        Fail(ANotification, QStringLiteral("não há barramento D-Bus da sessão da área de trabalho"),
             FBus.lastError().message());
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
                if (w->isError()) {
                    const QDBusError error = w->error();
                    Fail(ANotification, ReasonOf(error.type()),
                         error.name() + QStringLiteral(": ") + error.message());
                }
                w->deleteLater();
            });
}

void TNotificationCenter::Fail(const TNotification &ANotification, const QString &PReason,
                               const QString &PDetail)
{
    QString text = ANotification.Title;
    if (!ANotification.AlertBody.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral(" – ")) + ANotification.AlertBody;
    const QString line = QStringLiteral("Notificação não exibida (%1): %2").arg(PReason, text);
    // The bus's own words are for whoever reads the program's output, not for the operator.
    qWarning().noquote() << line << (PDetail.isEmpty() ? QString() : QStringLiteral("[%1]").arg(PDetail));
    if (OnLog)
        OnLog(line);
}

} // namespace Desktop
