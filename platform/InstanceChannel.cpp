/*
 * Carries one-line requests between two starts of the program over a local socket. The asking side
 * connects, sends a line and blocks for the reply; the answering side runs from the event loop,
 * calls the callbacks it was given and closes the connection after replying. Both take the default
 * path from the same function, and the request and answer words are plain literals that must stay
 * equal on both sides.
 */
#include "platform/InstanceChannel.h"

#include "platform/InstanceRecord.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

namespace InstanceChannel {

namespace {

// One request, one answer line; empty when there was none in time.
QByteArray Ask(const QByteArray &request, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(ServerPath());
    // timeoutMs applies to each wait on its own, not to the exchange as a whole.
    if (!socket.waitForConnected(timeoutMs))
        return QByteArray();
    socket.write(request + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return QByteArray();
    // An answer may arrive in pieces, so nothing is read until its newline is there.
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(timeoutMs))
            return QByteArray();
    return socket.readLine().trimmed();
}

} // namespace

QString ServerPath()
{
    return QFileInfo(InstanceRecord::RecordFile()).absolutePath() + QStringLiteral("/talvecast.channel");
}

TState AskState(int timeoutMs)
{
    const QByteArray answer = Ask("estado", timeoutMs);
    if (answer == "ocupado")
        return TState::Busy;
    if (answer == "livre")
        return TState::Idle;
    // Also reached when the reply is a word not known here, such as the "?" given to an unknown
    // request.
    return TState::NoAnswer;
}

bool AskShow(int timeoutMs)
{
    return Ask("mostrar", timeoutMs) == "ok";
}

} // namespace InstanceChannel

TInstanceChannelServer::TInstanceChannelServer(std::function<bool()> busy, std::function<void()> show,
                                               QObject *parent)
    : QObject(parent), FServer(new QLocalServer(this)), FBusy(std::move(busy)), FShow(std::move(show))
{
    // Has to come before listen(), which creates the socket with these access rights.
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(FServer, &QLocalServer::newConnection, this, [this] { Answer(); });
}

TInstanceChannelServer::~TInstanceChannelServer()
{
    FServer->close();
}

bool TInstanceChannelServer::Listen(const QString &path)
{
    const QString where = path.isEmpty() ? InstanceChannel::ServerPath() : path;
    // Called only by the instance that holds the record: a socket there is a stale one.
    QLocalServer::removeServer(where);
    return FServer->listen(where);
}

QString TInstanceChannelServer::ErrorString() const
{
    return FServer->errorString();
}

void TInstanceChannelServer::Answer()
{
    while (QLocalSocket *socket = FServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // If a callback runs the event loop, the client may disconnect and the socket be deleted
        // meanwhile. The pointer then turns null, hence the second test before the write.
        QPointer<QLocalSocket> guard(socket);
        connect(socket, &QLocalSocket::readyRead, this, [this, guard] {
            // A partial line stays buffered until a later readyRead completes it.
            if (!guard || !guard->canReadLine())
                return;
            const QByteArray request = guard->readLine().trimmed();
            QByteArray answer = "?";
            if (request == "estado") {
                answer = FBusy && FBusy() ? "ocupado" : "livre";
            } else if (request == "mostrar") {
                if (FShow)
                    FShow();
                answer = "ok";
            }
            if (!guard)
                return;
            guard->write(answer + '\n');
            guard->flush();
            // The socket closes once the answer still waiting has been written; its disconnected
            // signal then deletes it.
            guard->disconnectFromServer();
        });
    }
}
