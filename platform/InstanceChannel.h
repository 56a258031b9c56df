#pragma once
// A local channel from a new start of the program to the instance already running for this user:
// the new one asks whether a run (a dispatch or a validation) is in progress and may ask the
// running one to bring its window to the front. The running instance listens on a socket beside
// its instance record (platform/InstanceRecord.h), readable by this user only.
//
// One request per connection, one line each way: "estado" is answered "ocupado" or "livre",
// "mostrar" with "ok" once the window was brought to the front.

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;

namespace InstanceChannel {

QString ServerPath(); // <runtime folder>/talvecast.channel

enum class TState { NoAnswer, Idle, Busy };
// Asks the running instance; NoAnswer when none listens or it did not answer within timeoutMs.
TState AskState(int timeoutMs = 2000);
// Asks the running instance to bring its window to the front; true when it did.
bool AskShow(int timeoutMs = 2000);

} // namespace InstanceChannel

// The running instance's side.
class TInstanceChannelServer : public QObject
{
    Q_OBJECT
public:
    // busy: whether a run is in progress now; show: brings the window to the front.
    TInstanceChannelServer(std::function<bool()> busy, std::function<void()> show, QObject *parent = nullptr);
    ~TInstanceChannelServer() override;

    // Listens at `path` (InstanceChannel::ServerPath() when empty), replacing a socket left behind
    // by an instance that ended without closing it. False with ErrorString() when it cannot.
    bool Listen(const QString &path = QString());
    QString ErrorString() const;

private:
    QLocalServer *FServer = nullptr;
    std::function<bool()> FBusy;
    std::function<void()> FShow;
    void Answer();
};
