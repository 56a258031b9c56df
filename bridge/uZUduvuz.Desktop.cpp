/*
 * Joins the engine to the browser window. The install function registers a factory; when the
 * engine calls it, a page host window is built together with a link object, and the engine's calls
 * then pass through that link into the window's own methods. The link keeps nothing but a guarded
 * pointer to the window, so once the window is gone commands do nothing and queries answer false
 * or null. Apart from that, a profile function points the browser's storage at the configured
 * folders before the web login is kept there.
 */
#include "bridge/uZUduvuz.Desktop.h"

#include "bridge/uZUduvuz.ConfigCEF.h"
#include "bridge/uZUduvuz.Console.h"
#include "bridge/uZUduvuz.FrmShutDownWait.h"
#include "engine/uZUduvuz.h"
#include "platform/TCEFSentinel.h"
#include "platform/TChromium.h"

#include <QCoreApplication>
#include <QDir>
#include <QWebEngineProfile>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

namespace {

// The page host window as the engine sees it. It lives as a child of the window, so it goes with
// it; every call checks that the window still exists.
class TFrmConsoleLink : public QObject, public TZUduvuzConsole
{
public:
    // PHost is both parent and target and must not be null: without a parent nothing would free
    // the link along with the window.
    explicit TFrmConsoleLink(TFrmConsole *PHost) : QObject(PHost), F(PHost) {}

    // Null once the window is gone, so test the result on each use instead of keeping it.
    QObject *ConsoleObject() override { return F.data(); }
    void SetOwner(ZUduvuz *Value) override { Call(&TFrmConsole::SetOwner, Value); }
    void SetNotificationCenter(
        std::function<void(TTypeHeader, const QString &, const TJsonRecord *)> PReceiver) override
    {
        // Tested here because the receiver is written straight into a field of the window instead
        // of going through Call.
        if (!F)
            return;
        // The window's receiver type takes a non-const record, the engine's a const one, so the
        // lambda bridges the two. An empty receiver has to stay empty: wrapped in the lambda it
        // would look set, and the first notification would throw std::bad_function_call.
        if (PReceiver)
            F->FOnNotificationCenter = [PReceiver](TTypeHeader t, const QString &v, TJsonRecord *r) {
                PReceiver(t, v, r);
            };
        else
            F->FOnNotificationCenter = nullptr;
    }
    void SetErrorInternal(TOnErroInternal PReceiver) override
    {
        if (F)
            F->FOnErrorInternal = std::move(PReceiver);
    }
    void SetMonitorLowBattry(bool Value) override
    {
        if (F)
            F->FMonitorLowBattry = Value;
    }
    void Connect() override { Call(&TFrmConsole::Connect); }
    void DisConnect() override { Call(&TFrmConsole::DisConnect); }
    void RequestCloseInject() override
    {
        // The event queue takes ownership of the event, so it is not deleted here. The call
        // returns before the close has begun, and if the window is destroyed first Qt drops the
        // pending event.
        if (F)
            QCoreApplication::postEvent(F, new QEvent(TFrmConsole::WM_RequestCloseInject));
    }
    void StartSentinel() override
    {
        // Both parts start out null in the window, and the sentinel needs the browser to watch, so
        // with either one absent this does nothing.
        if (F && F->CEFSentinel1 && F->Chromium1)
            F->CEFSentinel1->Start(F->Chromium1);
    }
    void StopDragDrop() override
    {
        if (F)
            F->setAcceptDrops(false);
    }
    void BrowserDestroyMsg() override
    {
        // Posted for the same reason as the close request: the browser's window must not be torn
        // down underneath the caller's own stack.
        if (F)
            QCoreApplication::postEvent(F, new QEvent(TFrmConsole::WM_BrowserDestroy));
    }
    void SetZoom(int Pvalue) override
    {
        if (F)
            F->SetZoom(Pvalue);
    }
    void StopQrCodeTimer() override { Call(&TFrmConsole::StopQrCodeTimer); }
    // Qt also counts a minimised or covered window as visible, so true does not mean that the
    // operator can see it.
    bool IsShowing() const override { return F && F->isVisible(); }
    bool QrCodeFormShowing() const override { return F && F->QrCodeFormShowing(); }
    void ShowConsole() override
    {
        if (F)
            F->show();
    }
    void ShowQrCodeForm(TFormQrCodeType PType) override { Call(&TFrmConsole::ShowQrCodeForm, PType); }
    void StartQrCode(TFormQrCodeType PQrCodeType, bool PViewForm) override
    {
        Call(&TFrmConsole::StartQrCode, PQrCodeType, PViewForm);
    }
    void StopQrCode(TFormQrCodeType PQrCodeType) override { Call(&TFrmConsole::StopQrCode, PQrCodeType); }
    void ReloaderWeb() override { Call(&TFrmConsole::ReloaderWeb); }
    void StopWebBrowser() override { Call(&TFrmConsole::StopWebBrowser); }
    // Borrowed from the window, which owns the list through a unique_ptr. Don't delete it or hold
    // on to it: it dies when the window replaces the list or goes away.
    const TChatList *ChatList() const override { return F ? F->FChatList.get() : nullptr; }

    // From here on arguments are passed by position. Nearly all are QString, so a swapped pair
    // still compiles; check the order against the declarations in TFrmConsole. Here a is the
    // number and b the text.
    void Send(const QString &a, const QString &b) override { Call(&TFrmConsole::Send, a, b); }
    // The data comes first and the number second, unlike the other send calls, which start with
    // the destination.
    void SendBase64(const QString &a, const QString &b, const QString &c, const QString &d) override
    {
        Call(&TFrmConsole::SendBase64, a, b, c, d);
    }
    // The order is data, number, file name, text, then the error prefix. The prefix has a default
    // in TFrmConsole, but a call through a member pointer can't use it, so it is passed
    // explicitly.
    void SendBase64Data(const QByteArray &a, const QString &b, const QString &c, const QString &d,
                        const QString &e) override
    {
        Call(&TFrmConsole::SendBase64Data, a, b, c, d, e);
    }
    void SendLinkPreview(const QString &a, const QString &b, const QString &c) override
    {
        Call(&TFrmConsole::SendLinkPreview, a, b, c);
    }
    void SendLocation(const QString &a, const QString &b, const QString &c, const QString &d,
                      const QString &e) override
    {
        Call(&TFrmConsole::SendLocation, a, b, c, d, e);
    }
    // a is the number that receives the message, b the number of the contact being sent, and c the
    // contact's name.
    void SendContact(const QString &a, const QString &b, const QString &c) override
    {
        Call(&TFrmConsole::SendContact, a, b, c);
    }
    void SendButtons(const QString &a, const QString &b, const QString &c, const QString &d,
                     const QString &e) override
    {
        Call(&TFrmConsole::SendButtons, a, b, c, d, e);
    }
    void SendButtonList(const QString &a, const QString &b, const QString &c, const QString &d,
                        const QString &e, const QString &f) override
    {
        Call(&TFrmConsole::SendButtonList, a, b, c, d, e, f);
    }
    void SendPool(const QString &a, const QString &b, const QString &c) override
    {
        Call(&TFrmConsole::SendPool, a, b, c);
    }
    void ReadMessages(const QString &a) override { Call(&TFrmConsole::ReadMessages, a); }
    void ReadMessagesAndDelete(const QString &a) override { Call(&TFrmConsole::ReadMessagesAndDelete, a); }
    void CleanChat(const QString &a) override { Call(&TFrmConsole::CleanChat, a); }
    void CheckIsValidNumber(const QString &a) override { Call(&TFrmConsole::CheckIsValidNumber, a); }
    void NewCheckIsValidNumber(const QString &a) override { Call(&TFrmConsole::NewCheckIsValidNumber, a); }
    void CheckDelivered() override { Call(&TFrmConsole::CheckDelivered); }
    void CheckIsConnected() override { Call(&TFrmConsole::CheckIsConnected); }
    void GetBatteryLevel() override { Call(&TFrmConsole::GetBatteryLevel); }
    void GetUnreadMessages() override { Call(&TFrmConsole::GetUnreadMessages); }
    void GetAllContacts(bool a) override { Call(&TFrmConsole::GetAllContacts, a); }
    void GetAllGroups(bool a) override { Call(&TFrmConsole::GetAllGroups, a); }
    void GetAllChats() override { Call(&TFrmConsole::GetAllChats); }
    void GetMyNumber() override { Call(&TFrmConsole::GetMyNumber); }
    void GetProfilePicThumbURL(const QString &a) override { Call(&TFrmConsole::GetProfilePicThumbURL, a); }
    void fGetMe() override { Call(&TFrmConsole::fGetMe); }
    void getStatus(const QString &a) override { Call(&TFrmConsole::getStatus, a); }
    void setNewName(const QString &a) override { Call(&TFrmConsole::setNewName, a); }
    void setNewStatus(const QString &a) override { Call(&TFrmConsole::setNewStatus, a); }
    void CreateGroup(const QString &a, const QString &b) override { Call(&TFrmConsole::CreateGroup, a, b); }
    // The four participant calls take the group's id first and the number second, whereas
    // CreateGroup takes a group name first.
    void GroupAddParticipant(const QString &a, const QString &b) override
    {
        Call(&TFrmConsole::GroupAddParticipant, a, b);
    }
    void GroupRemoveParticipant(const QString &a, const QString &b) override
    {
        Call(&TFrmConsole::GroupRemoveParticipant, a, b);
    }
    void GroupPromoteParticipant(const QString &a, const QString &b) override
    {
        Call(&TFrmConsole::GroupPromoteParticipant, a, b);
    }
    void GroupDemoteParticipant(const QString &a, const QString &b) override
    {
        Call(&TFrmConsole::GroupDemoteParticipant, a, b);
    }
    void GroupDelete(const QString &a) override { Call(&TFrmConsole::GroupDelete, a); }
    void GroupLeave(const QString &a) override { Call(&TFrmConsole::GroupLeave, a); }
    void GroupJoinViaLink(const QString &a) override { Call(&TFrmConsole::GroupJoinViaLink, a); }
    void getGroupInviteLink(const QString &a) override { Call(&TFrmConsole::getGroupInviteLink, a); }
    void revokeGroupInviteLink(const QString &a) override { Call(&TFrmConsole::revokeGroupInviteLink, a); }
    void listGroupContacts(const QString &a) override { Call(&TFrmConsole::listGroupContacts, a); }
    void listGroupAdmins(const QString &a) override { Call(&TFrmConsole::listGroupAdmins, a); }
    void Logout() override { Call(&TFrmConsole::Logout); }
    void consoleClear() override { Call(&TFrmConsole::consoleClear); }

private:
    // Turns null by itself when the window is destroyed; a plain pointer would leave the checks in
    // this class with nothing to test.
    QPointer<TFrmConsole> F;

    // Runs a window method if the window still exists and otherwise drops the call silently, so
    // the caller gets no sign of it. A result would be discarded, which is why the queries above
    // test F themselves. Default arguments are not part of a member pointer's type, so each
    // parameter has to be supplied.
    template <class M, class... A> void Call(M PMethod, A &&...PArgs)
    {
        if (F)
            (F.data()->*PMethod)(std::forward<A>(PArgs)...);
    }
};

// The window has no parent, and the returned link belongs to the window. To free both, delete the
// object given by ConsoleObject(); deleting the link alone would leave the window alive with
// nobody holding it.
TZUduvuzConsole *CreateFrmConsole()
{
    auto *host = new TFrmConsole(nullptr);
    return new TFrmConsoleLink(host);
}

} // namespace

void InstallZUduvuzDesktop()
{
    // Has to run before an engine needs a page host, since this is where the way to build one is
    // registered.
    SetZUduvuzConsoleFactory(&CreateFrmConsole);
    // Each call makes a new form, and the unique_ptr hands its ownership to the caller.
    SetZUduvuzShutDownWaitFactory([] { return std::make_unique<TShutDownWaitForm>(); });
    // These are the versions of the Qt WebEngine library loaded at run time and of the Chromium it
    // is based on, not those of the headers used for the build.
    TCEFConfig::SetRuntimeVersions(QString::fromLatin1(qWebEngineVersion()),
                                   QString::fromLatin1(qWebEngineChromiumVersion()));
}

// Call it before the profile loads its first page, so that no cookies or cache land in the default
// folders. A null profile is ignored, and then no folders are created either.
void ConfigureProfile(const TCEFConfig &PConfig, QWebEngineProfile *PProfile)
{
    if (!PProfile)
        return;
    // mkpath creates missing parent folders too and accepts a folder that already exists, so this
    // can be repeated at each start.
    QDir().mkpath(PConfig.EffectiveCachePath());
    QDir().mkpath(PConfig.EffectiveUserDataPath());
    PProfile->setCachePath(PConfig.EffectiveCachePath());
    PProfile->setPersistentStoragePath(PConfig.EffectiveUserDataPath());
    // The web login lives in cookies and page storage; keep both across restarts.
    PProfile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
}
