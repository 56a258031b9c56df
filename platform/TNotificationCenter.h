#pragma once
// Desktop notifications through the freedesktop notification service on the session bus
// (org.freedesktop.Notifications). Posting never waits: the call goes out asynchronously and the
// program carries on whatever the answer. When nothing can show it (no session bus, no service,
// an error reply) OnLog gets one line in the operator's words with the notification's own text,
// "Notificação não exibida (reason): title – body", and a warning with the bus's error is logged;
// no dialog is shown.
//
// In the Desktop namespace: the engine already uses the global name TNotificationCenter for its
// notification receiver.

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>

namespace Desktop {

struct TNotification
{
    QString Name;      // the application name shown with it
    QString Title;     // summary
    QString AlertBody; // body text
    bool Sound = false;
};

class TNotificationCenter : public QObject
{
    Q_OBJECT
public:
    // Posts on the session bus of the process.
    explicit TNotificationCenter(QObject *parent = nullptr);
    // Posts on the given connection.
    explicit TNotificationCenter(const QDBusConnection &bus, QObject *parent = nullptr);
    ~TNotificationCenter() override;

    // Hands the notification to the service and returns at once. Failures reach OnLog later (or,
    // without a bus, before this returns).
    void PresentNotification(const TNotification &ANotification);

    // One line for each notification that could not be shown.
    std::function<void(const QString &)> OnLog;

    // Notifications handed over and not yet answered.
    int Pending() const { return FPending; }

private:
    QDBusConnection FBus;
    int FPending = 0;
    void Fail(const TNotification &ANotification, const QString &PReason, const QString &PDetail);
};

} // namespace Desktop
