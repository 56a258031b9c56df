#pragma once
// The page host: the window that owns the embedded browser in which the messaging web client runs.
// It loads the web client, decides when the web login counts as connected, injects the page
// script, runs commands in the page and routes the page's console replies to its owner engine.
// There is one per process, held in FrmConsole.

#include "engine/uZUduvuz.ConsoleHost.h"
#include "engine/uZUduvuz.JS.h"
#include "host/uZUduvuz.FileTransfer.h"
#include "platform/WorkerHandBack.h"
#include "protocol/uZUduvuz.ConsoleCommands.h"
#include "protocol/uZUduvuz.Constant.h"

#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QTimer;
class QWebEngineProfile;
class TCEFSentinel;
class TCEFWindowParent;
class TChatList;
class TChromium;
class TFrmQRCode;
class TJsonRecord;
class TResponseConsoleMessage;

class TFrmConsole : public QWidget, public TZUduvuzConsole, private TScriptRunner
{
    Q_OBJECT
public:
    // Posted for the orderly shutdown, and once the browser's window must go.
    static constexpr QEvent::Type WM_RequestCloseInject = QEvent::Type(33025);
    static constexpr QEvent::Type WM_BrowserDestroy = QEvent::Type(35334);
    static constexpr int ConnectTimeOutMs = 15000;

    explicit TFrmConsole(QWidget *parent = nullptr);
    ~TFrmConsole() override;

    // ---- visual parts ----
    QWidget *Pnl_Geral = nullptr;
    QPointer<TCEFWindowParent> CEFWindowParent1;
    TChromium *Chromium1 = nullptr;
    TCEFSentinel *CEFSentinel1 = nullptr;
    QWidget *Pnl_Top = nullptr;
    QLabel *Img_Brasil = nullptr;
    QLabel *Img_LogoInject = nullptr;
    QLabel *Lbl_Caption = nullptr;
    QLabel *lbl_Versao = nullptr;

    // ---- state ----
    int LPaginaId = 0;
    int Fzoom = 1;
    bool FCanClose = false;
    bool FConectado = false;
    QTimer *FTimerConnect = nullptr;
    QTimer *FTimerMonitoring = nullptr;
    TNotificationCenter FOnNotificationCenter;
    int FCountBattery = 0;
    int FCountBatteryMax = 0;
    TFormQrCodeType FFormType = Ft_Http;
    TTypeHeader FHeaderAtual = Th_None;
    std::unique_ptr<TChatList> FChatList;
    bool FMonitorLowBattry = false;
    bool FgettingContact = false;
    bool FgettingChats = false;
    TOnErroInternal FOnErrorInternal;

    // The QR window: created hidden with the host and gone with it.
    QPointer<TFrmQRCode> FrmQRCode;

    TConsoleOwner *Owner() const { return FOwner; }

    // ---- set-up and lifecycle, as the engine sees them ----
    QObject *ConsoleObject() override { return this; }
    void SetOwner(TConsoleOwner *Value) override;
    void SetNotificationCenter(TNotificationCenter PReceiver) override;
    void SetErrorInternal(TOnErroInternal PReceiver) override;
    void SetMonitorLowBattry(bool Value) override { FMonitorLowBattry = Value; }
    // Both post their message: the work starts from the host's own event handling.
    void RequestCloseInject() override;
    void BrowserDestroyMsg() override;
    void StartSentinel() override;
    void StopDragDrop() override { setAcceptDrops(false); }
    bool IsShowing() const override { return isVisible(); }
    void ShowConsole() override { show(); }
    const TChatList *ChatList() const override { return FChatList.get(); }

    // ---- core operations ----
    void ExecuteJS(const QString &PScript, bool PDirect);
    void ExecuteJSDir(const QString &PScript);
    void SendNotificationCenterDirect(TTypeHeader PValor, TJsonRecord *PSender = nullptr);
    void SetZoom(int Pvalue) override;

    void Connect() override;
    void DisConnect() override;
    void ReloaderWeb() override;
    void StopWebBrowser() override;
    // Acts on the process's page host, like the list requests.
    void ReleaseConnection() override;
    void ResetEvents();
    void Form_Start();
    void Form_Normal();
    // Counts a monitoring tick; true when the battery level is due.
    bool BatteryCheck();

    // ---- QR code capture ----
    void StartQrCode(TFormQrCodeType PQrCodeType, bool PViewForm) override;
    void StopQrCode(TFormQrCodeType PQrCodeType) override;
    // One capture tick: the QR window's timer handler.
    void OnTimerGetQrCode();
    // Run the capture script once, for the web page mode and for the other modes.
    void QRCodeWeb_Start();
    void QRCodeForm_Start();
    // Shows a QR reply record (a TQrCodeClass; anything else is ignored).
    void ProcessQrCode(TJsonRecord *pClass);
    // The operator cancelled in the QR window.
    void Int_FrmQRCodeClose();
    void StopQrCodeTimer() override;
    bool QrCodeFormShowing() const override;
    void ShowQrCodeForm(TFormQrCodeType PType) override;

    // ---- page commands ----
    // The one entry point: builds the command's script from the table and runs it the way the
    // table says. A few commands do more: a large SendBase64 travels in pieces, the list requests
    // are not repeated while one is outstanding, and Logout ends the session.
    // A send's ticket is handed when its script runs in the page and dropped when the script
    // finds no page or waits in a queue that goes (behind a transfer, or queued for later).
    void RunCommand(TConsoleCommand PCommand, const QStringList &PValues = {},
                    TSendTicketPtr PTicket = nullptr) override;
    // A large data text (in bytes) reaches the page in pieces; commands given meanwhile wait behind
    // it. A transfer that fails is reported through the ticket, or without one to the error
    // receiver as PErrorPrefix followed by Text_UnknownError, with the number as detail.
    void SendBase64Data(const QByteArray &PData, const QStringList &PValues, const QString &PErrorPrefix,
                        TSendTicketPtr PTicket = nullptr) override;
    // A data text is on its way to the page in pieces, or commands wait behind one.
    bool TransferRunning() const;

    // ---- console intake ----
    void Chromium1ConsoleMessage(const QString &PMessage);
    void ExecuteCommandConsole(TResponseConsoleMessage *PResponse);
    // Reads a reply of the kind from its result text and hands it on, as the reply-kind table says.
    void HandOnReply(TTypeHeader PKind, const QString &PResult);
    void Chromium1TitleChange(const QString &PTitle);
    // Asks the page whether it is logged in (see the rule in the source); a yes raises Th_Connected
    // once per document.
    // Documents loaded since the browser was created.
    quint64 LoadSerial() const { return FLoadSerial; }

    // Memory figures for the status strip: four lines separated by CR.
    static QString MemoryHint();

protected:
    bool event(QEvent *e) override;
    // Runs a browser event's handler; a deletion asked meanwhile waits until it has returned.
    void InHandler(const std::function<void()> &PHandler);
    void ConsoleIntake(const QString &PMessage);
    void closeEvent(QCloseEvent *e) override;
    void changeEvent(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    // Builds the command's script from the table and runs it by the command's mode.
    void ExecuteCommand(TConsoleCommand PCommand, const QStringList &PValues = {},
                        TSendTicketPtr PTicket = nullptr);
    // ExecuteJS with the ticket of the send the script belongs to (may be null).
    void RunJS(const QString &PScript, bool PDirect, TSendTicketPtr PTicket);
    // A list request, not repeated while one is outstanding.
    void RequestList(TConsoleCommand PCommand);
    // The replies the host takes in itself: the contacts go to the owner, the chat lists clear
    // their request (the whole list is kept), the QR code goes to its window, a lost login ends
    // the intake, the invitation link goes to the owner as text.
    using TTakeReply = void (TFrmConsole::*)(TTypeHeader PKind, const TResponseConsoleMessage &PResponse);
    static const std::pair<TTypeHeader, TTakeReply> HostKinds[];
    void TakeContacts(TTypeHeader PKind, const TResponseConsoleMessage &PResponse);
    void TakeChatList(TTypeHeader PKind, const TResponseConsoleMessage &PResponse);
    void TakeQrCode(TTypeHeader PKind, const TResponseConsoleMessage &PResponse);
    void TakeConnectionChange(TTypeHeader PKind, const TResponseConsoleMessage &PResponse);
    void TakeInviteLink(TTypeHeader PKind, const TResponseConsoleMessage &PResponse);
    void InstallEvents();
    void EnsureWindowParent();
    // The orderly close (WM_RequestCloseInject) and the end of the browser's window
    // (WM_BrowserDestroy).
    void CloseInject();
    void DestroyBrowserWindow();
    void TimerConnectTick();
    void TimerMonitoringTick();
    // The web login is gone: both timers stop, page output is no longer taken in, and the owner
    // is told with Th_ForceDisconnect.
    void LoginLost();
    void PageLoggedIn();
    void PageLoadStarted();
    void RunQueuedScripts();

    // ---- the page as the file transfer sees it ----
    bool PageOpen() const override;
    void RunScript(const QString &PScript) override;
    void EvaluateScript(const QString &PScript, std::function<void(const QVariant &)> PResult) override;

    TConsoleOwner *FOwner = nullptr;
    std::unique_ptr<QWebEngineProfile> FProfile;
    TFileTransfer *FFileTransfer = nullptr;
    quint64 FLoadSerial = 0;
    int FHandlerDepth = 0;
    bool FDeleteAfterHandler = false;
    // Console lines in page order: one that arrives while another is handled waits its turn.
    WorkerHandBack::TInOrder FConsoleQueue;
    // Queued commands waiting for their turn; they go with this host.
    WorkerHandBack::TInOrder FQueuedScripts;
    // Login questions under way, by document; true when a title changed while one was out.
};

// Whether the page host hands a popup's address to the system: web addresses only.
bool PopupGoesToSystem(const QUrl &PUrl);

// The one page host of the process (null while there is none).
extern TFrmConsole *FrmConsole;
