#pragma once
// ZUduvuz: the messaging engine that an application places on a window. It owns its settings, its
// number adjuster, its page script holder and its language switcher; it starts and closes the one
// page host of the process, keeps the connection status and turns the page host's notifications
// into its own events. Every event is optional: one that is not set is skipped.
//
// The page host is process-wide (FrmConsole()): the engine that starts it becomes its owner and the
// only engine whose status follows the session; other engines send their commands to the same host.
//
// Two rules hold whatever order the calls come in:
// - One page host per process, always. A start while another start still builds the host (it
//   waits for the script download and the browser with events running) is refused; a host whose
//   browser failed to start is freed; a host that never reports its end is freed by Disconnect.
// - Every public call, from any status, either does its job or refuses with a clear message
//   (a message box for the pairing start, an error for the calls that raise, a log line for the
//   pairing calls of an engine that does not own the host); none leaves a status that no call
//   leads out of. FormQrCodeStop in the web mode closes the host the way Disconnect does, and
//   FormQrCodeStart starts a new host whenever there is none.

#include "engine/uZUduvuz.AdjustNumber.h"
#include "engine/uZUduvuz.Config.h"
#include "engine/uZUduvuz.ConsoleHost.h"
#include "engine/uZUduvuz.JS.h"
#include "engine/uZUduvuz.MediaType.h"
#include "protocol/uZUduvuz.ConsoleCommands.h"
#include "protocol/uZUduvuz.Constant.h"
#include "protocol/uZUduvuz.languages.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QTimer;
class TJsonRecord;
class TChatList;
class TChatClass;
class TContactClass;
class TClassAllGroupContacts;
class TRetornoAllContacts;
class TRetornoAllGroups;
class TRetornoAllGroupAdmins;
class TResponseStatusMessage;
class TGetMeClass;
class TReturnCheckNumber;
class TReturnIncomingCall;
class TResultQRCodeClass;
class ZUduvuz;

enum TStatusType {
    Inject_Initialized,
    Inject_Initializing,
    Inject_Destroying,
    Inject_Destroy,
    Server_Disconnected,
    Server_Disconnecting,
    Server_Connected,
    Server_ConnectedDown,
    Server_Connecting,
    Server_ConnectingNoPhone,
    Server_ConnectingReaderCode,
    Server_TimeOut
};

// The status text of a status, in the current message language.
QString StatusToStr(TStatusType PStatus);

// A send that the engine accepted and that will not reach the page: its token (see
// ZUduvuz::AcceptedSends), the chat id it was for, and why, as a text for the operator.
struct TDroppedSend
{
    quint64 Token = 0;
    QString ChatId;
    QString Reason;
};

// Named emoticons for message texts.
struct ZUduvuzEmoticons
{
    static constexpr const char *Smile = "\U0001F600";
    static constexpr const char *Wink = "\U0001F609";
    static constexpr const char *ThumbsUp = "\U0001F44D";
    static constexpr const char *Heart = "\u2764\uFE0F";
    static constexpr const char *Check = "\u2705";
    static constexpr const char *Phone = "\U0001F4F1";
};

// The process-wide page host as the engine sees it, or null when there is none or it has destroyed
// itself (the reference follows the host's object, so it is never left pointing at a freed window).
TZUduvuzConsole *ZUduvuzConsole();
void SetZUduvuzConsole(TZUduvuzConsole *Value);

// Creates the page host when the engine starts one. The desktop layer installs the one that makes
// the page host window (InstallZUduvuzDesktop, host/uZUduvuz.Desktop.h); tests install a host
// without a browser. Without a factory no page host can start.
using TZUduvuzConsoleFactory = std::function<TZUduvuzConsole *()>;
void SetZUduvuzConsoleFactory(TZUduvuzConsoleFactory PFactory);

// The small window shown while the engine ends the session at shut-down. The engine lets it close
// only when CloseGuard allows it.
class TZUduvuzShutDownWait
{
public:
    virtual ~TZUduvuzShutDownWait() = default;
    virtual void SetCloseGuard(std::function<void(bool &CanClose)> PGuard) = 0;
    virtual void Show(const QString &PTitle, const QString &PText) = 0;
    virtual void Close() = 0;
};

// Creates the shut-down wait window; installed by the desktop layer. Without one the engine ends
// the session without a window.
using TZUduvuzShutDownWaitFactory = std::function<std::unique_ptr<TZUduvuzShutDownWait>()>;
void SetZUduvuzShutDownWaitFactory(TZUduvuzShutDownWaitFactory PFactory);

class ZUduvuz : public QObject, public TConsoleOwner
{
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(QObject *Sender)>;
    using TOnAllContacts = std::function<void(const TRetornoAllContacts *AllContacts)>;
    using TOnAllGroups = std::function<void(const TRetornoAllGroups *AllGroups)>;
    using TOnAllGroupAdmins = std::function<void(const TRetornoAllGroupAdmins *AllGroups)>;
    using TOnGetQrCode = std::function<void(QObject *Sender, const TResultQRCodeClass *QrCode)>;
    using TGetUnReadMessages = std::function<void(const TChatList *Chats)>;
    using TGetUnReadMessagesFromMe = std::function<void(const TChatList *Chats)>;
    using TOnAllGroupContacts = std::function<void(const TClassAllGroupContacts *Contacts)>;
    using TOnGetCheckIsConnected = std::function<void(QObject *Sender, bool Connected)>;
    using TOnGetCheckIsValidNumber =
        std::function<void(QObject *Sender, const QString &Number, bool IsValid)>;
    using TOnGetProfilePicThumb = std::function<void(QObject *Sender, const QString &Base64)>;
    using TOnGetStatusMessage = std::function<void(const TResponseStatusMessage *Result)>;
    using TOnGetInviteGroup = std::function<void(const QString &Invite)>;
    using TOnGetMe = std::function<void(const TGetMeClass *vMe)>;
    using TOnNewCheckNumber = std::function<void(const TReturnCheckNumber *vCheckNumber)>;
    using TOnGetIncomingCall = std::function<void(const TReturnIncomingCall *incomingCall)>;

    // Raises "\r\n" + Text_Inject_GlobalCEFAppMissing when the browser runtime configuration is
    // missing or has no settings file.
    explicit ZUduvuz(QObject *AOwner = nullptr);
    ~ZUduvuz() override;

    // Runs once the application has applied its settings: starts pairing when Config.AutoStart.
    void Loaded();

    // ---- properties ----
    QString Version() const { return Fversion; }
    ZUduvuzJS *InjectJS() const { return FInjectJS.get(); }
    ZUduvuzConfig *Config() const { return FInjectConfig.get(); }
    ZUduvuzAdjusteNumber *AjustNumber() const { return FAdjustNumber.get(); }
    TFormQrCodeType FormQrCodeType() const { return FFormQrCodeType; }
    void SetQrCodeStyle(TFormQrCodeType Value);
    TLanguageInject LanguageInject() const { return FLanguageInject; }
    void SetLanguageInject(TLanguageInject Value);
    int BatteryLevel() const { return FGetBatteryLevel; }
    bool IsConnected() const { return FGetIsConnected; }
    QString MyNumber() const { return FMyNumber; }
    QString IsDelivered() const { return FIsDelivered; }
    bool Authenticated() { return TestConnect(); }
    TStatusType Status() const { return Fstatus; }
    ZUduvuzEmoticons Emoticons() const { return FEmoticons; }
    bool FormQrCodeShowing() { return GetAppShowing(); }
    void SetFormQrCodeShowing(bool Value) { SetAppShowing(Value); }
    // A shutdown of the page host has been started and no new host created since.
    bool Destruido() const { return FDestruido; }
    QTimer *DestroyTimer() const { return FDestroyTmr; }

    // ---- session and status ----
    bool Auth(bool PRaise = true);
    bool TestConnect();
    QString StatusToStr() const;
    void Disconnect();
    void ShutDown(bool PWarning = true);
    void FormQrCodeStart(bool PViewForm = true);
    void FormQrCodeStop();
    void FormQrCodeReloader();
    void LimparQrCodeInterno();

    // How long Disconnect waits before the fallback, and in all before it gives up. Tests and
    // applications with slow machines may change them.
    int DisconnectFallbackMs = 6000;
    int DisconnectGiveUpMs = 20000;
    // How long ShutDown waits, after the session closed, for the page host object to be gone.
    int ShutDownPauseMs = 5000;

    // ---- events ----
    TOnAllContacts OnGetAllContactList;
    TOnAllGroups OnGetAllGroupList;
    TOnAllGroupAdmins OnGetAllGroupAdmins;
    TNotifyEvent OnAfterInjectJS;
    TNotifyEvent OnAfterInitialize;
    TOnGetQrCode OnGetQrCode;
    TGetUnReadMessages OnGetChatList;
    TGetUnReadMessages OnGetUnReadMessages;
    TGetUnReadMessagesFromMe OnGetUnReadMessagesFromMe;
    // The answer to GetChatMessages: one chat with its newest messages, newest first.
    TGetUnReadMessages OnGetChatMessages;
    TOnAllGroupContacts OnGetAllGroupContacts;
    TNotifyEvent OnGetStatus;
    TNotifyEvent OnGetBatteryLevel;
    TOnGetCheckIsConnected OnIsConnected;
    TOnGetCheckIsValidNumber OnGetCheckIsValidNumber;
    TOnGetProfilePicThumb OnGetProfilePicThumb;
    TNotifyEvent OnGetMyNumber;
    TNotifyEvent OnGetIsDelivered;
    TNotifyEvent OnUpdateJS;
    TNotifyEvent OnConnected;
    TNotifyEvent OnDisconnected;
    TNotifyEvent OnDisconnectedBrute;
    TOnErroInternal OnErroAndWarning;
    TOnGetStatusMessage OnGetStatusMessage;
    TOnGetInviteGroup OnGetInviteGroup;
    TOnGetMe OnGetMe;
    TOnNewCheckNumber OnNewGetNumber;
    TOnGetIncomingCall OnGetIncomingCall;

    const TNotifyEvent &OnLowBattery() const { return FOnLowBattery; }
    void SetOnLowBattery(TNotifyEvent Value);

    // ---- receivers installed into the page host, the settings and the script holder ----
    void Int_OnNotificationCenter(TTypeHeader PTypeHeader, const QString &PValue,
                                  const TJsonRecord *PReturnClass);
    void Int_OnErroInterno(QObject *Sender, const QString &PError, const QString &PInfoAdc);
    void Int_OnUpdateJS(QObject *Sender);
    void SetAuth(bool Value);
    bool ConsolePronto();
    void OnCLoseFrmInt(QObject *Sender, bool &CanClose);
    void OnDestroyConsole(QObject *Sender);

    // ---- what the page host reads from its owner ----
    QObject *OwnerObject() override { return this; }
    bool StatusServerConnected() const override { return Fstatus == Server_Connected; }
    bool StatusInitialized() const override { return Fstatus == Inject_Initialized; }
    bool ScriptReady() const override { return FInjectJS && FInjectJS->Ready(); }
    QStringList JSScript() const override { return FInjectJS ? FInjectJS->JSScript : QStringList(); }
    int SecondsMonitor() const override { return FInjectConfig->SecondsMonitor(); }
    int Zoom() const override { return FInjectConfig->Zoom(); }
    void DoAfterInjectJS() override;
    void DoGetAllContactList(TRetornoAllContacts *PContacts) override;
    void DoGetInviteGroup(const QString &PLink) override;
    void DoGetQrCode(QObject *Sender, const TResultQRCodeClass *QrCode) override;
    bool HasGetQrCode() const override { return bool(OnGetQrCode); }

    // ---- outgoing commands ----
    void Send(const QString &PNumberPhone, const QString &PMessage, const QString &PEtapa = QString());
    void SendFile(const QString &PNumberPhone, const QString &PFileName, const QString &PMessage = QString());
    void SendBase64(const QString &vBase64, const QString &vNum, const QString &vFileName,
                    const QString &vMess);
    void SendLinkPreview(const QString &PNumberPhone, const QString &PVideoLink, const QString &PMessage);
    void SendLocation(const QString &PNumberPhone, const QString &PLat, const QString &PLng,
                      const QString &PName, const QString &PAddress);
    void SendContact(const QString &PPhoneDestiny, const QString &PPhoneContact,
                     const QString &PNameContact = QString());
    void SendButtons(const QString &phoneNumber, const QString &titleText, const QString &buttons,
                     const QString &footerText, const QString &etapa = QString());
    void SendButtonList(const QString &phoneNumber, const QString &titleText1, const QString &titleText2,
                        const QString &titleButton, const QString &options, const QString &etapa = QString());
    void sendPool(const QString &PGroupID, const QString &PTitle, const QString &PSurvey);
    void CheckIsValidNumber(const QString &PNumberPhone);
    void NewCheckIsValidNumber(const QString &PNumberPhone);
    QString CheckDelivered();
    void CheckIsConnected();
    void GetBatteryStatus();
    QString GetUnReadMessages();
    // Asks the page for one chat and its newest messages (own messages included, each with its
    // acknowledgement level); the answer comes in OnGetChatMessages. A chat the page does not have
    // comes back as a list with one chat that holds the id asked and no messages. The number is
    // adjusted like the other number commands; one that cannot be is reported as an error.
    void GetChatMessages(const QString &PNumberPhone);
    // The same for several chats at once, answered in one list in OnGetChatMessages. A number
    // that cannot be adjusted is reported as an error and left out.
    void GetChatsMessages(const QStringList &PNumbers);
    void ReadMessages(const QString &vID);
    void deleteConversation(const QString &PNumberPhone);
    void CleanALLChat(const QString &PNumber);
    void GetAllContacts();
    void GetAllGroups();
    void GetAllChats();
    // Entry Pindex of the page host's last chat list, or null. The entry belongs to the page host
    // and lives until its next chat list arrives.
    const TChatClass *GetChat(int Pindex);
    const TContactClass *GetContact(int Pindex);
    void getProfilePicThumb(const QString &AProfilePicThumbURL);
    void GetMe();
    void GetStatusContact(const QString &PNumber);
    void SetProfileName(const QString &vName);
    void SetStatus(const QString &vStatus);
    void createGroup(const QString &PGroupName, const QString &PParticipantNumber);
    void GroupAddParticipant(const QString &PIDGroup, const QString &PNumber);
    void GroupRemoveParticipant(const QString &PIDGroup, const QString &PNumber);
    void GroupPromoteParticipant(const QString &PIDGroup, const QString &PNumber);
    void GroupDemoteParticipant(const QString &PIDGroup, const QString &PNumber);
    void GroupDelete(const QString &PIDGroup);
    void GroupLeave(const QString &PIDGroup);
    void GroupJoinViaLink(const QString &PLinkGroup);
    void GetGroupInviteLink(const QString &PIDGroup);
    void GroupRemoveInviteLink(const QString &PIDGroup);
    void listGroupContacts(const QString &PIDGroup);
    void Logtout();
    void ConsoleClear();

    // ---- sends in flight ----
    // Send, SendFile and SendBase64 calls this engine accepted (handed over to go to the page),
    // counted from its creation; a call refused before the hand-over does not count. A refused
    // call reports its error from inside the call.
    //
    // The token of an accepted send is the value of AcceptedSends() right after the call that
    // accepted it. Every token then ends exactly once in one of: TakeHandedSendTokens (the page
    // host ran its page command in the page; for a file, its last piece and the send call),
    // TakeDroppedSendTokens (it never will, with the reason), or the answer of
    // CancelPendingSendTokens / CancelPendingSends (withdrawn before it reached the page host).
    // Take the lists now and then: they hold what was not taken yet.
    quint64 AcceptedSends() const { return FSendLedger->Accepted; }
    // Tokens of accepted sends that have not reached the page host yet, oldest first.
    QList<quint64> PendingSendTokens() const;
    // Tokens of sends whose page command ran in the page since the last call, in that order.
    QList<quint64> TakeHandedSendTokens();
    // Sends that will not reach the page, since the last call, in the order they were dropped: their
    // turn came with no page host or after the session they were accepted in had ended, their
    // command failed while it was handed over (the reason is the error), or the page host let it
    // go without running it (queued behind a file when the session closed, a file transfer that
    // failed midway, no page).
    QList<TDroppedSend> TakeDroppedSendTokens();
    // Withdraws every accepted send that has not reached the page host yet: none of them will.
    // Answers their tokens, oldest first.
    QList<quint64> CancelPendingSendTokens();
    // While OnErroAndWarning runs for an error of an accepted send (a file transfer that failed
    // reports "SendFile: ..." with the chat id as its detail): the token of that send; otherwise 0.
    quint64 ErrorSendToken() const { return FErrorSendToken; }

    // The same ledger by chat id, for callers that do not keep tokens (two sends to one chat id
    // cannot be told apart here). The dropped ids are a list of their own: taking one list leaves
    // the other. A file that did not reach the page is left out of it: its "SendFile: " error
    // names its chat id already.
    QStringList PendingSends() const;
    QStringList TakeDroppedSends();
    QStringList CancelPendingSends();

private:
    // The engine's side of every reply kind: what each notification does (see the source).
    struct TNotificationRoutes;

    struct TSendLedger
    {
        quint64 Accepted = 0;
        QList<QPair<quint64, QString>> Pending; // token, chat id
        QList<quint64> Handed;
        QList<TDroppedSend> Dropped;
        QStringList DroppedIds;
        // Whether the session is ready (Inject_Initialized), and which one it is.
        bool SessionUp = false;
        quint64 Session = 0;
        // PById: also in DroppedIds.
        void Drop(quint64 PToken, const QString &PChatId, const QString &PReason, bool PById = true);
    };
    // Shared with the hand-overs, which may run after the engine is gone.
    std::shared_ptr<TSendLedger> FSendLedger = std::make_shared<TSendLedger>();

    std::unique_ptr<ZUduvuzConfig> FInjectConfig;
    std::unique_ptr<ZUduvuzJS> FInjectJS;
    ZUduvuzEmoticons FEmoticons;
    std::unique_ptr<ZUduvuzAdjusteNumber> FAdjustNumber;
    std::unique_ptr<TTranslatorInject> FTranslatorInject;
    QTimer *FDestroyTmr = nullptr;
    TFormQrCodeType FFormQrCodeType = Ft_Http;
    QString FMyNumber;
    QString FIsDelivered;
    int FGetBatteryLevel = -1;
    bool FGetIsConnected = false;
    QString Fversion;
    TStatusType Fstatus = Server_Disconnected;
    bool FDestruido = false;
    TLanguageInject FLanguageInject = TL_Portugues_BR;
    TNotifyEvent FOnLowBattery;
    // The host this engine asked to close; the destroy timer forgets it only if it is still this one.
    QPointer<QObject> FClosedConsole;
    // The host this engine created and owns.
    QPointer<QObject> FOwnsConsole;
    // The process's page host when this engine started it, else null.
    TZUduvuzConsole *OwnConsole() const;
    // True when this engine owns the page host; otherwise logs that PCall leaves it alone.
    bool OwnsConsoleOrSays(const QString &PCall);
    // Counts the hosts this engine started; a notification counts only from the current one.
    quint64 FHostGeneration = 0;
    // Why the last ConsolePronto failed, as a message for the operator (empty: no reason known).
    QString FStartError;
    // ShutDown is under way: no new session starts.
    bool FShuttingDown = false;
    void DropFailedConsole();

    void ClearEvents();
    void DisconnectSoon();
    bool GetAppShowing();
    void SetAppShowing(bool Value);
    void SetStatusAndNotify(TStatusType Value);
    // Every change of Fstatus goes through here: the send ledger follows the session.
    void SetStatusValue(TStatusType Value);
    void RaiseStatus();
    void BatteryRule(const QString &PValue);

    // The common start of a command: false when it must do nothing (terminating or no host).
    bool CommandAllowed() const;
    // Adjusts a number; reports Text_Number_Invalid (with PPrefix) and answers false without "@".
    bool AdjustedNumber(const QString &PNumber, QString &PAdjusted, const QString &PPrefix = QString());
    // W (random pause below AutoDelay) or T (no pause) hand-back that runs only while a host exists.
    void HandOver(bool PWithPause, std::function<void(TZUduvuzConsole *)> PWork);
    // A send to chat id PSendTo: a W hand-back kept in the send ledger. When its turn comes in
    // the session it was accepted in and a host exists, the work runs with the send's ticket, to be
    // handed over with the send's page command.
    void HandOverSend(const QString &PSendTo, std::function<void(const TSendTicketPtr &)> PWork);
    // Runs PRun later on the UI thread: after a random pause below AutoDelay, or in order without one.
    void Later(bool PWithPause, std::function<void()> PRun);
    // Raises an error of an accepted send, with ErrorSendToken() telling which while it runs.
    void RaiseSendError(quint64 PToken, const QString &PError, const QString &PChatId);
    quint64 FErrorSendToken = 0;
    // A value passes the check of a command's table entry (a chat id is adjusted in place); a
    // value that does not is reported.
    bool ValueChecked(const TEngineCheck &PCheck, QStringList &PValues);
    // The public calls that are plain page commands: the first command's table entry gives the
    // checks of the values and the hand-over; every command of the list gets the same values. With
    // PDeleteChatAfter the chat (value 0) is read and deleted after them.
    void PageCommand(const QList<TConsoleCommand> &PCommands, QStringList PValues = {},
                     bool PDeleteChatAfter = false);
};
