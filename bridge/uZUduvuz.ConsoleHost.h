#pragma once
// The page host as the engine sees it. Page commands go through one entry point keyed by the
// command table: the engine hands over the command and its values in the table's order, and the
// host builds the script from the table. The rest is the host's set-up and lifecycle. The page
// host window implements it; engine tests use a host without a browser.

#include "bridge/uZUduvuz.ConsoleCommands.h"
#include "bridge/uZUduvuz.JS.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QObject;
class TChatList;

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
    virtual void RunCommand(TConsoleCommand PCommand, const QStringList &PValues = {}) = 0;
    // SendBase64 with its data held as UTF-8 bytes (a file's Base64 with its media prefix) and
    // the other values in the table's order (number, file name, text). A host may hand a large
    // one to the page in pieces and reports a failed transfer as PErrorPrefix followed by its
    // message. Without a way of its own a host runs the command with the text.
    virtual void SendBase64Data(const QByteArray &PData, const QStringList &PValues,
                                const QString &PErrorPrefix)
    {
        Q_UNUSED(PErrorPrefix);
        RunCommand(Cmd_SendBase64, PValues + QStringList{QString::fromUtf8(PData)});
    }
};
