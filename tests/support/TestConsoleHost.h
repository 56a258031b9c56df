#pragma once
// A page host without a browser for engine tests: it records every routine the engine calls, in
// order, as "Routine(arg|arg)" (a page command under its table name, with its values), and lets a
// test script what it answers through the receivers the engine installed.

#include "engine/uZUduvuz.ConfigCEF.h"
#include "engine/uZUduvuz.h"
#include "platform/DialogService.h"
#include "tests/support/ScriptFixture.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

class TTestConsoleHost : public QObject, public TZUduvuzConsole
{
public:
    QStringList Calls;
    ZUduvuz *Owner = nullptr;
    TNotificationCenter Notify;
    TOnErroInternal ErrorInternal;
    bool MonitorLowBattry = false;
    bool Showing = false;
    bool QrShowing = false;
    const TChatList *FChatList = nullptr;
    // Called after a routine was recorded; tests use it to answer like a page would.
    std::function<void(const QString &Routine)> OnCall;
    // A send's ticket is handed at once, as a page that ran the command; with HoldSends it is
    // kept in HeldSends instead, for the test to settle or release.
    bool HoldSends = false;
    QList<TSendTicketPtr> HeldSends;

    QObject *ConsoleObject() override { return this; }

    void SetOwner(TConsoleOwner *Value) override { Owner = dynamic_cast<ZUduvuz *>(Value); }
    void SetNotificationCenter(TNotificationCenter P) override { Notify = std::move(P); }
    void SetErrorInternal(TOnErroInternal P) override { ErrorInternal = std::move(P); }
    void SetMonitorLowBattry(bool Value) override { MonitorLowBattry = Value; }
    void Connect() override { Rec("Connect"); }
    void DisConnect() override { Rec("DisConnect"); }
    void RequestCloseInject() override { Rec("RequestCloseInject"); }
    void StartSentinel() override { Rec("StartSentinel"); }
    void StopDragDrop() override { Rec("StopDragDrop"); }
    void BrowserDestroyMsg() override { Rec("BrowserDestroyMsg"); }
    void SetZoom(int v) override { Rec("SetZoom", {QString::number(v)}); }
    void StopQrCodeTimer() override { Rec("StopQrCodeTimer"); }
    bool IsShowing() const override { return Showing; }
    bool QrCodeFormShowing() const override { return QrShowing; }
    void ShowConsole() override { Rec("ShowConsole"); }
    void ShowQrCodeForm(TFormQrCodeType t) override { Rec("ShowQrCodeForm", {QString::number(int(t))}); }
    void StartQrCode(TFormQrCodeType t, bool v) override
    {
        Rec("StartQrCode", {QString::number(int(t)), v ? "true" : "false"});
    }
    void StopQrCode(TFormQrCodeType t) override { Rec("StopQrCode", {QString::number(int(t))}); }
    void ReloaderWeb() override { Rec("ReloaderWeb"); }
    void StopWebBrowser() override { Rec("StopWebBrowser"); }
    const TChatList *ChatList() const override { return FChatList; }

    void ReleaseConnection() override { Rec("ReleaseConnection"); }
    // A page command is recorded under its table name, with its values in the table's order.
    void RunCommand(TConsoleCommand PCommand, const QStringList &PValues, TSendTicketPtr PTicket) override
    {
        Rec(CommandDef(PCommand).Routine, PValues);
        if (PTicket && HoldSends)
            HeldSends << PTicket;
        else if (PTicket)
            PTicket->Handed();
    }

private:
    void Rec(const char *PName, const QStringList &PArgs = {})
    {
        const QString name = QString::fromLatin1(PName);
        Calls << name + QLatin1Char('(') + PArgs.join(QLatin1Char('|')) + QLatin1Char(')');
        if (OnCall)
            OnCall(name);
    }
};

// The runtime for engine tests without a browser: a scratch program folder with the page script
// fixture and no script download, no modal dialogs, and the recording host as the page host.
inline bool StartEngineWithTestHost(const QTemporaryDir &PAppDir)
{
    if (!PAppDir.isValid() || !GlobalCEFApp)
        return false;
    GlobalCEFApp->SetAppFolder(PAppDir.path());
    if (!GlobalCEFApp->StartMainProcess())
        return false;
    GlobalCEFApp->JSURL.clear();
    if (!TScriptFixture().WriteTo(GlobalCEFApp->PathJs))
        return false;
    GlobalCEFApp->PathJsUpdate = QDateTime::currentDateTime();
    Dialogs::SetNonInteractive(true);
    SetZUduvuzConsoleFactory([] { return new TTestConsoleHost; });
    return true;
}
