#pragma once
// The page host: the window that owns the embedded browser in which the messaging web client runs.
// It loads the web client, decides when the web login counts as connected, injects the page
// script, runs commands in the page and routes the page's console replies to its owner engine.
// There is one per process, held in FrmConsole.

#include "bridge/uZUduvuz.ConsoleCommands.h"
#include "bridge/uZUduvuz.JS.h"
#include "engine/uZUduvuz.Constant.h"
#include "platform/WorkerHandBack.h"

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

class TFrmConsole : public QWidget
{
    Q_OBJECT
public:
    // Posted by the engine for the orderly shutdown, and by the host to itself once the browser's
    // window must go.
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
    void SetOwner(TConsoleOwner *Value);

    // ---- core operations ----
    void ExecuteJS(const QString &PScript, bool PDirect, const QString &Purl = QStringLiteral("about:blank"),
                   int pStartline = 0);
    void ExecuteJSDir(const QString &PScript, const QString &Purl = QStringLiteral("about:blank"),
                      int pStartline = 0);
    void SendNotificationCenterDirect(TTypeHeader PValor, TJsonRecord *PSender = nullptr);
    void SetZoom(int Pvalue);

    void Connect();
    void DisConnect();
    void ReloaderWeb();
    void StopWebBrowser();
    void ReleaseConnection();
    void ResetEvents();
    void Form_Start();
    void Form_Normal();
    // Counts a monitoring tick; true when the battery level is due.
    bool BatteryCheck();

    // ---- QR code capture ----
    void StartQrCode(TFormQrCodeType PQrCodeType, bool PViewForm);
    void StopQrCode(TFormQrCodeType PQrCodeType);
    // One capture tick: the QR window's timer handler.
    void OnTimerGetQrCode();
    // Run the capture script once, for the web page mode and for the other modes.
    void QRCodeWeb_Start();
    void QRCodeForm_Start();
    // Shows a QR reply record (a TQrCodeClass; anything else is ignored).
    void ProcessQrCode(TJsonRecord *pClass);
    // The operator cancelled in the QR window.
    void Int_FrmQRCodeClose();
    void StopQrCodeTimer();
    bool QrCodeFormShowing() const;
    void ShowQrCodeForm(TFormQrCodeType PType);

    // ---- commands ----
    void Send(const QString &vNum, const QString &vText);
    void SendBase64(const QString &vBase64, const QString &vNum, const QString &vFileName,
                    const QString &vText);
    // SendBase64 for a data text held as UTF-8 bytes (a file's Base64 with its media prefix). A large
    // one reaches the page in pieces; commands given meanwhile wait behind it. A transfer that fails
    // is reported to the error receiver as PErrorPrefix followed by Text_UnknownError, with vNum as
    // detail.
    void SendBase64Data(const QByteArray &vBase64, const QString &vNum, const QString &vFileName,
                        const QString &vText, const QString &PErrorPrefix = QStringLiteral("SendBase64: "));
    // A data text is on its way to the page in pieces, or commands wait behind one.
    bool TransferRunning() const { return FTransfer || !FBehindTransfer.isEmpty(); }
    // The longest wait for one piece to be taken in by the page.
    int TransferPieceTimeOutMs = 60000;
    void SendButtons(const QString &phoneNumber, const QString &titleText, const QString &buttons,
                     const QString &footerText, const QString &etapa = QString());
    void SendButtonList(const QString &phoneNumber, const QString &titleText1, const QString &titleText2,
                        const QString &titleButton, const QString &options, const QString &etapa = QString());
    void SendContact(const QString &vNumDest, const QString &vNum, const QString &vNameContact = QString());
    void SendLinkPreview(const QString &vNum, const QString &vLinkPreview, const QString &vText);
    void SendLocation(const QString &vNum, const QString &vLat, const QString &vLng, const QString &vName,
                      const QString &vAddress);
    void SendPool(const QString &vGroupID, const QString &vTitle, const QString &vSurvey);
    void CheckIsValidNumber(const QString &vNumber);
    void NewCheckIsValidNumber(const QString &vNumber);
    void CheckIsConnected();
    void CheckDelivered();
    void ISLoggedin();
    void GetAllContacts(bool PIgnorarLeitura1 = false);
    void GetAllGroups(bool PIgnorarLeitura1 = false);
    void GetAllChats();
    void GetUnreadMessages();
    void GetBatteryLevel();
    void GetMyNumber();
    void GetProfilePicThumbURL(const QString &AProfilePicThumbURL);
    void ReadMessages(const QString &vID);
    void DeleteMessages(const QString &vID);
    void ReadMessagesAndDelete(const QString &vID);
    void CreateGroup(const QString &vGroupName, const QString &PParticipantNumber);
    void GroupAddParticipant(const QString &vIDGroup, const QString &vNumber);
    void GroupRemoveParticipant(const QString &vIDGroup, const QString &vNumber);
    void GroupPromoteParticipant(const QString &vIDGroup, const QString &vNumber);
    void GroupDemoteParticipant(const QString &vIDGroup, const QString &vNumber);
    void GroupDelete(const QString &vIDGroup);
    void GroupJoinViaLink(const QString &vLinkGroup);
    void GroupLeave(const QString &vIDGroup);
    void listGroupContacts(const QString &vIDGroup);
    void listGroupAdmins(const QString &vIDGroup);
    void getGroupInviteLink(const QString &vIDGroup);
    void revokeGroupInviteLink(const QString &vIDGroup);
    void setNewName(const QString &newName);
    void setNewStatus(const QString &newStatus);
    void fGetMe();
    void getStatus(const QString &vTelefone);
    void CleanChat(const QString &vTelefone);
    void Logout();
    void consoleClear();
    void StartMonitor(int Seconds);
    void StopMonitor();

    // ---- console intake ----
    void Chromium1ConsoleMessage(const QString &PMessage);
    void ExecuteCommandConsole(TResponseConsoleMessage *PResponse);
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
    void RunCommand(TConsoleCommand PCommand, const QStringList &PValues = {});
    void InstallEvents();
    void EnsureWindowParent();
    void RequestCloseInject();
    void BrowserDestroyMsg();
    void TimerConnectTick();
    void TimerMonitoringTick();
    // The web login is gone: both timers stop, page output is no longer taken in, and the owner
    // is told with Th_ForceDisconnect.
    void LoginLost();
    void PageLoggedIn();
    void PageLoadStarted();

    // ---- data texts in pieces ----
    struct TBase64Transfer;
    // A command that came while a transfer ran: a script or another transfer.
    struct TBehindItem
    {
        QString Script;
        QString Url;
        int StartLine = 0;
        std::shared_ptr<TBase64Transfer> Transfer;
    };
    void StartTransfer(std::shared_ptr<TBase64Transfer> PTransfer);
    void SendNextPiece();
    void PieceTaken(const std::shared_ptr<TBase64Transfer> &PTransfer, qint64 PExpected,
                    const QVariant &PValue);
    void FinishTransfer();
    // Ends the running transfer without its command; the page's holder is emptied.
    void AbortTransfer(bool PReport);
    void ReportTransferFailed(const TBase64Transfer &PTransfer);
    void RunQueuedScripts();
    void RunBehindTransfer();

    TConsoleOwner *FOwner = nullptr;
    std::unique_ptr<QWebEngineProfile> FProfile;
    std::shared_ptr<TBase64Transfer> FTransfer;
    QList<TBehindItem> FBehindTransfer;
    QTimer *FTransferTimer = nullptr;
    quint64 FTransferSerial = 0;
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
