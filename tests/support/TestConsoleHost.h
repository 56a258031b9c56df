#pragma once
// A page host without a browser for engine tests: it records every routine the engine calls, in
// order, as "Routine(arg|arg)", and lets a test script what it answers through the receivers the
// engine installed.

#include "engine/uZUduvuz.h"

#include <QObject>
#include <QStringList>

class TTestConsoleHost : public QObject, public TZUduvuzConsole
{
public:
    QStringList Calls;
    ZUduvuz *Owner = nullptr;
    std::function<void(TTypeHeader, const QString &, const TJsonRecord *)> Notify;
    TOnErroInternal ErrorInternal;
    bool MonitorLowBattry = false;
    bool Showing = false;
    bool QrShowing = false;
    const TChatList *FChatList = nullptr;
    // Called after a routine was recorded; tests use it to answer like a page would.
    std::function<void(const QString &Routine)> OnCall;

    QObject *ConsoleObject() override { return this; }

    void SetOwner(ZUduvuz *Value) override { Owner = Value; }
    void
    SetNotificationCenter(std::function<void(TTypeHeader, const QString &, const TJsonRecord *)> P) override
    {
        Notify = std::move(P);
    }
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

    void Send(const QString &a, const QString &b) override { Rec("Send", {a, b}); }
    void SendBase64(const QString &a, const QString &b, const QString &c, const QString &d) override
    {
        Rec("SendBase64", {a, b, c, d});
    }
    void SendLinkPreview(const QString &a, const QString &b, const QString &c) override
    {
        Rec("SendLinkPreview", {a, b, c});
    }
    void SendLocation(const QString &a, const QString &b, const QString &c, const QString &d,
                      const QString &e) override
    {
        Rec("SendLocation", {a, b, c, d, e});
    }
    void SendContact(const QString &a, const QString &b, const QString &c) override
    {
        Rec("SendContact", {a, b, c});
    }
    void SendButtons(const QString &a, const QString &b, const QString &c, const QString &d,
                     const QString &e) override
    {
        Rec("SendButtons", {a, b, c, d, e});
    }
    void SendButtonList(const QString &a, const QString &b, const QString &c, const QString &d,
                        const QString &e, const QString &f) override
    {
        Rec("SendButtonList", {a, b, c, d, e, f});
    }
    void SendPool(const QString &a, const QString &b, const QString &c) override
    {
        Rec("SendPool", {a, b, c});
    }
    void ReadMessages(const QString &a) override { Rec("ReadMessages", {a}); }
    void ReadMessagesAndDelete(const QString &a) override { Rec("ReadMessagesAndDelete", {a}); }
    void CleanChat(const QString &a) override { Rec("CleanChat", {a}); }
    void CheckIsValidNumber(const QString &a) override { Rec("CheckIsValidNumber", {a}); }
    void NewCheckIsValidNumber(const QString &a) override { Rec("NewCheckIsValidNumber", {a}); }
    void CheckDelivered() override { Rec("CheckDelivered"); }
    void CheckIsConnected() override { Rec("CheckIsConnected"); }
    void GetBatteryLevel() override { Rec("GetBatteryLevel"); }
    void GetUnreadMessages() override { Rec("GetUnreadMessages"); }
    void GetAllContacts(bool a) override { Rec("GetAllContacts", {a ? "true" : "false"}); }
    void GetAllGroups(bool a) override { Rec("GetAllGroups", {a ? "true" : "false"}); }
    void GetAllChats() override { Rec("GetAllChats"); }
    void GetMyNumber() override { Rec("GetMyNumber"); }
    void GetProfilePicThumbURL(const QString &a) override { Rec("GetProfilePicThumbURL", {a}); }
    void fGetMe() override { Rec("fGetMe"); }
    void getStatus(const QString &a) override { Rec("getStatus", {a}); }
    void setNewName(const QString &a) override { Rec("setNewName", {a}); }
    void setNewStatus(const QString &a) override { Rec("setNewStatus", {a}); }
    void CreateGroup(const QString &a, const QString &b) override { Rec("CreateGroup", {a, b}); }
    void GroupAddParticipant(const QString &a, const QString &b) override
    {
        Rec("GroupAddParticipant", {a, b});
    }
    void GroupRemoveParticipant(const QString &a, const QString &b) override
    {
        Rec("GroupRemoveParticipant", {a, b});
    }
    void GroupPromoteParticipant(const QString &a, const QString &b) override
    {
        Rec("GroupPromoteParticipant", {a, b});
    }
    void GroupDemoteParticipant(const QString &a, const QString &b) override
    {
        Rec("GroupDemoteParticipant", {a, b});
    }
    void GroupDelete(const QString &a) override { Rec("GroupDelete", {a}); }
    void GroupLeave(const QString &a) override { Rec("GroupLeave", {a}); }
    void GroupJoinViaLink(const QString &a) override { Rec("GroupJoinViaLink", {a}); }
    void getGroupInviteLink(const QString &a) override { Rec("getGroupInviteLink", {a}); }
    void revokeGroupInviteLink(const QString &a) override { Rec("revokeGroupInviteLink", {a}); }
    void listGroupContacts(const QString &a) override { Rec("listGroupContacts", {a}); }
    void listGroupAdmins(const QString &a) override { Rec("listGroupAdmins", {a}); }
    void Logout() override { Rec("Logout"); }
    void consoleClear() override { Rec("consoleClear"); }

private:
    void Rec(const char *PName, const QStringList &PArgs = {})
    {
        const QString name = QString::fromLatin1(PName);
        Calls << name + QLatin1Char('(') + PArgs.join(QLatin1Char('|')) + QLatin1Char(')');
        if (OnCall)
            OnCall(name);
    }
};
