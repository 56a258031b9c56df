#pragma once
// The page host as the engine sees it. Page commands go through one entry point keyed by the
// command table: the engine hands over the command and its values in the table's order, and the
// host builds the script from the table. The rest is the host's set-up and lifecycle. The page
// host window implements it; engine tests use a host without a browser.

#include "engine/uZUduvuz.JS.h"
#include "protocol/uZUduvuz.ConsoleCommands.h"
#include "protocol/uZUduvuz.Constant.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QObject;
class TChatList;

// One send on its way through the page host. The engine makes it when the send's turn comes and
// hands it over with the send's page command; the host settles it: Handed once the command ran in
// the page (for a file in pieces: the last piece taken in and the send call run), Dropped with the
// reason when the host lets the command go without running it. A ticket is settled once; later
// calls change nothing. A ticket released unsettled (its command dropped from a queue, the host
// gone) counts as dropped by the page host, so no command is lost without a report.
class TSendTicket
{
public:
    // Whether it was handed; the reason of a drop; an error the engine raises for the send (a file
    // transfer that failed reports "SendFile: ..." this way), empty for none.
    using TSettle = std::function<void(bool PHanded, const QString &PReason, const QString &PError)>;

    explicit TSendTicket(TSettle PSettle) : FSettle(std::move(PSettle)) {}
    ~TSendTicket()
    {
        try {
            Settle(false, MessageText(Text_Send_DroppedByPageHost), QString());
        } catch (...) {
            // The report of a released ticket must not leave a destructor.
        }
    }
    TSendTicket(const TSendTicket &) = delete;
    TSendTicket &operator=(const TSendTicket &) = delete;

    bool Settled() const { return FSettled; }
    void Handed() { Settle(true, QString(), QString()); }
    void Dropped(const QString &PReason, const QString &PError = QString())
    {
        Settle(false, PReason, PError);
    }

private:
    void Settle(bool PHanded, const QString &PReason, const QString &PError)
    {
        if (FSettled)
            return;
        FSettled = true;
        if (FSettle)
            FSettle(PHanded, PReason, PError);
    }

    TSettle FSettle;
    bool FSettled = false;
};
using TSendTicketPtr = std::shared_ptr<TSendTicket>;

class TZUduvuzConsole
{
public:
    virtual ~TZUduvuzConsole() = default;

    // The window (or object) behind the host; the engine watches it to know when the host is gone.
    virtual QObject *ConsoleObject() = 0;

    // ---- set-up and lifecycle ----
    virtual void SetOwner(TConsoleOwner *Value) = 0;
    virtual void SetNotificationCenter(TNotificationCenter PReceiver) = 0;
    virtual void SetErrorInternal(TOnErroInternal PReceiver) = 0;
    virtual void SetMonitorLowBattry(bool Value) = 0;
    virtual void Connect() = 0;
    virtual void DisConnect() = 0;
    // Asks for the orderly close; it starts from the host's own event handling, never inside
    // the caller.
    virtual void RequestCloseInject() = 0;
    // The close fallback: start the sentinel, stop drag and drop, and have the browser's window
    // destroyed (from the host's own event handling, like the close).
    virtual void StartSentinel() = 0;
    virtual void StopDragDrop() = 0;
    virtual void BrowserDestroyMsg() = 0;
    virtual void SetZoom(int Pvalue) = 0;
    virtual void StopQrCodeTimer() = 0;
    virtual bool IsShowing() const = 0;
    virtual bool QrCodeFormShowing() const = 0;
    virtual void ShowConsole() = 0;
    virtual void ShowQrCodeForm(TFormQrCodeType PType) = 0;
    virtual void StartQrCode(TFormQrCodeType PQrCodeType, bool PViewForm) = 0;
    virtual void StopQrCode(TFormQrCodeType PQrCodeType) = 0;
    virtual void ReloaderWeb() = 0;
    virtual void StopWebBrowser() = 0;
    // The session is set up: the contact list may be asked for again, and Th_Initialized is
    // reported.
    virtual void ReleaseConnection() = 0;
    virtual const TChatList *ChatList() const = 0;

    // ---- page commands ----
    // Runs a command of the table with its values (one per placeholder, in the table's order).
    // A send's command comes with its ticket, which the host settles (see TSendTicket); a command
    // the host refuses at once raises, and the ticket is then left to the caller.
    virtual void RunCommand(TConsoleCommand PCommand, const QStringList &PValues = {},
                            TSendTicketPtr PTicket = nullptr) = 0;
    // SendBase64 with its data held as UTF-8 bytes (a file's Base64 with its media prefix) and
    // the other values in the table's order (number, file name, text). A host may hand a large
    // one to the page in pieces; a failed transfer is reported as PErrorPrefix followed by its
    // message: through the ticket when there is one, else to the error receiver. Without a way of
    // its own a host runs the command with the text.
    virtual void SendBase64Data(const QByteArray &PData, const QStringList &PValues,
                                const QString &PErrorPrefix, TSendTicketPtr PTicket = nullptr)
    {
        Q_UNUSED(PErrorPrefix);
        RunCommand(Cmd_SendBase64, PValues + QStringList{QString::fromUtf8(PData)}, std::move(PTicket));
    }
};
