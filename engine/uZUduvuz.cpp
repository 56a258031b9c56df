#include "engine/uZUduvuz.h"
#include "engine/uZUduvuz.Base64Lines.h"

#include "engine/uZUduvuz.ConfigCEF.h"
#include "platform/ApplicationState.h"
#include "platform/DialogService.h"
#include "platform/Exceptions.h"
#include "platform/TIniFile.h"
#include "platform/Waits.h"
#include "platform/WorkerHandBack.h"
#include "protocol/uZUduvuz.Classes.h"
#include "protocol/uZUduvuz.ConsoleLog.h"
#include "protocol/uZUduvuz.QrCode.h"
#include "protocol/uZUduvuz.ReplyKinds.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <type_traits>
#include <utility>

namespace {

// The page host is one per process. The interface pointer is valid only while its object lives;
// QPointer turns to null the moment the host's object is destroyed.
TZUduvuzConsole *GConsole = nullptr;
QPointer<QObject> GConsoleObject;
TZUduvuzConsoleFactory GConsoleFactory;
TZUduvuzShutDownWaitFactory GShutDownWaitFactory;
// A page host is being started: the script update and the browser's creation wait with events
// running, and a second start in that time must not build a second host.
bool GConsoleStarting = false;

// A page command with its values, in the table's order, and for a send's own command its ticket.
struct TPageCommand
{
    TConsoleCommand Command;
    QStringList Values;
    TSendTicketPtr Ticket = nullptr;
};

// Hands commands to the page host one after the other. Each finds the host afresh: a command may
// wait with events running, in which the host may go; a command that finds none is dropped (a
// send's with its ticket).
void RunOnHost(const QList<TPageCommand> &PCommands)
{
    for (const TPageCommand &command : PCommands) {
        if (TZUduvuzConsole *host = ZUduvuzConsole())
            host->RunCommand(command.Command, command.Values, command.Ticket);
        else if (command.Ticket)
            command.Ticket->Dropped(MessageText(Text_Send_DroppedNoPage));
    }
}

// A command with its values, after the read of its chat when its table entry asks for one.
QList<TPageCommand> WithRead(TConsoleCommand PCommand, const QStringList &PValues)
{
    QList<TPageCommand> commands;
    if (CommandDef(PCommand).Engine.ReadsFirst)
        commands.append({Cmd_ReadMessages, {PValues.value(0)}});
    commands.append({PCommand, PValues});
    return commands;
}

} // namespace

TZUduvuzConsole *ZUduvuzConsole()
{
    if (!GConsoleObject)
        GConsole = nullptr;
    return GConsole;
}

void SetZUduvuzConsole(TZUduvuzConsole *Value)
{
    GConsole = Value;
    GConsoleObject = Value ? Value->ConsoleObject() : nullptr;
    if (!GConsoleObject)
        GConsole = nullptr;
}

void SetZUduvuzConsoleFactory(TZUduvuzConsoleFactory PFactory)
{
    GConsoleFactory = std::move(PFactory);
}

void SetZUduvuzShutDownWaitFactory(TZUduvuzShutDownWaitFactory PFactory)
{
    GShutDownWaitFactory = std::move(PFactory);
}

QString StatusToStr(TStatusType PStatus)
{
    static const TMessageId ids[] = {
        Text_Status_Initialized,       Text_Status_Initializing,         Text_Status_Destroying,
        Text_Status_Destroy,           Text_Status_Disconnected,         Text_Status_Disconnecting,
        Text_Status_Connected,         Text_Status_ConnectedDown,        Text_Status_Connecting,
        Text_Status_ConnectingNoPhone, Text_Status_ConnectingReaderCode, Text_Status_TimeOut};
    const int i = int(PStatus);
    if (i < 0 || i >= int(sizeof ids / sizeof ids[0]))
        return QString();
    return MessageText(ids[i]);
}

// ---------------------------------------------------------------------------------------------
// construction

ZUduvuz::ZUduvuz(QObject *AOwner) : QObject(AOwner)
{
    FDestroyTmr = new QTimer(this);
    FDestroyTmr->setInterval(4000);
    connect(FDestroyTmr, &QTimer::timeout, this, [this] { OnDestroyConsole(this); });

    FTranslatorInject = std::make_unique<TTranslatorInject>();
    FDestruido = false;
    FGetBatteryLevel = -1;
    FFormQrCodeType = Ft_Http;
    SetLanguageInject(TL_Portugues_BR);
    Fversion = QString::fromLatin1(ZUduvuzVersion);
    SetStatusValue(Server_Disconnected);

    if (!GlobalCEFApp || !GlobalCEFApp->IniFIle())
        throw Exception(QStringLiteral("\r\n") + MessageText(Text_Inject_GlobalCEFAppMissing));

    FInjectConfig = std::make_unique<ZUduvuzConfig>(this);
    FInjectConfig->OnNotificationCenter = [this](TTypeHeader t, const QString &v, const TJsonRecord *r) {
        Int_OnNotificationCenter(t, v, r);
    };
    FInjectConfig->SetAutoDelay(1000);
    FInjectConfig->SetSecondsMonitor(3);
    FInjectConfig->SetControlSend(true);
    FInjectConfig->SetLowBatteryIs(30);
    FInjectConfig->SetControlSendTimeSec(8);

    FAdjustNumber = std::make_unique<ZUduvuzAdjusteNumber>(this);

    FInjectJS = std::make_unique<ZUduvuzJS>(this);
    FInjectJS->OnUpdateJS = [this](QObject *Sender) { Int_OnUpdateJS(Sender); };
    FInjectJS->FOnErrorInternal = [this](QObject *Sender, const QString &e, const QString &i) {
        Int_OnErroInterno(Sender, e, i);
    };
}

ZUduvuz::~ZUduvuz()
{
    // Nothing is raised from a dying engine, and a page host that outlives it must not call back
    // into it or read from it.
    ClearEvents();
    // The page host and its browser are shared by every engine of the process: an engine that goes
    // stops only its own QR capture and leaves the session to the others (Disconnect and ShutDown
    // end it). Stopping the capture in the web mode would disconnect the browser, so there only the
    // capture timer stops.
    if (TZUduvuzConsole *host = OwnConsole()) {
        try {
            host->StopQrCodeTimer();
            if (FFormQrCodeType != Ft_Http)
                FormQrCodeStop();
        } catch (...) {
            // A destructor must not throw; the page host may already be closing.
        }
    }
    // Found again: the stop may have waited with events running, in which the host may go.
    if (TZUduvuzConsole *host = OwnConsole()) {
        host->SetNotificationCenter(nullptr);
        host->SetErrorInternal(nullptr);
        host->SetOwner(nullptr);
    }
    delete FDestroyTmr;
    FDestroyTmr = nullptr;
    FTranslatorInject.reset();
    FInjectConfig.reset();
    FAdjustNumber.reset();
    FInjectJS.reset();
}

TZUduvuzConsole *ZUduvuz::OwnConsole() const
{
    TZUduvuzConsole *host = ZUduvuzConsole();
    return host && FOwnsConsole && FOwnsConsole == host->ConsoleObject() ? host : nullptr;
}

void ZUduvuz::ClearEvents()
{
    OnGetAllContactList = nullptr;
    OnGetAllGroupList = nullptr;
    OnGetAllGroupAdmins = nullptr;
    OnAfterInjectJS = nullptr;
    OnAfterInitialize = nullptr;
    OnGetQrCode = nullptr;
    OnGetChatList = nullptr;
    OnGetUnReadMessages = nullptr;
    OnGetUnReadMessagesFromMe = nullptr;
    OnGetChatMessages = nullptr;
    OnGetAllGroupContacts = nullptr;
    OnGetStatus = nullptr;
    OnGetBatteryLevel = nullptr;
    OnIsConnected = nullptr;
    OnGetCheckIsValidNumber = nullptr;
    OnGetProfilePicThumb = nullptr;
    OnGetMyNumber = nullptr;
    OnGetIsDelivered = nullptr;
    OnUpdateJS = nullptr;
    OnConnected = nullptr;
    OnDisconnected = nullptr;
    OnDisconnectedBrute = nullptr;
    OnErroAndWarning = nullptr;
    OnGetStatusMessage = nullptr;
    OnGetInviteGroup = nullptr;
    OnGetMe = nullptr;
    OnNewGetNumber = nullptr;
    OnGetIncomingCall = nullptr;
    FOnLowBattery = nullptr;
}

void ZUduvuz::Loaded()
{
    if (FInjectConfig->AutoStart())
        FormQrCodeStart(false);
}

// ---------------------------------------------------------------------------------------------
// settings

void ZUduvuz::SetLanguageInject(TLanguageInject Value)
{
    FLanguageInject = Value;
    FTranslatorInject->SetTranslator(Value);
}

void ZUduvuz::SetOnLowBattery(TNotifyEvent Value)
{
    FOnLowBattery = std::move(Value);
    if (TZUduvuzConsole *host = ZUduvuzConsole())
        host->SetMonitorLowBattry(bool(FOnLowBattery));
}

// ---------------------------------------------------------------------------------------------
// session and status

bool ZUduvuz::TestConnect()
{
    return Fstatus == Inject_Initialized;
}

bool ZUduvuz::Auth(bool PRaise)
{
    const bool result = TestConnect();
    if (!result && PRaise)
        throw Exception(MessageText(Text_Status_Disconnected));
    return result;
}

QString ZUduvuz::StatusToStr() const
{
    return ::StatusToStr(Fstatus);
}

void ZUduvuz::RaiseStatus()
{
    if (OnGetStatus)
        OnGetStatus(this);
}

void ZUduvuz::SetStatusValue(TStatusType Value)
{
    const bool up = Value == Inject_Initialized;
    if (up && !FSendLedger->SessionUp)
        ++FSendLedger->Session;
    FSendLedger->SessionUp = up;
    Fstatus = Value;
}

void ZUduvuz::SetStatusAndNotify(TStatusType Value)
{
    SetStatusValue(Value);
    RaiseStatus();
}

void ZUduvuz::SetAuth(bool Value)
{
    if (Value && Fstatus == Server_Connected)
        return;
    // The host's routines and the handlers may wait with events running, in which the engine may go.
    QPointer<ZUduvuz> self(this);
    if (Value) {
        SetStatusValue(Server_Connected);
        if (TZUduvuzConsole *host = ZUduvuzConsole())
            host->StopQrCodeTimer();
        if (OnConnected)
            OnConnected(this);
    } else if (Fstatus == Server_Connected) {
        SetStatusValue(Server_Disconnected);
        if (TZUduvuzConsole *host = ZUduvuzConsole())
            host->DisConnect();
        if (self && OnDisconnected)
            OnDisconnected(this);
    }
    if (self)
        RaiseStatus();
}

bool ZUduvuz::ConsolePronto()
{
    FStartError.clear();
    if (GlobalCEFApp && GlobalCEFApp->ErrorInt)
        return ZUduvuzConsole() != nullptr;
    if (ZUduvuzConsole())
        return true;
    // One page host per process, always: the start holds a process-wide mark from the script
    // update to the browser's creation, both of which wait with events running.
    if (GConsoleStarting) {
        FStartError = MessageText(Text_Inject_StartInProgress);
        return false;
    }
    GConsoleStarting = true;
    const auto started = qScopeGuard([] { GConsoleStarting = false; });
    QPointer<ZUduvuz> self(this);
    try {
        FInjectJS->UpdateNow();
        if (!self)
            return false;
        if (FInjectJS->Ready()) {
            FDestruido = false;
            // A program that never installed the desktop layer has no page host to start.
            if (!GConsoleFactory)
                qWarning("ZUduvuz: no page host factory; the program must call InstallZUduvuzDesktop()");
            TZUduvuzConsole *host = GConsoleFactory ? GConsoleFactory() : nullptr;
            SetZUduvuzConsole(host);
            if (host) {
                // Notifications count only while they come from the host of this start: the end of
                // an older host, announced late, must not move the status of a newer session.
                const quint64 generation = ++FHostGeneration;
                FOwnsConsole = host->ConsoleObject();
                host->SetOwner(this);
                host->SetNotificationCenter(
                    [self, generation](TTypeHeader t, const QString &v, const TJsonRecord *r) {
                        if (self && self->FHostGeneration == generation)
                            self->Int_OnNotificationCenter(t, v, r);
                    });
                host->SetMonitorLowBattry(bool(FOnLowBattery));
                host->SetErrorInternal([self](QObject *Sender, const QString &e, const QString &i) {
                    if (self)
                        self->Int_OnErroInterno(Sender, e, i);
                });
                host->Connect();
                if (!self)
                    return false;
            }
        }
        return ZUduvuzConsole() != nullptr;
    } catch (const Exception &e) {
        if (self) {
            FStartError = e.Message();
            DropFailedConsole();
        }
        return false;
    } catch (...) {
        if (self)
            DropFailedConsole();
        return false;
    }
}

void ZUduvuz::DropFailedConsole()
{
    // A host whose browser did not start is of no use and would only be reloaded in vain: it goes,
    // and the next start builds a new one.
    if (TZUduvuzConsole *host = OwnConsole()) {
        QObject *object = host->ConsoleObject();
        host->SetNotificationCenter(nullptr);
        host->SetErrorInternal(nullptr);
        SetZUduvuzConsole(nullptr);
        object->deleteLater();
    }
    FOwnsConsole = nullptr;
    ++FHostGeneration;
    if (Fstatus != Server_Disconnected)
        SetStatusAndNotify(Server_Disconnected);
}

void ZUduvuz::Disconnect()
{
    if (Fstatus == Inject_Destroying || Fstatus == Server_Disconnecting)
        throw Exception(MessageText(Text_Inject_ClosingApplication));
    if (FDestruido)
        return;
    FDestruido = true;
    QElapsedTimer started;
    started.start();

    QPointer<ZUduvuz> self(this);
    if (TZUduvuzConsole *host = ZUduvuzConsole()) {
        // The wait follows the host this call closes and nothing else: an event handler may start a
        // new session during the wait (on Inject_Destroy, say), and that host is not this call's.
        QPointer<QObject> closing = host->ConsoleObject();
        const bool owned = OwnConsole() == host;
        const quint64 generation = FHostGeneration;
        const auto closingHost = [&]() -> TZUduvuzConsole * { return closing ? host : nullptr; };
        const auto ended = [&] {
            return !closing || (owned && FHostGeneration == generation && Fstatus == Inject_Destroy);
        };
        FClosedConsole = closing;
        host->RequestCloseInject();
        bool fallbackTaken = false;
        // Notifications (and the host's own end) arrive during the pauses. The wait also ends when
        // the host object is gone, which is all that a second engine, whose status never follows
        // the session, can see.
        while (self && !ended()) {
            if (ApplicationTerminating())
                break;
            if (!fallbackTaken && started.elapsed() >= DisconnectFallbackMs) {
                fallbackTaken = true;
                LogAdd(QStringLiteral("The page host did not close within %1 ms; destroying its browser")
                           .arg(DisconnectFallbackMs),
                       QStringLiteral("Disconnect"));
                if (TZUduvuzConsole *h = closingHost())
                    h->StartSentinel();
                SleepNoFreeze(1000);
                if (!self)
                    return;
                if (TZUduvuzConsole *h = closingHost()) {
                    h->StopDragDrop();
                    h->BrowserDestroyMsg();
                }
                continue;
            }
            if (fallbackTaken && started.elapsed() >= DisconnectGiveUpMs) {
                LogAdd(QStringLiteral(
                           "The page host did not report its end within %1 ms, even after its browser "
                           "was destroyed; it is freed now (status: %2)")
                           .arg(DisconnectGiveUpMs)
                           .arg(StatusToStr()),
                       QStringLiteral("Disconnect"));
                // Left alone it would hold the process's one place for a host, and the status
                // would stay where no call leads out of it.
                if (ZUduvuzConsole() == host)
                    SetZUduvuzConsole(nullptr);
                if (closing) {
                    host->SetNotificationCenter(nullptr);
                    closing->deleteLater();
                }
                break;
            }
            SleepNoFreeze(10);
        }
        if (!self)
            return;
        if (owned && FHostGeneration == generation && Fstatus != Inject_Destroy) {
            // The host announces its end from the event loop right after it is gone.
            QElapsedTimer announced;
            announced.start();
            while (self && FHostGeneration == generation && Fstatus != Inject_Destroy &&
                   announced.elapsed() < 2000 && !ApplicationTerminating())
                SleepNoFreeze(10);
            if (!self)
                return;
            if (FHostGeneration == generation && Fstatus != Inject_Destroy) {
                ++FHostGeneration; // a late announcement of this host changes nothing any more
                SetStatusAndNotify(Inject_Destroy);
                if (!self)
                    return;
            }
        }
    }
    FDestroyTmr->start();
}

void ZUduvuz::DisconnectSoon()
{
    // The page host frees itself during the wait of Disconnect. Waiting inside the receiver would
    // free the host under its own handler, which is still on the stack; the wait therefore starts
    // once that handler has returned.
    QTimer::singleShot(0, this, [this] {
        try {
            Disconnect();
        } catch (const std::exception &e) {
            Int_OnErroInterno(this, QString::fromUtf8(e.what()), QStringLiteral("Disconnect"));
        }
    });
}

void ZUduvuz::OnCLoseFrmInt(QObject *, bool &CanClose)
{
    CanClose = Fstatus == Inject_Destroy;
}

void ZUduvuz::OnDestroyConsole(QObject *)
{
    FDestroyTmr->stop();
    // Normally the host has freed itself and the reference is already empty. A host that never
    // ended is forgotten only if it is still the one this engine closed, never a newer one.
    if (ZUduvuzConsole() && FClosedConsole && ZUduvuzConsole()->ConsoleObject() == FClosedConsole.data())
        SetZUduvuzConsole(nullptr);
    FClosedConsole = nullptr;
}

void ZUduvuz::ShutDown(bool PWarning)
{
    if (PWarning && Dialogs::MessageDlg(MessageText(Text_Inject_ConfirmExit), TMsgDlgType::mtConfirmation,
                                        mbYes | mbNo) != mrYes)
        throw EAbort();

    QPointer<ZUduvuz> self(this);
    // No new session may start while the application ends (an application restarting pairing on
    // Inject_Destroy, say); a failed Disconnect gives the engine back.
    FShuttingDown = true;
    {
        std::unique_ptr<TZUduvuzShutDownWait> form = GShutDownWaitFactory ? GShutDownWaitFactory() : nullptr;
        if (form) {
            form->SetCloseGuard([this](bool &can) { OnCLoseFrmInt(this, can); });
            form->Show(MessageText(Text_Inject_ShuttingDown), MessageText(Text_Inject_EndingThreads));
        }
        try {
            Disconnect();
        } catch (...) {
            if (self)
                FShuttingDown = false;
            throw;
        }
        if (form) {
            form->SetCloseGuard(nullptr);
            form->Close();
        }
    }

    // Disconnect returns on the host's end (Th_Destroying, Th_Destroy); the host object itself is
    // freed from the event loop right after. The runtime settings go only once it is gone, so that
    // nothing of the browser still reads them; a host that never goes is left to the end of the
    // program after ShutDownPauseMs.
    QElapsedTimer waited;
    waited.start();
    while (self && ZUduvuzConsole() && waited.elapsed() < ShutDownPauseMs && !ApplicationTerminating())
        SleepNoFreeze(10);
    if (ZUduvuzConsole() && !ApplicationTerminating())
        LogAdd(QStringLiteral("The page host was still there %1 ms after the session closed; the "
                              "application ends anyway")
                   .arg(ShutDownPauseMs),
               QStringLiteral("ShutDown"));
    FreeGlobalCEFApp();
    try {
        PostApplicationEnd();
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------------------------
// receivers

void ZUduvuz::Int_OnErroInterno(QObject *Sender, const QString &PError, const QString &PInfoAdc)
{
    if (OnErroAndWarning)
        OnErroAndWarning(Sender, PError, PInfoAdc);
}

void ZUduvuz::DoAfterInjectJS()
{
    if (OnAfterInjectJS)
        OnAfterInjectJS(this);
}

void ZUduvuz::DoGetAllContactList(TRetornoAllContacts *PContacts)
{
    if (OnGetAllContactList)
        OnGetAllContactList(PContacts);
}

void ZUduvuz::DoGetInviteGroup(const QString &PLink)
{
    if (OnGetInviteGroup)
        OnGetInviteGroup(PLink);
}

void ZUduvuz::DoGetQrCode(QObject *Sender, const TResultQRCodeClass *QrCode)
{
    if (OnGetQrCode)
        OnGetQrCode(Sender, QrCode);
}

void ZUduvuz::Int_OnUpdateJS(QObject *)
{
    if (OnUpdateJS)
        OnUpdateJS(this);
}

void ZUduvuz::BatteryRule(const QString &PValue)
{
    bool ok = false;
    const int level = PValue.trimmed().toInt(&ok);
    FGetBatteryLevel = ok ? level : -1;
    if (!FOnLowBattery)
        return;
    if (FGetBatteryLevel <= FInjectConfig->LowBatteryIs())
        FOnLowBattery(this);
    else if (OnGetBatteryLevel)
        OnGetBatteryLevel(this);
}

// What the engine does with each kind's notification, one row per kind in the order of the
// reply-kind table. A record reaches its event cast to the class the table names for its kind (one
// of another class raises); handlers may run nested waits, so each route works only on its own
// record and the engine's status.
struct ZUduvuz::TNotificationRoutes
{
    using TRoute = void (*)(ZUduvuz &PEngine, const QString &PValue, const TJsonRecord *PRecord);
    struct TRow
    {
        TTypeHeader Kind;
        TRoute Route; // null: nothing to do
    };

    template <TTypeHeader K, auto Event>
    static void RecordEvent(ZUduvuz &E, const QString &, const TJsonRecord *R)
    {
        static_assert(
            std::is_same_v<std::decay_t<decltype(E.*Event)>, std::function<void(const TReplyRecord<K> *)>>,
            "a record event takes the class of its kind");
        if (E.*Event)
            (E.*Event)(ReplyRecord<K>(R));
    }

    // The chat lists must come with their record; it is checked before the event is looked at.
    template <TTypeHeader K, auto Event>
    static void ChatListEvent(ZUduvuz &E, const QString &, const TJsonRecord *R)
    {
        static_assert(std::is_same_v<TReplyRecord<K>, TChatList>, "a chat-list event takes a TChatList");
        if (!R)
            throw Exception(MessageText(Text_UnknownError) + QStringLiteral(" in Int_OnNotificationCenter"));
        const TChatList *chats = ReplyRecord<K>(R);
        if (E.*Event)
            (E.*Event)(chats);
    }

    // A number the page reports, kept in the engine's form.
    template <QString ZUduvuz::*Field, TNotifyEvent ZUduvuz::*Event>
    static void NumberValue(ZUduvuz &E, const QString &V, const TJsonRecord *)
    {
        E.*Field = E.FAdjustNumber->FormatOut(V);
        if (E.*Event)
            (E.*Event)(&E);
    }

    template <TStatusType S> static void Status(ZUduvuz &E, const QString &, const TJsonRecord *)
    {
        E.SetStatusAndNotify(S);
    }

    static constexpr TRow Rows[] = {
        {Th_None, nullptr},
        {Th_GetAllContacts, nullptr}, // the page host hands the contacts to its owner itself
        {Th_GetAllChats, &ChatListEvent<Th_GetAllChats, &ZUduvuz::OnGetChatList>},
        {Th_GetUnreadMessages, &ChatListEvent<Th_GetUnreadMessages, &ZUduvuz::OnGetUnReadMessages>},
        {Th_getUnreadMessagesFromMe,
         &ChatListEvent<Th_getUnreadMessagesFromMe, &ZUduvuz::OnGetUnReadMessagesFromMe>},
        {Th_GetAllGroupContacts, &RecordEvent<Th_GetAllGroupContacts, &ZUduvuz::OnGetAllGroupContacts>},
        {Th_GetBatteryLevel, [](ZUduvuz &E, const QString &V, const TJsonRecord *) { E.BatteryRule(V); }},
        {Th_GetQrCodeForm, &Status<Server_ConnectingReaderCode>},
        {Th_GetQrCodeWEB, nullptr},
        {Th_GetMyNumber, &NumberValue<&ZUduvuz::FMyNumber, &ZUduvuz::OnGetMyNumber>},
        {Th_OnChangeConnect, nullptr},
        {Th_getIsDelivered, &NumberValue<&ZUduvuz::FIsDelivered, &ZUduvuz::OnGetIsDelivered>},
        {Th_GetReserv2, nullptr},
        {Th_GetReserv3, nullptr},
        {Th_GetReserv4, nullptr},
        {Th_GetReserv5, nullptr},
        {Th_GetReserv6, nullptr},
        {Th_GetReserv7, nullptr},
        // The answers about the page go only to an engine that still has a page host.
        {Th_GetCheckIsValidNumber,
         [](ZUduvuz &E, const QString &, const TJsonRecord *R) {
             if (ZUduvuzConsole() && E.OnGetCheckIsValidNumber) {
                 const auto *r = ReplyRecord<Th_GetCheckIsValidNumber>(R);
                 E.OnGetCheckIsValidNumber(&E, r ? r->Number() : QString(), r ? r->Result() : false);
             }
         }},
        {Th_GetCheckIsConnected,
         [](ZUduvuz &E, const QString &, const TJsonRecord *R) {
             if (ZUduvuzConsole() && E.OnIsConnected) {
                 const auto *r = ReplyRecord<Th_GetCheckIsConnected>(R);
                 E.OnIsConnected(&E, r ? r->Result() : false);
             }
         }},
        {Th_GetProfilePicThumb,
         [](ZUduvuz &E, const QString &, const TJsonRecord *R) {
             if (ZUduvuzConsole() && E.OnGetProfilePicThumb) {
                 const auto *r = ReplyRecord<Th_GetProfilePicThumb>(R);
                 E.OnGetProfilePicThumb(&E, r ? r->Base64() : QString());
             }
         }},
        {Th_getAllGroups, &RecordEvent<Th_getAllGroups, &ZUduvuz::OnGetAllGroupList>},
        {Th_getAllGroupAdmins, &RecordEvent<Th_getAllGroupAdmins, &ZUduvuz::OnGetAllGroupAdmins>},
        {Th_Disconnected,
         [](ZUduvuz &E, const QString &, const TJsonRecord *) {
             QPointer<ZUduvuz> self(&E);
             E.SetAuth(false);
             if (self)
                 E.LimparQrCodeInterno();
         }},
        {Th_Disconnecting, &Status<Server_Disconnecting>},
        {Th_Connected, [](ZUduvuz &E, const QString &, const TJsonRecord *) { E.SetAuth(true); }},
        {Th_ConnectedDown,
         [](ZUduvuz &E, const QString &, const TJsonRecord *) {
             E.SetStatusAndNotify(Server_ConnectedDown);
             E.DisconnectSoon();
         }},
        {Th_Connecting, &Status<Server_Connecting>},
        {Th_ConnectingFt_Desktop, &Status<Server_ConnectingReaderCode>},
        {Th_ConnectingFt_HTTP, nullptr},
        {Th_ConnectingNoPhone, &Status<Server_ConnectingNoPhone>},
        {Th_Destroy, &Status<Inject_Destroy>},
        {Th_Destroying, &Status<Inject_Destroying>},
        {Th_NewSyncContact, nullptr},
        {Th_Initializing,
         [](ZUduvuz &E, const QString &, const TJsonRecord *) {
             QPointer<ZUduvuz> self(&E);
             if (TZUduvuzConsole *host = ZUduvuzConsole()) {
                 host->RunCommand(Cmd_GetMyNumber);
                 SleepNoFreeze(40);
                 if (!self)
                     return;
                 // The host may have gone during the pause.
                 if (TZUduvuzConsole *again = ZUduvuzConsole())
                     again->ReleaseConnection();
                 if (self)
                     E.RaiseStatus();
             }
         }},
        {Th_Initialized,
         [](ZUduvuz &E, const QString &, const TJsonRecord *) {
             QPointer<ZUduvuz> self(&E);
             E.SetStatusValue(Inject_Initialized);
             if (E.OnAfterInitialize)
                 E.OnAfterInitialize(&E);
             if (self)
                 E.RaiseStatus();
         }},
        {Th_Abort, &Status<Server_Disconnected>},
        {Th_ForceDisconnect,
         [](ZUduvuz &E, const QString &, const TJsonRecord *) {
             if (E.OnDisconnectedBrute)
                 E.OnDisconnectedBrute(&E);
             E.DisconnectSoon();
         }},
        {Th_AlterConfig,
         [](ZUduvuz &E, const QString &, const TJsonRecord *) {
             if (TZUduvuzConsole *host = ZUduvuzConsole())
                 host->SetZoom(E.FInjectConfig->Zoom());
         }},
        {Th_GetStatusMessage, &RecordEvent<Th_GetStatusMessage, &ZUduvuz::OnGetStatusMessage>},
        {Th_GetGroupInviteLink, nullptr}, // the page host hands the link to its owner itself
        {Th_GetMe, &RecordEvent<Th_GetMe, &ZUduvuz::OnGetMe>},
        {Th_NewCheckIsValidNumber, &RecordEvent<Th_NewCheckIsValidNumber, &ZUduvuz::OnNewGetNumber>},
        {Th_GetIncomingCall, &RecordEvent<Th_GetIncomingCall, &ZUduvuz::OnGetIncomingCall>},
        {Th_GetChatMessages, &ChatListEvent<Th_GetChatMessages, &ZUduvuz::OnGetChatMessages>},
    };

    static constexpr bool InKindOrder()
    {
        for (std::size_t i = 0; i < std::size(Rows); ++i)
            if (Rows[i].Kind != TTypeHeader(i))
                return false;
        return std::size(Rows) == std::size_t(TTypeHeader_Count);
    }
};

void ZUduvuz::Int_OnNotificationCenter(TTypeHeader PTypeHeader, const QString &PValue,
                                       const TJsonRecord *PReturnClass)
{
    static_assert(TNotificationRoutes::InKindOrder(),
                  "the engine's routes need one row per TTypeHeader member, in its order");
    if (PTypeHeader < 0 || PTypeHeader >= TTypeHeader_Count)
        return;
    if (const TNotificationRoutes::TRoute route = TNotificationRoutes::Rows[PTypeHeader].Route)
        route(*this, PValue, PReturnClass);
}

// ---------------------------------------------------------------------------------------------
// pairing

void ZUduvuz::FormQrCodeStart(bool PViewForm)
{
    if (ApplicationTerminating())
        return;
    if (FShuttingDown) {
        LogAdd(QStringLiteral("The application is ending; no new session is started"),
               QStringLiteral("FormQrCodeStart"));
        return;
    }
    // A second start while the first still builds the page host (a double click during the script
    // download) would build a second host.
    if (GConsoleStarting) {
        Dialogs::ShowError(MessageText(Text_Inject_StartInProgress));
        return;
    }
    // The page host belongs to the engine that started it. Pairing from another engine would reload
    // the page under the owner's session (its script gone, its status still ready) and move the
    // owner's status; that engine has to wait until the host is closed.
    if (ZUduvuzConsole() && !OwnConsole()) {
        LogAdd(QStringLiteral("The page host was started by another engine; pairing is left to it"),
               QStringLiteral("FormQrCodeStart"));
        return;
    }
    if (Fstatus == Inject_Destroying || Fstatus == Server_Disconnecting) {
        Dialogs::ShowError(MessageText(Text_Inject_PreviousSessionClosing));
        return;
    }
    bool view = true;
    QPointer<ZUduvuz> self(this);
    // Without a host there is nothing to go on with, whatever the status says: a new one starts.
    if (Fstatus == Inject_Destroy || Fstatus == Server_Disconnected || !ZUduvuzConsole()) {
        const bool existed = ZUduvuzConsole() != nullptr;
        if (!ConsolePronto()) {
            if (!self)
                return;
            Dialogs::ShowError(FStartError.isEmpty() ? MessageText(Text_Console_ScriptNotLoaded)
                                                     : FStartError);
            return;
        }
        if (!self)
            return;
        view = PViewForm;
        if (existed)
            FormQrCodeReloader();
    }
    SleepNoFreeze(30);
    if (!self)
        return;
    if (TZUduvuzConsole *host = ZUduvuzConsole())
        host->StartQrCode(FFormQrCodeType, view);
}

bool ZUduvuz::OwnsConsoleOrSays(const QString &PCall)
{
    if (!ZUduvuzConsole())
        return false;
    if (OwnConsole())
        return true;
    LogAdd(QStringLiteral("The page host was started by another engine; it is left to that engine"), PCall);
    return false;
}

void ZUduvuz::FormQrCodeStop()
{
    if (!OwnsConsoleOrSays(QStringLiteral("FormQrCodeStop")))
        return;
    if (FFormQrCodeType == Ft_Http) {
        // In the web mode the page host's own window is the pairing view, and stopping it closes
        // its browser. A host without its browser is a state no call leads out of, so the stop
        // goes the whole way of Disconnect: the host closes in order and a later start builds a
        // new one (raises while a close is already under way).
        Disconnect();
        return;
    }
    OwnConsole()->StopQrCode(FFormQrCodeType);
}

void ZUduvuz::FormQrCodeReloader()
{
    if (OwnsConsoleOrSays(QStringLiteral("FormQrCodeReloader")))
        OwnConsole()->ReloaderWeb();
}

void ZUduvuz::LimparQrCodeInterno()
{
    // The empty payload tells the application that the code it shows is no longer valid.
    if (OnGetQrCode) {
        TResultQRCodeClass empty(QStringLiteral("{\"result\":[]}"));
        OnGetQrCode(this, &empty);
    }
}

void ZUduvuz::SetQrCodeStyle(TFormQrCodeType Value)
{
    if (Value == FFormQrCodeType)
        return;
    if (Fstatus == Inject_Initialized)
        throw Exception(MessageText(Text_Inject_AfterInit));
    // A style change sets the status; during a close that would hide the close from every call.
    if (Fstatus == Inject_Destroying || Fstatus == Server_Disconnecting)
        throw Exception(MessageText(Text_Inject_ClosingApplication));
    QPointer<ZUduvuz> self(this);
    try {
        LimparQrCodeInterno();
        // Only the owner's browser: stopping it from another engine would end the owner's session.
        if (TZUduvuzConsole *host = self ? OwnConsole() : nullptr)
            host->StopWebBrowser();
    } catch (...) {
        // The mode changes even when clearing the old code failed.
    }
    if (!self)
        return;
    FFormQrCodeType = Value;
    SetStatusValue(Server_Disconnected);
}

bool ZUduvuz::GetAppShowing()
{
    TZUduvuzConsole *host = ZUduvuzConsole();
    if (!host)
        return false;
    switch (FFormQrCodeType) {
    case Ft_Desktop:
        return host->QrCodeFormShowing();
    case Ft_Http:
        return host->IsShowing();
    default:
        return false;
    }
}

void ZUduvuz::SetAppShowing(bool Value)
{
    if (!Value)
        return; // hiding is left to the windows themselves
    if (ZUduvuzConsole() && !OwnsConsoleOrSays(QStringLiteral("SetFormQrCodeShowing")))
        return;
    TZUduvuzConsole *host = ZUduvuzConsole();
    if (host && FFormQrCodeType == Ft_Desktop) {
        host->ShowQrCodeForm(FFormQrCodeType);
        return;
    }
    if (host && (FFormQrCodeType == Ft_Http || Fstatus == Inject_Initialized)) {
        host->ShowConsole();
        return;
    }
    if (FFormQrCodeType != Ft_None)
        throw Exception(MessageText(Text_UnknownError));
}

// ---------------------------------------------------------------------------------------------
// outgoing commands

bool ZUduvuz::CommandAllowed() const
{
    return !ApplicationTerminating() && ZUduvuzConsole() != nullptr;
}

bool ZUduvuz::AdjustedNumber(const QString &PNumber, QString &PAdjusted, const QString &PPrefix)
{
    PAdjusted = FAdjustNumber->FormatIn(PNumber); // raises for a number that is too short
    if (PAdjusted.contains(QLatin1Char('@')))
        return true;
    Int_OnErroInterno(this, PPrefix + MessageText(Text_Number_Invalid), PAdjusted);
    return false;
}

void ZUduvuz::TSendLedger::Drop(quint64 PToken, const QString &PChatId, const QString &PReason, bool PById)
{
    Dropped.append({PToken, PChatId, PReason});
    if (PById)
        DroppedIds.append(PChatId);
}

QList<quint64> ZUduvuz::PendingSendTokens() const
{
    QList<quint64> tokens;
    for (const auto &p : FSendLedger->Pending)
        tokens << p.first;
    return tokens;
}

QList<quint64> ZUduvuz::TakeHandedSendTokens()
{
    return std::exchange(FSendLedger->Handed, {});
}

QList<TDroppedSend> ZUduvuz::TakeDroppedSendTokens()
{
    return std::exchange(FSendLedger->Dropped, {});
}

QList<quint64> ZUduvuz::CancelPendingSendTokens()
{
    const QList<quint64> tokens = PendingSendTokens();
    FSendLedger->Pending.clear(); // their hand-overs find their token gone and do nothing
    return tokens;
}

QStringList ZUduvuz::PendingSends() const
{
    QStringList ids;
    for (const auto &p : FSendLedger->Pending)
        ids << p.second;
    return ids;
}

QStringList ZUduvuz::TakeDroppedSends()
{
    return std::exchange(FSendLedger->DroppedIds, {});
}

QStringList ZUduvuz::CancelPendingSends()
{
    const QStringList ids = PendingSends();
    FSendLedger->Pending.clear();
    return ids;
}

void ZUduvuz::HandOver(bool PWithPause, std::function<void(TZUduvuzConsole *)> PWork)
{
    // The closure holds only its own copies: the engine may be gone when it runs.
    Later(PWithPause, [work = std::move(PWork)] {
        if (TZUduvuzConsole *host = ZUduvuzConsole())
            work(host);
    });
}

void ZUduvuz::HandOverSend(const QString &PSendTo, std::function<void(const TSendTicketPtr &)> PWork)
{
    // A send is accounted for from here on: it reaches the page or is dropped, and the ledger
    // learns which. A send accepted while the session is ready goes only into that same session:
    // after a logout or a lost connection it is dropped instead.
    std::shared_ptr<TSendLedger> ledger = FSendLedger;
    const quint64 token = ++ledger->Accepted;
    const bool inSession = ledger->SessionUp;
    const quint64 session = ledger->Session;
    ledger->Pending.append({token, PSendTo});
    QPointer<ZUduvuz> self(this);
    // The closure holds only its own copies and the shared ledger: the engine may be gone.
    Later(true, [ledger, token, inSession, session, self, to = PSendTo, work = std::move(PWork)] {
        const auto it = std::find_if(ledger->Pending.begin(), ledger->Pending.end(),
                                     [token](const auto &p) { return p.first == token; });
        if (it == ledger->Pending.end())
            return; // withdrawn
        ledger->Pending.erase(it);
        if (inSession && !(ledger->SessionUp && ledger->Session == session)) {
            ledger->Drop(token, to, MessageText(Text_Send_DroppedSessionEnded));
            return;
        }
        if (!ZUduvuzConsole()) {
            ledger->Drop(token, to, MessageText(Text_Send_DroppedNoPage));
            return;
        }
        const auto ticket = std::make_shared<TSendTicket>(
            [ledger, token, self, to](bool PHanded, const QString &PReason, const QString &PError) {
                if (PHanded)
                    ledger->Handed.append(token);
                else // a drop raised as an error reaches the callers by chat id through that error
                    ledger->Drop(token, to, PReason, PError.isEmpty());
                if (!PError.isEmpty() && self)
                    self->RaiseSendError(token, PError, to);
            });
        try {
            work(ticket);
        } catch (const std::exception &e) {
            // Raised while handing the send over (the page host refused its command): the send
            // is dropped with that reason. Raised once it was handed, it is no concern of the send.
            if (ticket->Settled())
                throw;
            const auto *own = dynamic_cast<const Exception *>(&e);
            ticket->Dropped(own ? own->Message() : QString::fromUtf8(e.what()));
        } catch (...) {
            if (ticket->Settled())
                throw;
            ticket->Dropped(MessageText(Text_UnknownError));
        }
    });
}

void ZUduvuz::RaiseSendError(quint64 PToken, const QString &PError, const QString &PChatId)
{
    const quint64 outer = std::exchange(FErrorSendToken, PToken);
    QPointer<ZUduvuz> self(this);
    const auto restore = qScopeGuard([&] {
        if (self)
            FErrorSendToken = outer;
    });
    Int_OnErroInterno(this, PError, PChatId);
}

void ZUduvuz::Later(bool PWithPause, std::function<void()> PRun)
{
    int pause = 0;
    if (PWithPause) {
        const int delay = FInjectConfig->AutoDelay();
        pause = delay > 0 ? int(QRandomGenerator::global()->bounded(delay)) : 0;
    }
    if (pause > 0) {
        WorkerHandBack::Start(pause, std::move(PRun));
        return;
    }
    // Without a pause, commands reach the page host in the order they were given (a caption after
    // its file), one after the other.
    static WorkerHandBack::TInOrder waiting; // for the process's page host, whichever it is
    waiting.Later(std::move(PRun));
}

void ZUduvuz::Send(const QString &PNumberPhone, const QString &PMessage, const QString &PEtapa)
{
    PageCommand({Cmd_Send}, {PNumberPhone, PMessage}, !PEtapa.isEmpty());
}

void ZUduvuz::SendFile(const QString &PNumberPhone, const QString &PFileName, const QString &PMessage)
{
    const QString fileName = PFileName, message = PMessage;
    if (!CommandAllowed())
        return;
    const QString prefix = QStringLiteral("SendFile: ");
    QString number;
    if (!AdjustedNumber(PNumberPhone, number, prefix))
        return;
    if (!QFileInfo::exists(fileName.trimmed()) || !QFileInfo(fileName.trimmed()).isFile()) {
        Int_OnErroInterno(this, prefix + MessageFormat(Text_PathInvalid, {fileName}), number);
        return;
    }
    // The data text as UTF-8 bytes: the Base64 takes one byte per character, and the page host can
    // hand a large text to the page in pieces without ever widening it to UTF-16.
    QByteArray data;
    try {
        QFile file(fileName.trimmed());
        if (!file.open(QIODevice::ReadOnly)) {
            Int_OnErroInterno(this, prefix + MessageText(Text_UnknownError), number);
            return;
        }
        const qint64 size = file.size();
        if (size <= 0 || file.atEnd()) {
            Int_OnErroInterno(this, prefix + MessageFormat(Text_Inject_FileError, {number}), number);
            return;
        }
        // Encoded piece by piece straight into the data text, in whole lines.
        const QByteArray head = StrExtFile_Base64Type(fileName).toUtf8();
        data.reserve(qsizetype(head.size() + Base64LinesSize(size)));
        data += head;
        bool first = true;
        while (!file.atEnd()) {
            const QByteArray chunk = file.read(Base64LinesPieceBytes);
            if (chunk.isEmpty() && file.error() != QFileDevice::NoError)
                break;
            AppendBase64Lines(data, chunk, first);
        }
        if (file.error() != QFileDevice::NoError) {
            Int_OnErroInterno(this, prefix + MessageText(Text_UnknownError), number);
            return;
        }
        if (first) {
            Int_OnErroInterno(this, prefix + MessageFormat(Text_Inject_FileError, {number}), number);
            return;
        }
    } catch (...) {
        Int_OnErroInterno(this, prefix + MessageText(Text_UnknownError), number);
        return;
    }
    HandOverSend(number,
                 [number, data = std::move(data), fileName, message, prefix](const TSendTicketPtr &ticket) {
                     RunOnHost({{Cmd_ReadMessages, {number}}});
                     if (TZUduvuzConsole *host = ZUduvuzConsole())
                         host->SendBase64Data(data, {number, fileName, message}, prefix, ticket);
                     else
                         ticket->Dropped(MessageText(Text_Send_DroppedNoPage));
                 });
}

void ZUduvuz::SendBase64(const QString &vBase64, const QString &vNum, const QString &vFileName,
                         const QString &vMess)
{
    PageCommand({Cmd_SendBase64}, {vNum, vFileName, vMess, vBase64});
}

void ZUduvuz::SendLinkPreview(const QString &PNumberPhone, const QString &PVideoLink, const QString &PMessage)
{
    PageCommand({Cmd_SendLinkPreview}, {PNumberPhone, PVideoLink, PMessage});
}

void ZUduvuz::SendLocation(const QString &PNumberPhone, const QString &PLat, const QString &PLng,
                           const QString &PName, const QString &PAddress)
{
    PageCommand({Cmd_SendLocation}, {PNumberPhone, PLat, PLng, PName, PAddress});
}

void ZUduvuz::SendContact(const QString &PPhoneDestiny, const QString &PPhoneContact, const QString &)
{
    // The page takes no name for a shared contact.
    PageCommand({Cmd_SendContact}, {PPhoneDestiny, PPhoneContact});
}

// The step (etapa) of the buttons and lists only decides whether the chat is deleted afterwards.
void ZUduvuz::SendButtons(const QString &phoneNumber, const QString &titleText, const QString &buttons,
                          const QString &footerText, const QString &etapa)
{
    PageCommand({Cmd_SendButtons}, {phoneNumber, titleText, buttons, footerText}, !etapa.isEmpty());
}

void ZUduvuz::SendButtonList(const QString &phoneNumber, const QString &titleText1, const QString &titleText2,
                             const QString &titleButton, const QString &options, const QString &etapa)
{
    PageCommand({Cmd_SendButtonList}, {phoneNumber, titleText1, titleText2, titleButton, options},
                !etapa.isEmpty());
}

void ZUduvuz::sendPool(const QString &PGroupID, const QString &PTitle, const QString &PSurvey)
{
    PageCommand({Cmd_SendPool}, {PGroupID, PTitle, PSurvey});
}

void ZUduvuz::CheckIsValidNumber(const QString &PNumberPhone)
{
    PageCommand({Cmd_CheckIsValidNumber}, {PNumberPhone});
}

void ZUduvuz::NewCheckIsValidNumber(const QString &PNumberPhone)
{
    PageCommand({Cmd_NewCheckIsValidNumber}, {PNumberPhone});
}

QString ZUduvuz::CheckDelivered()
{
    PageCommand({Cmd_CheckDelivered});
    return QString();
}

void ZUduvuz::CheckIsConnected()
{
    PageCommand({Cmd_CheckIsConnected});
}

void ZUduvuz::GetBatteryStatus()
{
    PageCommand({Cmd_GetBatteryLevel});
}

QString ZUduvuz::GetUnReadMessages()
{
    PageCommand({Cmd_GetUnreadMessages});
    return QString();
}

void ZUduvuz::GetChatMessages(const QString &PNumberPhone)
{
    PageCommand({Cmd_GetChatMessages}, {PNumberPhone});
}

void ZUduvuz::GetChatsMessages(const QStringList &PNumbers)
{
    if (!CommandAllowed())
        return;
    QJsonArray ids;
    for (const QString &n : PNumbers) {
        QString number;
        if (AdjustedNumber(n, number))
            ids.append(number);
    }
    if (ids.isEmpty())
        return;
    const QString list = QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact));
    HandOver(false, [list](TZUduvuzConsole *) { RunOnHost({{Cmd_GetChatsMessages, {list}}}); });
}

void ZUduvuz::ReadMessages(const QString &vID)
{
    PageCommand({FInjectConfig->AutoDelete() ? Cmd_DeleteMessages : Cmd_ReadMessages}, {vID});
}

void ZUduvuz::deleteConversation(const QString &PNumberPhone)
{
    PageCommand({Cmd_DeleteMessages}, {PNumberPhone});
}

void ZUduvuz::CleanALLChat(const QString &PNumber)
{
    PageCommand({Cmd_CleanChat}, {PNumber});
}

// The list requests go to the process's page host whichever engine asks, and their answers reach
// the engine that owns the host: the lists belong to the one account logged in there, not to the
// engine that happened to ask.
void ZUduvuz::GetAllContacts()
{
    PageCommand({Cmd_GetAllContacts});
}

void ZUduvuz::GetAllGroups()
{
    PageCommand({Cmd_GetAllGroups});
}

void ZUduvuz::GetAllChats()
{
    PageCommand({Cmd_GetAllChats});
}

const TChatClass *ZUduvuz::GetChat(int Pindex)
{
    if (!CommandAllowed())
        return nullptr;
    const TChatList *list = ZUduvuzConsole()->ChatList();
    if (!list || Pindex < 0 || std::size_t(Pindex) >= list->result().size())
        return nullptr;
    return list->result()[std::size_t(Pindex)].get();
}

// The engine keeps no contact list to index (contacts arrive whole in OnGetAllContactList and
// belong to the application), so this answers nothing; it stays for callers written against it.
const TContactClass *ZUduvuz::GetContact(int)
{
    return nullptr;
}

void ZUduvuz::getProfilePicThumb(const QString &AProfilePicThumbURL)
{
    PageCommand({Cmd_GetProfilePicThumbURL}, {AProfilePicThumbURL});
}

void ZUduvuz::GetMe()
{
    PageCommand({Cmd_fGetMe});
}

void ZUduvuz::GetStatusContact(const QString &PNumber)
{
    PageCommand({Cmd_getStatus}, {PNumber});
}

void ZUduvuz::SetProfileName(const QString &vName)
{
    PageCommand({Cmd_setNewName}, {vName});
}

void ZUduvuz::SetStatus(const QString &vStatus)
{
    PageCommand({Cmd_setNewStatus}, {vStatus});
}

void ZUduvuz::createGroup(const QString &PGroupName, const QString &PParticipantNumber)
{
    PageCommand({Cmd_CreateGroup}, {PGroupName, PParticipantNumber});
}

void ZUduvuz::GroupAddParticipant(const QString &PIDGroup, const QString &PNumber)
{
    PageCommand({Cmd_GroupAddParticipant}, {PIDGroup, PNumber});
}

void ZUduvuz::GroupRemoveParticipant(const QString &PIDGroup, const QString &PNumber)
{
    PageCommand({Cmd_GroupRemoveParticipant}, {PIDGroup, PNumber});
}

void ZUduvuz::GroupPromoteParticipant(const QString &PIDGroup, const QString &PNumber)
{
    PageCommand({Cmd_GroupPromoteParticipant}, {PIDGroup, PNumber});
}

void ZUduvuz::GroupDemoteParticipant(const QString &PIDGroup, const QString &PNumber)
{
    PageCommand({Cmd_GroupDemoteParticipant}, {PIDGroup, PNumber});
}

void ZUduvuz::GroupDelete(const QString &PIDGroup)
{
    PageCommand({Cmd_GroupDelete}, {PIDGroup});
}

void ZUduvuz::GroupLeave(const QString &PIDGroup)
{
    PageCommand({Cmd_GroupLeave}, {PIDGroup});
}

void ZUduvuz::GroupJoinViaLink(const QString &PLinkGroup)
{
    PageCommand({Cmd_GroupJoinViaLink}, {PLinkGroup});
}

void ZUduvuz::GroupRemoveInviteLink(const QString &PIDGroup)
{
    PageCommand({Cmd_revokeGroupInviteLink}, {PIDGroup});
}

void ZUduvuz::GetGroupInviteLink(const QString &PIDGroup)
{
    PageCommand({Cmd_getGroupInviteLink}, {PIDGroup});
}

void ZUduvuz::listGroupContacts(const QString &PIDGroup)
{
    PageCommand({Cmd_listGroupContacts, Cmd_listGroupAdmins}, {PIDGroup});
}

void ZUduvuz::Logtout()
{
    PageCommand({Cmd_Logout});
}

void ZUduvuz::ConsoleClear()
{
    PageCommand({Cmd_consoleClear});
}

bool ZUduvuz::ValueChecked(const TEngineCheck &PCheck, QStringList &PValues)
{
    if (PCheck.Check == TValueCheck::None)
        return true;
    QString &value = PValues[PCheck.Value];
    if (PCheck.Check == TValueCheck::ChatId)
        return AdjustedNumber(QString(value), value);
    if (!value.trimmed().isEmpty())
        return true;
    QString detail;
    for (int i = 0; i < PValues.size(); ++i)
        if (PCheck.Detail & (1u << i))
            detail += PValues.at(i);
    Int_OnErroInterno(this, MessageText(Text_Send_NoContent), detail);
    return false;
}

void ZUduvuz::PageCommand(const QList<TConsoleCommand> &PCommands, QStringList PValues, bool PDeleteChatAfter)
{
    // The values are the call's own copies: the caller's may change while the command waits.
    const TEngineUse &use = CommandDef(PCommands.first()).Engine;
    if (!CommandAllowed())
        return;
    for (const TEngineCheck &check : use.Checks)
        if (!ValueChecked(check, PValues))
            return;
    QList<TPageCommand> commands = WithRead(PCommands.first(), PValues);
    for (qsizetype i = 1; i < PCommands.size(); ++i)
        commands += WithRead(PCommands.at(i), PValues);
    const QList<TPageCommand> after =
        PDeleteChatAfter ? WithRead(Cmd_DeleteMessages, {PValues.value(0)}) : QList<TPageCommand>();
    switch (use.HandOver) {
    case THandOver::Now:
        RunOnHost(commands);
        RunOnHost(after);
        break;
    case THandOver::Paused:
    case THandOver::InOrder:
        HandOver(use.HandOver == THandOver::Paused, [commands, after](TZUduvuzConsole *) {
            RunOnHost(commands);
            RunOnHost(after);
        });
        break;
    case THandOver::Send: {
        // The send's ticket goes with its own command, the one after the read.
        const qsizetype own = use.ReadsFirst ? 1 : 0;
        HandOverSend(PValues.value(0), [commands, after, own](const TSendTicketPtr &ticket) mutable {
            commands[own].Ticket = ticket;
            RunOnHost(commands);
            RunOnHost(after);
        });
        break;
    }
    }
}
