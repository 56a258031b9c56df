#include "host/uZUduvuz.FileTransfer.h"

#include "platform/Exceptions.h"

#include <QPointer>
#include <QTimer>

#include <utility>

namespace {

// Transfer numbers are unique in the process, so a page never mixes pieces of two transfers.
quint64 NextTransferId()
{
    static quint64 serial = 0;
    return ++serial;
}

template <class F> void Quietly(F &&f)
{
    try {
        f();
    } catch (...) {
    }
}

} // namespace

struct TFileTransfer::TTransfer
{
    quint64 Id = 0;
    QByteArray Data;
    qsizetype Pos = 0; // next character of Data to send
    qsizetype End = 0;
    qsizetype Sent = 0; // Base64 characters sent so far
    QString Command;    // the SendBase64 command that takes the text out of the page's holder
    QString Number;
    QString ErrorPrefix;
    TSendTicketPtr Ticket;
};

TFileTransfer::TFileTransfer(TScriptRunner &PPage, QObject *PParent) : QObject(PParent), FPage(PPage)
{
    FTimer = new QTimer(this);
    FTimer->setSingleShot(true);
    // An exception out of here goes to the application's handler of event handlers.
    connect(FTimer, &QTimer::timeout, this, [this] { Abort(); });
}

TFileTransfer::~TFileTransfer()
{
    FTimer->stop();
    FBehind.clear();
    FTransfer.reset();
}

bool TFileTransfer::GoesInPieces(const QByteArray &PData, TBase64Body &PBody)
{
    return PData.size() >= Base64PiecesThreshold && SplitBase64Data(PData, PBody) && PBody.Length > 0 &&
           PlaceholderInDoubleQuotes(QString::fromUtf8(CommandDef(Cmd_SendBase64).Template),
                                     QStringLiteral("<#MSG_BASE64#>"));
}

void TFileTransfer::Send(const QByteArray &PData, const TBase64Body &PBody, const QStringList &PValues,
                         const QString &PErrorPrefix, TSendTicketPtr PTicket)
{
    auto transfer = std::make_shared<TTransfer>();
    transfer->Id = NextTransferId();
    transfer->Command = BuildSendBase64FromHolder(PBody.Head, transfer->Id, PBody.Length, PValues.value(0),
                                                  PValues.value(1), PValues.value(2));
    transfer->Data = PData;
    transfer->Pos = PBody.Start;
    transfer->End = PBody.End;
    transfer->Number = TrimBlanks(PValues.value(0));
    transfer->ErrorPrefix = PErrorPrefix;
    transfer->Ticket = std::move(PTicket);
    if (Running()) {
        FBehind.append({nullptr, std::move(transfer)});
        return;
    }
    Start(std::move(transfer));
}

void TFileTransfer::Behind(std::function<void()> PAction)
{
    FBehind.append({std::move(PAction), nullptr});
}

void TFileTransfer::Abandon()
{
    QList<TBehindItem> dropped = std::exchange(FBehind, {});
    QPointer<TFileTransfer> self(this);
    Quietly([this] { Abort(); });
    // In queue order: a transfer is reported, an action released (with any ticket it holds).
    for (TBehindItem &item : dropped) {
        if (self && item.Transfer)
            Quietly([&] { Report(*item.Transfer); });
        Quietly([&] { item.Action = nullptr; });
    }
}

void TFileTransfer::Start(std::shared_ptr<TTransfer> PTransfer)
{
    FTransfer = std::move(PTransfer);
    SendNextPiece();
}

void TFileTransfer::SendNextPiece()
{
    const std::shared_ptr<TTransfer> transfer = FTransfer;
    if (!transfer)
        return;
    if (!FPage.PageOpen()) {
        Abort();
        return;
    }
    const bool first = transfer->Sent == 0;
    const QByteArray piece = NextBase64Piece(transfer->Data, transfer->Pos, transfer->End, Base64PieceChars);
    if (piece.isEmpty()) {
        Finish();
        return;
    }
    QString script;
    try {
        script = Base64PieceScript(transfer->Id, piece, first);
    } catch (const Exception &) {
        Abort();
        return;
    }
    transfer->Sent += piece.size();
    const qint64 expected = transfer->Sent;
    // One piece at a time: the next leaves only when the page has taken this one in, so the pieces
    // never pile up in the browser's queues.
    QPointer<TFileTransfer> self(this);
    std::weak_ptr<TTransfer> weak(transfer);
    FTimer->start(PieceTimeOutMs);
    FPage.EvaluateScript(script, [self, weak, expected](const QVariant &value) {
        const std::shared_ptr<TTransfer> t = weak.lock();
        if (self && t)
            self->PieceTaken(t, expected, value);
    });
}

void TFileTransfer::PieceTaken(const std::shared_ptr<TTransfer> &PTransfer, qint64 PExpected,
                               const QVariant &PValue)
{
    if (FTransfer != PTransfer)
        return; // ended meanwhile
    FTimer->stop();
    bool ok = false;
    const qint64 length = PValue.toLongLong(&ok);
    // Anything but the expected length means the page lost pieces (it was replaced or failed).
    if (!ok || length != PExpected) {
        Abort();
        return;
    }
    if (FTransfer->Pos >= FTransfer->End)
        Finish();
    else
        SendNextPiece();
}

void TFileTransfer::Finish()
{
    // The send call needs the page that holds the pieces.
    if (FTransfer && !FPage.PageOpen()) {
        Abort();
        return;
    }
    const std::shared_ptr<TTransfer> transfer = std::move(FTransfer);
    FTransfer.reset();
    FTimer->stop();
    if (!transfer)
        return;
    QPointer<TFileTransfer> self(this);
    if (OnBeforeCommand)
        OnBeforeCommand();
    if (!self)
        return;
    FPage.RunScript(transfer->Command);
    // The command takes its entry out of the holder; this catches a command that failed first.
    FPage.RunScript(Base64DropScript(transfer->Id));
    if (transfer->Ticket)
        Quietly([&] { transfer->Ticket->Handed(); });
    if (self)
        RunBehind();
}

void TFileTransfer::Abort()
{
    const std::shared_ptr<TTransfer> transfer = std::move(FTransfer);
    FTransfer.reset();
    FTimer->stop();
    if (!transfer)
        return;
    if (FPage.PageOpen())
        FPage.RunScript(Base64DropScript(transfer->Id));
    QPointer<TFileTransfer> self(this);
    if (OnBeforeCommand)
        OnBeforeCommand();
    if (self)
        Report(*transfer);
    if (self)
        RunBehind();
}

void TFileTransfer::Report(const TTransfer &PTransfer)
{
    if (PTransfer.Ticket)
        PTransfer.Ticket->Dropped(MessageText(Text_Send_DroppedTransfer),
                                  PTransfer.ErrorPrefix + MessageText(Text_UnknownError));
    else if (OnFailed)
        OnFailed(PTransfer.ErrorPrefix, PTransfer.Number);
}

void TFileTransfer::RunBehind()
{
    QPointer<TFileTransfer> self(this);
    while (self && !FTransfer && !FBehind.isEmpty()) {
        TBehindItem item = FBehind.takeFirst();
        if (item.Transfer)
            Start(std::move(item.Transfer));
        else if (item.Action)
            item.Action();
    }
}
