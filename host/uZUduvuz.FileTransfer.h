#pragma once
// A large data text on its way to the page in pieces. Each piece goes in a fixed script of its
// own to a holder in the page, the next only once the page has taken the last one in; then the
// SendBase64 command runs with its data taken out of the holder. What is given meanwhile waits
// behind the transfer, so nothing overtakes it. The page is reached through a small script
// runner, so the transfer is tested without a browser.

#include "engine/uZUduvuz.ConsoleHost.h"
#include "protocol/uZUduvuz.ConsoleCommands.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class QTimer;

// The page as the transfer sees it.
class TScriptRunner
{
public:
    virtual ~TScriptRunner() = default;
    // A browser is there and not closing: a piece can go.
    virtual bool PageOpen() const = 0;
    // Runs a script in the page; nothing when there is no browser.
    virtual void RunScript(const QString &PScript) = 0;
    // Evaluates a script and hands its value to PResult later, from the event loop, never inside
    // this call; PResult may never run when the page goes first.
    virtual void EvaluateScript(const QString &PScript, std::function<void(const QVariant &)> PResult) = 0;
};

class TFileTransfer : public QObject
{
public:
    explicit TFileTransfer(TScriptRunner &PPage, QObject *PParent = nullptr);
    // A transfer under way ends here without a word: late answers of the page find nothing. The
    // tickets it holds are released, so their sends count as dropped by the page host.
    ~TFileTransfer() override;

    // The longest wait for one piece to be taken in by the page.
    int PieceTimeOutMs = 60000;
    // Runs right before a transfer's command (and when a transfer ends without it): the scripts
    // queued before the transfer began go first.
    std::function<void()> OnBeforeCommand;
    // A transfer without a ticket failed: its error prefix and the number it was for. A transfer
    // with a ticket reports through the ticket instead: dropped, with the error prefix followed by
    // Text_UnknownError as the error to raise.
    std::function<void(const QString &PErrorPrefix, const QString &PNumber)> OnFailed;

    // Whether a data text goes in pieces: large enough, Base64 after an optional media prefix, and
    // the command's data placeholder inside a string literal. PBody tells where the Base64 lies.
    static bool GoesInPieces(const QByteArray &PData, TBase64Body &PBody);

    // A transfer runs, or something waits behind one.
    bool Running() const { return FTransfer || !FBehind.isEmpty(); }
    // Sends a data text that GoesInPieces split into PBody, with SendBase64's other values
    // (number, file name, text); behind the running transfer when there is one. The ticket, when
    // given, is handed once the send call has run after the last piece.
    void Send(const QByteArray &PData, const TBase64Body &PBody, const QStringList &PValues,
              const QString &PErrorPrefix, TSendTicketPtr PTicket = nullptr);
    // Runs PAction once the running transfer, and everything that waited before it, is done.
    // Only while Running(). An action dropped unrun is released, and with it any ticket it holds.
    void Behind(std::function<void()> PAction);
    // The page goes: the running transfer ends without its command, what waits behind it is
    // dropped, and every transfer that did not reach the page is reported (the actions behind
    // it, and their tickets, are released). Failures of the receivers are ignored: the page goes
    // anyway.
    void Abandon();

private:
    struct TTransfer;
    struct TBehindItem
    {
        std::function<void()> Action;
        std::shared_ptr<TTransfer> Transfer;
    };

    void Start(std::shared_ptr<TTransfer> PTransfer);
    void SendNextPiece();
    void PieceTaken(const std::shared_ptr<TTransfer> &PTransfer, qint64 PExpected, const QVariant &PValue);
    void Finish();
    // Ends the running transfer without its command and reports it; the page's holder is emptied.
    void Abort();
    void Report(const TTransfer &PTransfer);
    void RunBehind();

    TScriptRunner &FPage;
    std::shared_ptr<TTransfer> FTransfer;
    QList<TBehindItem> FBehind;
    QTimer *FTimer = nullptr;
};
