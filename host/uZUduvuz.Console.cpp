#include "host/uZUduvuz.Console.h"

#include "engine/uZUduvuz.ConfigCEF.h"
#include "host/uZUduvuz.FrmQRCode.h"
#include "platform/BrowserProfile.h"
#include "platform/Exceptions.h"
#include "platform/ProcessMemory.h"
#include "platform/ScreenFit.h"
#include "platform/TApplication.h"
#include "platform/TCEFSentinel.h"
#include "platform/TCEFWindowParent.h"
#include "platform/TChromium.h"
#include "platform/Waits.h"
#include "platform/WorkerHandBack.h"
#include "protocol/uZUduvuz.Classes.h"
#include "protocol/uZUduvuz.ConsoleLog.h"
#include "protocol/uZUduvuz.ReplyKinds.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMetaObject>
#include <QPixmap>
#include <QScopeGuard>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineProfile>

#include <algorithm>
#include <utility>

TFrmConsole *FrmConsole = nullptr;

namespace {

// Exceptions must not unwind through Qt or the browser: they go to the default error dialog.
template <class F> void Guarded(F &&f)
{
    try {
        f();
    } catch (...) {
        TApplication::HandleCurrentException();
    }
}

// Runs a step whose failure does not matter to the caller.
template <class F> void Quietly(F &&f)
{
    try {
        f();
    } catch (...) {
    }
}

void SetTimerEnabled(QTimer *PTimer, bool PEnabled)
{
    if (PEnabled)
        PTimer->start();
    else
        PTimer->stop();
}

// Page text as it goes into the console log: its line breaks are written as escapes, so a page can
// never start a line of its own there and pass it off as an entry of the log.
QString LogText(QString PText)
{
    PText.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    PText.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    for (const QChar c : {QChar(0x0b), QChar(0x0c), QChar(0x85), QChar(0x2028), QChar(0x2029)})
        PText.replace(c, QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')));
    return PText;
}

// Whether a reported title is the page address, which the browser shows (in full or without its
// scheme and folders, as "web.example.com/" or "index.html?x=1") as a document's first title until
// the document sets its own.
bool IsAddressTitle(const QString &PTitle, const QUrl &PPage)
{
    if (PTitle.isEmpty() || PTitle.contains(QLatin1Char(' ')))
        return false;
    if (!PTitle.contains(QLatin1Char('.')) && !PTitle.contains(QLatin1Char('/')))
        return false;
    return PPage.toString().endsWith(PTitle) || PPage.toDisplayString().endsWith(PTitle);
}

} // namespace

bool PopupGoesToSystem(const QUrl &PUrl)
{
    const QString scheme = PUrl.scheme().toLower();
    return PUrl.isValid() && !PUrl.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

TFrmConsole::TFrmConsole(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Talvecast – WhatsApp Web"));
    ScreenFit::FitWindow(this, QSize(873, 516));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Pnl_Geral = new QWidget(this);
    Pnl_Geral->setObjectName(QStringLiteral("Pnl_Geral"));
    auto *geral = new QVBoxLayout(Pnl_Geral);
    geral->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Pnl_Geral, 1);

    Pnl_Top = new QWidget(this);
    Pnl_Top->setObjectName(QStringLiteral("Pnl_Top"));
    auto *strip = new QHBoxLayout(Pnl_Top);
    strip->setContentsMargins(4, 1, 4, 1);
    Img_Brasil = new QLabel(QStringLiteral("BR"), Pnl_Top);
    Img_LogoInject = new QLabel(QStringLiteral("ZUduvuz"), Pnl_Top);
    Lbl_Caption = new QLabel(Pnl_Top);
    Lbl_Caption->setAlignment(Qt::AlignCenter);
    Lbl_Caption->setCursor(Qt::PointingHandCursor);
    lbl_Versao = new QLabel(Pnl_Top);
    lbl_Versao->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    strip->addWidget(Img_Brasil);
    strip->addWidget(Img_LogoInject);
    strip->addWidget(Lbl_Caption, 1);
    strip->addWidget(lbl_Versao);
    layout->addWidget(Pnl_Top);
    for (QLabel *label : {Img_Brasil, Img_LogoInject, Lbl_Caption, lbl_Versao}) {
        label->setMouseTracking(true);
        label->installEventFilter(this);
    }

    Fzoom = 1;
    FCanClose = false;
    FCountBattery = 0;

    // The web login must survive a restart, so the program keeps its profile on disk; without a
    // started runtime configuration (tools, tests) the profile lives in memory.
    if (GlobalCEFApp && GlobalCEFApp->Initialized())
        FProfile = CreatePersistentProfile(GlobalCEFApp->EffectiveCachePath(),
                                           GlobalCEFApp->EffectiveUserDataPath());
    else
        FProfile = CreateOffTheRecordProfile();
    Chromium1 = new TChromium(FProfile.get(), this);
    CEFSentinel1 = new TCEFSentinel(this);
    EnsureWindowParent();

    Chromium1->OnAfterCreated = [this](TChromium *) { FTimerConnect->start(); };
    Chromium1->OnBeforeClose = [this](TChromium *Sender) { CEFSentinel1->Start(Sender); };
    Chromium1->OnClose = [this](TChromium *) {
        // The browser's window goes in the host's own event handling, not inside the close chain.
        QCoreApplication::postEvent(this, new QEvent(WM_BrowserDestroy));
    };
    Chromium1->OnBeforePopup = [](TChromium *, const QUrl &TargetUrl, TWindowOpenDisposition, bool) {
        // The page never opens windows inside the program; web links go to the system's browser.
        // Any other scheme (file, a registered program's own) is the page's to ask for, not to get.
        if (PopupGoesToSystem(TargetUrl))
            QDesktopServices::openUrl(TargetUrl);
        else
            LogAdd(LogText(TargetUrl.toString()), QStringLiteral("POPUP RECUSADO"));
    };
    Chromium1->OnBeforeContextMenu = [](TChromium *, QMenu *Model) { Model->clear(); };
    CEFSentinel1->OnClose = [this](TCEFSentinel *) { QCoreApplication::postEvent(this, new QCloseEvent); };
    InstallEvents();

    if (GlobalCEFApp) {
        GlobalCEFApp->SetChromium(Chromium1);
        Chromium1->SetDefaultUrl(QUrl::fromUserInput(GlobalCEFApp->WebClientUrl));
    }

    FTimerConnect = new QTimer(this);
    FTimerConnect->setInterval(1000);
    connect(FTimerConnect, &QTimer::timeout, this, [this] { Guarded([this] { TimerConnectTick(); }); });
    FTimerMonitoring = new QTimer(this);
    FTimerMonitoring->setInterval(10000);
    connect(FTimerMonitoring, &QTimer::timeout, this, [this] { Guarded([this] { TimerMonitoringTick(); }); });
    FCountBatteryMax = (60 / (FTimerMonitoring->interval() / 1000)) * 3;
    FFileTransfer = new TFileTransfer(*this, this);
    FFileTransfer->OnBeforeCommand = [this] { RunQueuedScripts(); };
    FFileTransfer->OnFailed = [this](const QString &PErrorPrefix, const QString &PNumber) {
        if (FOnErrorInternal)
            FOnErrorInternal(this, PErrorPrefix + MessageText(Text_UnknownError), PNumber);
    };

    FrmQRCode = new TFrmQRCode(this);
    FrmQRCode->setWindowFlag(Qt::Window);
    FrmQRCode->OnTimerGetQrCode = [this] { OnTimerGetQrCode(); };
    FrmQRCode->CLoseForm = [this] { Int_FrmQRCodeClose(); };

    if (!FrmConsole)
        FrmConsole = this;
}

TFrmConsole::~TFrmConsole()
{
    if (FrmConsole == this)
        FrmConsole = nullptr;
    FQueuedScripts.Clear(); // queued commands find no host from here on
    Quietly([this] {
        // The QR window may close for good now; it goes with the host and calls nothing back.
        if (FrmQRCode) {
            FrmQRCode->PodeFechar = true;
            FrmQRCode->FTimerGetQrCode->stop();
            FrmQRCode->OnTimerGetQrCode = nullptr;
            FrmQRCode->CLoseForm = nullptr;
        }
    });
    FTimerConnect->stop();
    FTimerMonitoring->stop();
    // A transfer under way ends here without a word: its callbacks find neither host nor transfer.
    delete FFileTransfer;
    FFileTransfer = nullptr;
    ResetEvents();
    Chromium1->OnClose = nullptr;
    Chromium1->OnBeforeClose = nullptr;
    CEFSentinel1->OnClose = nullptr;
    // The browser goes before its profile.
    if (GlobalCEFApp && GlobalCEFApp->Chromium() == Chromium1)
        Quietly([] { GlobalCEFApp->SetChromium(nullptr); });
    delete CEFWindowParent1.data();
    delete Chromium1;
    Chromium1 = nullptr;
    FProfile.reset();
    // The end is announced once the host is gone for good, from the event loop: a receiver that
    // starts a new session on it must find no host, and nothing may call into this half-destroyed
    // one. Every queued command finds no host from here on.
    FHeaderAtual = Th_Destroy;
    if (FOnNotificationCenter) {
        TNotificationCenter receiver = std::move(FOnNotificationCenter);
        FOnNotificationCenter = nullptr;
        const auto announce = [receiver] { Guarded([&] { receiver(Th_Destroy, QString(), nullptr); }); };
        if (QCoreApplication::instance())
            QMetaObject::invokeMethod(QCoreApplication::instance(), announce, Qt::QueuedConnection);
        else
            announce();
    }
}

void TFrmConsole::EnsureWindowParent()
{
    if (CEFWindowParent1)
        return;
    CEFWindowParent1 = new TCEFWindowParent(Pnl_Geral);
    CEFWindowParent1->setObjectName(QStringLiteral("CEFWindowParent1"));
    Pnl_Geral->layout()->addWidget(CEFWindowParent1);
    CEFWindowParent1->setVisible(true);
}

void TFrmConsole::InHandler(const std::function<void()> &PHandler)
{
    ++FHandlerDepth;
    Guarded([&] { PHandler(); });
    if (--FHandlerDepth == 0 && FDeleteAfterHandler) {
        FDeleteAfterHandler = false;
        deleteLater();
    }
}

void TFrmConsole::ConsoleIntake(const QString &PMessage)
{
    // Lines are taken one after the other, in the order the page wrote them: a line that arrives
    // while another is handled (its decoding pauses and lets the event loop run) waits its turn.
    FConsoleQueue.Now([this, PMessage] {
        InHandler([&] { Chromium1ConsoleMessage(PMessage); });
        // A lost login stops the intake: what the page wrote after it is not taken.
        if (!Chromium1 || !Chromium1->OnConsoleMessage)
            FConsoleQueue.Clear();
    });
}

void TFrmConsole::InstallEvents()
{
    Chromium1->OnConsoleMessage = [this](TChromium *, TConsoleLevel, const QString &Message, const QString &,
                                         int) { ConsoleIntake(Message); };
    Chromium1->OnOpenUrlFromTab = [](TChromium *, const QUrl &, TWindowOpenDisposition, bool) {
        // Dropped by the browser layer for every disposition; nothing to open.
    };
    Chromium1->OnTitleChange = [this](TChromium *, const QString &Title) {
        InHandler([&] { Chromium1TitleChange(Title); });
    };
    Chromium1->OnLoadStart = [this](TChromium *) { InHandler([this] { PageLoadStarted(); }); };
}

void TFrmConsole::ResetEvents()
{
    if (!Chromium1)
        return;
    Chromium1->OnConsoleMessage = nullptr;
    Chromium1->OnOpenUrlFromTab = nullptr;
    Chromium1->OnTitleChange = nullptr;
    Chromium1->OnLoadStart = nullptr;
    Chromium1->OnLoadEnd = nullptr;
}

void TFrmConsole::SetNotificationCenter(TNotificationCenter PReceiver)
{
    FOnNotificationCenter = std::move(PReceiver);
}

void TFrmConsole::SetErrorInternal(TOnErroInternal PReceiver)
{
    FOnErrorInternal = std::move(PReceiver);
}

void TFrmConsole::SetOwner(TConsoleOwner *Value)
{
    if (Value == FOwner)
        return;
    FOwner = Value;
    if (FOwner && (!GlobalCEFApp || !FOwner->ScriptReady()))
        throw Exception(MessageText(Text_Console_GlobalCEFMissing));
}

// ---- core operations --------------------------------------------------------------------------

void TFrmConsole::ExecuteJS(const QString &PScript, bool PDirect)
{
    RunJS(PScript, PDirect, nullptr);
}

namespace {

// A send's script ran in the page, or found none.
void Ran(const TSendTicketPtr &PTicket)
{
    if (PTicket)
        PTicket->Handed();
}

void NoPage(const TSendTicketPtr &PTicket)
{
    if (PTicket)
        PTicket->Dropped(MessageText(Text_Send_DroppedNoPage));
}

} // namespace

void TFrmConsole::RunJS(const QString &PScript, bool PDirect, TSendTicketPtr PTicket)
{
    if (GlobalCEFApp && GlobalCEFApp->ErrorInt) {
        NoPage(PTicket);
        return;
    }
    if (!FConectado)
        throw Exception(MessageText(Text_Console_NotConnected));
    if (!Chromium1->HasBrowser()) {
        NoPage(PTicket);
        return;
    }
    if (TransferRunning()) {
        // A data text is on its way to the page in pieces: nothing given later may overtake it.
        // Queued or not, the script has then waited its turn in the event loop, away from its
        // caller's stack; it runs in the order it was given, or is dropped like a queued command
        // whose hand-back finds no browser. A send dropped with the transfer's queue is reported
        // by its ticket.
        FFileTransfer->Behind([this, PScript, PTicket] {
            if ((GlobalCEFApp && GlobalCEFApp->ErrorInt) || !FConectado || !Chromium1->HasBrowser()) {
                NoPage(PTicket);
                return;
            }
            Chromium1->ExecuteJavaScript(PScript);
            Ran(PTicket);
        });
        return;
    }
    if (PDirect) {
        Chromium1->ExecuteJavaScript(PScript);
        Ran(PTicket);
        return;
    }
    // Runs later from the UI thread's queue, never inside the caller's stack, and in the order the
    // commands were given (a read before a delete).
    FQueuedScripts.Later([this, PScript, PTicket] {
        if (!Chromium1 || !Chromium1->HasBrowser()) {
            NoPage(PTicket);
            return;
        }
        Chromium1->ExecuteJavaScript(PScript);
        Ran(PTicket);
    });
}

void TFrmConsole::ExecuteJSDir(const QString &PScript)
{
    if (Chromium1 && Chromium1->HasBrowser())
        Chromium1->ExecuteJavaScript(PScript);
}

void TFrmConsole::SendNotificationCenterDirect(TTypeHeader PValor, TJsonRecord *PSender)
{
    FHeaderAtual = PValor;
    if (FOnNotificationCenter)
        FOnNotificationCenter(PValor, QString(), PSender);
    QCoreApplication::processEvents();
}

void TFrmConsole::SetZoom(int Pvalue)
{
    if (Pvalue == Fzoom)
        return;
    Fzoom = Pvalue;
    Chromium1->ResetZoomStep();
    for (int i = 0; i < -Pvalue; ++i)
        Chromium1->DecZoomStep();
}

void TFrmConsole::Form_Start()
{
    LPaginaId = 0;
    Pnl_Geral->setEnabled(true);
    // Designed for 1000 x 605; a smaller screen keeps the whole window, its bottom included.
    ScreenFit::FitWindow(this, QSize(1000, 605), true);
}

void TFrmConsole::Form_Normal()
{
    if (FOwner)
        SetZoom(FOwner->Zoom());
    Pnl_Geral->setEnabled(true);
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    ScreenFit::FitWindow(this, QSize(1000, 605));
    LPaginaId = 20;
}

bool TFrmConsole::BatteryCheck()
{
    if (!FConectado)
        return false;
    if (++FCountBattery > FCountBatteryMax) {
        FCountBattery = 0;
        return true;
    }
    return false;
}

// ---- QR code capture ----------------------------------------------------------------------------

void TFrmConsole::QRCodeWeb_Start()
{
    ExecuteJS(QStringLiteral(
                  "try {let AQrCode = document.getElementsByTagName(\"canvas\")[0].toDataURL(\"image/png\");"
                  "console.log(JSON.stringify({\"name\":\"getQrCodeWEB\",\"result\":{AQrCode}}));}"
                  "catch(e){console.log(\"carregando qrcode...\")}"),
              true);
}

void TFrmConsole::QRCodeForm_Start()
{
    ExecuteJS(QStringLiteral(
                  "try {let AQrCode = document.getElementsByTagName(\"canvas\")[0].toDataURL(\"image/png\");"
                  "console.log(JSON.stringify({\"name\":\"getQrCode\",\"result\":{AQrCode}}));}"
                  "catch(e){console.log(\"Carregando qrcode web\")}"),
              true);
}

void TFrmConsole::OnTimerGetQrCode()
{
    if (!FrmQRCode)
        return;
    QPointer<TFrmConsole> self(this);
    FrmQRCode->FTimerGetQrCode->stop();
    try {
        if (FFormType == Ft_Http)
            QRCodeWeb_Start();
        else
            QRCodeForm_Start();
    } catch (...) {
        // The page may not be ready yet; the next tick tries again.
    }
    if (self && FrmQRCode)
        FrmQRCode->FTimerGetQrCode->start();
}

void TFrmConsole::Int_FrmQRCodeClose()
{
    if (FFormType == Ft_Desktop)
        StopWebBrowser();
}

void TFrmConsole::ProcessQrCode(TJsonRecord *pClass)
{
    auto *record = dynamic_cast<TQrCodeClass *>(pClass);
    if (!record || !FrmQRCode)
        return;
    if (record->Tags() & (TQR_Http | TQR_Img)) {
        FrmQRCode->hide();
        return;
    }
    TResultQRCodeClass *payload = record->Result();
    if (!payload || !payload->AImageDif())
        return;
    try {
        payload->InjectWorking() = true;
        FrmQRCode->Timg_QrCode->setPixmap(QPixmap::fromImage(QrCodeImage(*payload)));
        FrmQRCode->SetView(FrmQRCode->Timg_QrCode);
        if (FOwner)
            FOwner->DoGetQrCode(this, payload);
    } catch (...) {
        // A handler's failure does not stop the capture.
    }
}

void TFrmConsole::StartQrCode(TFormQrCodeType PQrCodeType, bool PViewForm)
{
    // Notifying and pausing process events, in which the host may go.
    QPointer<TFrmConsole> self(this);
    FFormType = PQrCodeType;
    if (PQrCodeType == Ft_Http) {
        if (FrmQRCode)
            FrmQRCode->hide();
        SendNotificationCenterDirect(Th_ConnectingFt_HTTP);
        if (!self)
            return;
        try {
            QRCodeWeb_Start();
        } catch (...) {
            // Not connected yet: the page shows its own code anyway.
        }
        if (self && PViewForm)
            show();
        return;
    }
    SleepNoFreeze(30);
    if (!self)
        return;
    if (PQrCodeType == Ft_None && !(FOwner && FOwner->HasGetQrCode()))
        throw Exception(MessageText(Text_Console_NoQrCodeHandler));
    SendNotificationCenterDirect(Th_ConnectingFt_Desktop);
    if (self && FrmQRCode && !FrmQRCode->isVisible())
        FrmQRCode->ShowForm(PQrCodeType);
}

void TFrmConsole::StopQrCode(TFormQrCodeType PQrCodeType)
{
    QPointer<TFrmConsole> self(this);
    if (FrmQRCode)
        FrmQRCode->hide();
    if (self && PQrCodeType == Ft_Http)
        DisConnect();
}

void TFrmConsole::StopQrCodeTimer()
{
    if (FrmQRCode)
        FrmQRCode->FTimerGetQrCode->stop();
}

bool TFrmConsole::QrCodeFormShowing() const
{
    return FrmQRCode && FrmQRCode->isVisible();
}

void TFrmConsole::ShowQrCodeForm(TFormQrCodeType PType)
{
    if (FrmQRCode)
        FrmQRCode->ShowForm(PType);
}

// ---- lifecycle ----------------------------------------------------------------------------------

void TFrmConsole::Connect()
{
    if (GlobalCEFApp && GlobalCEFApp->ErrorInt)
        return;
    if (FConectado)
        return;
    // Without an address the browser would load nothing and the QR phase would wait forever.
    if (!Chromium1->DefaultUrl().isValid() || Chromium1->DefaultUrl().isEmpty())
        throw Exception(MessageText(Text_Console_NoWebClientUrl));
    Form_Start();
    QPointer<TFrmConsole> self(this);
    SendNotificationCenterDirect(Th_Connecting);
    if (!self)
        return;

    QElapsedTimer elapsed;
    elapsed.start();
    EnsureWindowParent();
    FConectado = Chromium1->CreateBrowser(CEFWindowParent1);
    for (;;) {
        FConectado = Chromium1->Initialized();
        if (FConectado || elapsed.elapsed() >= ConnectTimeOutMs)
            break;
        SleepNoFreeze(10);
        if (!self)
            return;
    }
    SetTimerEnabled(FTimerMonitoring, FConectado);
    if (!FConectado) {
        SendNotificationCenterDirect(Th_Disconnected);
        throw Exception(MessageText(Text_Console_BrowserCreateError));
    }
    InstallEvents();
}

void TFrmConsole::DisConnect()
{
    if (!FConectado)
        return;
    QPointer<TFrmConsole> self(this);
    Quietly([this] {
        StopQrCodeTimer();
        ClearLastQrcodeCtr();
    });
    Quietly([this] {
        FTimerConnect->stop();
        FTimerMonitoring->stop();
    });
    // The page goes: a transfer under way cannot finish, and what waited behind it is dropped like
    // any command that finds no page; dropped files are reported as not sent.
    FFileTransfer->Abandon();
    if (!self)
        return;
    // Qt WebEngine has no message loop of its own to quit; stopping the page's monitor is enough.
    Quietly([this] { RunCommand(Cmd_StopMonitor); });
    Quietly([this] { Chromium1->StopLoad(); });
    Quietly([this] { Chromium1->CloseBrowser(true); });
    SleepNoFreeze(200);
    if (!self)
        return;
    LPaginaId = 0;
    FConectado = false;
}

void TFrmConsole::StopWebBrowser()
{
    LPaginaId = 0;
    Quietly([this] { RunCommand(Cmd_StopMonitor); });
    Quietly([this] {
        FTimerConnect->stop();
        FTimerMonitoring->stop();
        Chromium1->StopLoad();
    });
    SendNotificationCenterDirect(Th_Abort);
    LPaginaId = 0;
}

void TFrmConsole::ReloaderWeb()
{
    if (!FConectado)
        return;
    Chromium1->StopLoad();
    Chromium1->ReloadIgnoreCache();
}

void TFrmConsole::ReleaseConnection()
{
    TFrmConsole *host = FrmConsole;
    if (!host)
        return;
    host->FgettingContact = false;
    QCoreApplication::processEvents();
    host->SendNotificationCenterDirect(Th_Initialized);
}

void TFrmConsole::TimerConnectTick()
{
    FTimerConnect->stop();
    bool reenable = true;
    QPointer<TFrmConsole> self(this);
    auto finish = [&] {
        if (self)
            SetTimerEnabled(FTimerConnect, reenable);
    };
    try {
        if (FOwner && FOwner->StatusServerConnected()) {
            ExecuteJSDir(FOwner->JSScript().join(QLatin1Char('\n')));
            SleepNoFreeze(40);
            if (self && FOwner)
                FOwner->DoAfterInjectJS();
            if (self && FOwner)
                RunCommand(Cmd_StartMonitor, {QString::number(FOwner->SecondsMonitor())});
            SleepNoFreeze(40);
            if (self) {
                reenable = false;
                SendNotificationCenterDirect(Th_Initializing);
            }
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void TFrmConsole::TimerMonitoringTick()
{
    if (ApplicationTerminating())
        return;
    FTimerMonitoring->stop();
    QPointer<TFrmConsole> self(this);
    try {
        if (FOwner && FOwner->StatusInitialized()) {
            if (FMonitorLowBattry && BatteryCheck())
                RunCommand(Cmd_GetBatteryLevel);
            RunCommand(Cmd_ISLoggedin);
        }
    } catch (...) {
        if (self)
            SetTimerEnabled(FTimerMonitoring, FConectado);
        throw;
    }
    if (self)
        SetTimerEnabled(FTimerMonitoring, FConectado);
}

void TFrmConsole::RequestCloseInject()
{
    QCoreApplication::postEvent(this, new QEvent(WM_RequestCloseInject));
}

void TFrmConsole::BrowserDestroyMsg()
{
    QCoreApplication::postEvent(this, new QEvent(WM_BrowserDestroy));
}

void TFrmConsole::StartSentinel()
{
    if (CEFSentinel1 && Chromium1)
        CEFSentinel1->Start(Chromium1);
}

void TFrmConsole::CloseInject()
{
    QPointer<TFrmConsole> self(this);
    FCanClose = false;
    SendNotificationCenterDirect(Th_Disconnecting);
    if (!self)
        return;
    ResetEvents();
    hide();
    // Without a browser nothing will report its end; the wait would only run into the engine's
    // own time limit.
    const bool browserAlive = Chromium1->HasBrowser() || Chromium1->Closing();
    DisConnect();
    if (browserAlive && self && !Chromium1->Closing() && Chromium1->HasBrowser())
        Quietly([this] { Chromium1->CloseBrowser(true); });
    while (browserAlive && self && FHeaderAtual != Th_Destroying && !ApplicationTerminating())
        SleepNoFreeze(20);
    if (!self)
        return;
    SleepNoFreeze(200);
    if (!self)
        return;
    FCanClose = true;
    // When the sentinel still watches the browser's processes, its report closes the window, so the
    // host goes only once nothing of its browser is left running.
    if (!CEFSentinel1->Running())
        close();
}

void TFrmConsole::DestroyBrowserWindow()
{
    QPointer<TFrmConsole> self(this);
    delete CEFWindowParent1.data();
    SleepNoFreeze(10);
    if (!self)
        return;
    SendNotificationCenterDirect(Th_Disconnected);
    if (!self)
        return;
    SleepNoFreeze(150);
    if (!self)
        return;
    SendNotificationCenterDirect(Th_Destroying);
    if (!self)
        return;
    SleepNoFreeze(10);
}

// ---- window events ------------------------------------------------------------------------------

bool TFrmConsole::event(QEvent *e)
{
    // A handler of this host is still on the stack (a wait inside it let the event loop run): the
    // host goes once that handler has returned.
    if (e->type() == QEvent::DeferredDelete && FHandlerDepth > 0) {
        FDeleteAfterHandler = true;
        return true;
    }
    if (e->type() == WM_RequestCloseInject) {
        Guarded([this] { CloseInject(); });
        return true;
    }
    if (e->type() == WM_BrowserDestroy) {
        Guarded([this] { DestroyBrowserWindow(); });
        return true;
    }
    return QWidget::event(e);
}

void TFrmConsole::closeEvent(QCloseEvent *e)
{
    if (!FCanClose) {
        e->ignore();
        hide();
        return;
    }
    e->accept();
    deleteLater();
}

void TFrmConsole::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        QTimer::singleShot(0, this, [this] { hide(); });
    }
}

void TFrmConsole::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    Lbl_Caption->setText(MessageText(Text_Console_Caption));
    lbl_Versao->setText(QStringLiteral("V. ") + ZUduvuzJS::EngineVersion());
}

bool TFrmConsole::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::MouseButtonRelease) {
        if (watched == Lbl_Caption)
            Chromium1->ShowDevTools(QPoint(width(), height()));
        else if (watched == Img_LogoInject)
            Chromium1->ExecuteJavaScript(QStringLiteral("console.clear();"));
    } else if (e->type() == QEvent::MouseMove || e->type() == QEvent::Enter) {
        if (watched == lbl_Versao || watched == Img_LogoInject || watched == Img_Brasil)
            lbl_Versao->setToolTip(MemoryHint());
    }
    return QWidget::eventFilter(watched, e);
}

// ---- page commands ------------------------------------------------------------------------------

void TFrmConsole::RunCommand(TConsoleCommand PCommand, const QStringList &PValues, TSendTicketPtr PTicket)
{
    switch (PCommand) {
    case Cmd_SendBase64:
        // A large data text given as text travels in pieces as well, when it is plain ASCII.
        if (PValues.size() == 4 && PValues.at(3).size() >= Base64PiecesThreshold &&
            std::all_of(PValues.at(3).cbegin(), PValues.at(3).cend(),
                        [](QChar c) { return c.unicode() < 0x80; })) {
            SendBase64Data(PValues.at(3).toLatin1(), PValues.mid(0, 3), QStringLiteral("SendBase64: "),
                           std::move(PTicket));
            return;
        }
        break;
    case Cmd_GetAllContacts:
    case Cmd_GetAllGroups:
    case Cmd_GetAllChats:
        // The list requests act on the process's page host, whichever host is asked.
        if (FrmConsole)
            FrmConsole->RequestList(PCommand);
        return;
    case Cmd_Logout:
        ExecuteCommand(Cmd_Logout);
        // The page reloads without its script, so nothing would ever report that the login is gone
        // and the engine would go on taking the session for ready: handled like a login lost on
        // the phone.
        LoginLost();
        return;
    default:
        break;
    }
    ExecuteCommand(PCommand, PValues, std::move(PTicket));
}

void TFrmConsole::ExecuteCommand(TConsoleCommand PCommand, const QStringList &PValues, TSendTicketPtr PTicket)
{
    const TCommandDef &def = CommandDef(PCommand);
    if (def.ChecksConnected && !FConectado)
        throw Exception(MessageText(Text_Console_NotConnected));
    const QString script = BuildConsoleCommand(PCommand, PValues);
    switch (def.Mode) {
    case TCommandMode::Now:
        RunJS(script, true, std::move(PTicket));
        break;
    case TCommandMode::Queued:
        RunJS(script, false, std::move(PTicket));
        break;
    case TCommandMode::Direct:
        if (Chromium1 && Chromium1->HasBrowser())
            Ran(PTicket);
        else
            NoPage(PTicket);
        ExecuteJSDir(script);
        break;
    }
}

void TFrmConsole::RequestList(TConsoleCommand PCommand)
{
    // The contact and chat lists are asked for once until their reply (or, for the contacts, the
    // next release) clears the flag.
    bool *outstanding = PCommand == Cmd_GetAllContacts ? &FgettingContact
                        : PCommand == Cmd_GetAllChats  ? &FgettingChats
                                                       : nullptr;
    if (outstanding) {
        if (*outstanding)
            return;
        *outstanding = true;
    }
    ExecuteCommand(PCommand);
}

void TFrmConsole::SendBase64Data(const QByteArray &PData, const QStringList &PValues,
                                 const QString &PErrorPrefix, TSendTicketPtr PTicket)
{
    if (!FConectado)
        throw Exception(MessageText(Text_Console_NotConnected));
    TBase64Body body;
    if (PValues.size() != 3 || !TFileTransfer::GoesInPieces(PData, body)) {
        ExecuteCommand(Cmd_SendBase64, PValues + QStringList{QString::fromUtf8(PData)}, std::move(PTicket));
        return;
    }
    // The checks of ExecuteJS, as for a command that goes at once.
    if ((GlobalCEFApp && GlobalCEFApp->ErrorInt) || !Chromium1->HasBrowser()) {
        NoPage(PTicket);
        return;
    }
    FFileTransfer->Send(PData, body, PValues, PErrorPrefix, std::move(PTicket));
}

bool TFrmConsole::TransferRunning() const
{
    return FFileTransfer && FFileTransfer->Running();
}

bool TFrmConsole::PageOpen() const
{
    return Chromium1 && Chromium1->HasBrowser() && !Chromium1->Closing();
}

void TFrmConsole::RunScript(const QString &PScript)
{
    if (Chromium1 && Chromium1->HasBrowser())
        Chromium1->ExecuteJavaScript(PScript);
}

void TFrmConsole::EvaluateScript(const QString &PScript, std::function<void(const QVariant &)> PResult)
{
    QPointer<TFrmConsole> self(this);
    Chromium1->EvaluateJavaScript(PScript, [self, PResult = std::move(PResult)](const QVariant &value) {
        if (!self)
            return;
        // From the event loop, never inside the browser's own call.
        QMetaObject::invokeMethod(
            self.data(),
            [self, PResult, value] {
                if (self)
                    Guarded([&] { PResult(value); });
            },
            Qt::QueuedConnection);
    });
}

void TFrmConsole::RunQueuedScripts()
{
    // Queued before the transfer began, so they go before its command; their hand-backs then find
    // nothing left to run.
    FQueuedScripts.RunAll();
}

void TFrmConsole::LoginLost()
{
    FTimerConnect->stop();
    FTimerMonitoring->stop();
    ResetEvents();
    if (FOnNotificationCenter)
        FOnNotificationCenter(Th_ForceDisconnect, QString(), nullptr);
}

// ---- console intake -----------------------------------------------------------------------------

// The "logged in" rule: the web client is taken as logged in on the fourth title of a document
// (the address, the client's own title, its pairing or sync view, then the logged-in view). The
// load start counts the address as the first title, because a reload does not report it, and an
// address reported as a title is not counted again; so the count is the same after a first load, a
// reload and a restored login. Each new document starts counting afresh and needs its script
// injected again.
void TFrmConsole::Chromium1TitleChange(const QString &PTitle)
{
    if (LPaginaId < 20 && Chromium1 && IsAddressTitle(PTitle, Chromium1->DocumentUrl()))
        return;
    ++LPaginaId; // past 20 once the document was taken as logged in
    if (LPaginaId > 3 && LPaginaId < 10) {
        PageLoggedIn();
        return;
    }
    if (LPaginaId <= 3 && FFormType == Ft_Http)
        SetZoom(-2);
}

void TFrmConsole::PageLoggedIn()
{
    Form_Normal();
    // The script goes into this document as soon as the owner takes the session as connected.
    FTimerConnect->start();
    if (FOnNotificationCenter)
        SendNotificationCenterDirect(Th_Connected);
}

void TFrmConsole::PageLoadStarted()
{
    // A new document: whatever was injected is gone and the login is decided afresh. Its address
    // is its first title.
    ++FLoadSerial;
    LPaginaId = 1;
    if (!FConectado)
        return;
    FTimerConnect->start();
    // An owner that took the session as connected or ready hears that it is connecting again, so
    // its status never claims a script the page no longer has.
    if (FOwner && (FOwner->StatusServerConnected() || FOwner->StatusInitialized()))
        SendNotificationCenterDirect(Th_Connecting);
}

void TFrmConsole::Chromium1ConsoleMessage(const QString &PMessage)
{
    switch (ConsoleLineAction(PMessage)) {
    case TConsoleLineAction::Ignore:
        LogAdd(LogText(PMessage), QStringLiteral("CONSOLE IGNORADO"));
        return;
    case TConsoleLineAction::Drop:
        return;
    case TConsoleLineAction::Route:
        break;
    }
    LogAdd(LogText(PMessage), QStringLiteral("CONSOLE"));
    // Freed on every path, also when routing fails.
    const auto response = std::make_unique<TResponseConsoleMessage>(PMessage);
    ExecuteCommandConsole(response.get());
}

const std::pair<TTypeHeader, TFrmConsole::TTakeReply> TFrmConsole::HostKinds[] = {
    {Th_GetAllContacts, &TFrmConsole::TakeContacts},
    {Th_GetAllChats, &TFrmConsole::TakeChatList},
    {Th_GetUnreadMessages, &TFrmConsole::TakeChatList},
    {Th_getUnreadMessagesFromMe, &TFrmConsole::TakeChatList},
    {Th_GetQrCodeForm, &TFrmConsole::TakeQrCode},
    {Th_GetQrCodeWEB, &TFrmConsole::TakeQrCode},
    {Th_OnChangeConnect, &TFrmConsole::TakeConnectionChange},
    {Th_GetGroupInviteLink, &TFrmConsole::TakeInviteLink},
};

void TFrmConsole::ExecuteCommandConsole(TResponseConsoleMessage *PResponse)
{
    if (!PResponse || PResponse->JsonString().isEmpty() || PResponse->JsonString() == ConsoleEmptyResult)
        return;
    const TTypeHeader kind = PResponse->TypeHeader();
    const QString result = PResponse->Result();
    if (kind == Th_None) {
        if (!result.isEmpty()) {
            LogAdd(LogText(result), MessageText(Text_Console_UnknownClass));
            if (FOnErrorInternal)
                FOnErrorInternal(this, MessageText(Text_Console_UnknownReply), result);
        }
        return;
    }
    if (result == ConsoleEmptyResult) {
        LogAdd(LogText(PResponse->JsonString()), QStringLiteral("CONSOLE"));
        return;
    }
    if (kind != Th_GetQrCodeForm && kind != Th_GetQrCodeWEB && FrmQRCode)
        FrmQRCode->hide();

    // The kinds the host takes in itself; every other goes on as the reply-kind table says.
    for (const auto &[hostKind, take] : HostKinds) {
        if (hostKind == kind) {
            (this->*take)(kind, *PResponse);
            return;
        }
    }
    HandOnReply(kind, result);
}

void TFrmConsole::HandOnReply(TTypeHeader PKind, const QString &PResult)
{
    // Each record, read into its kind's class from the reply-kind table, lives until its
    // notification returns.
    const TReplyCarries carries = ReplyCarries(PKind);
    if (carries == TReplyCarries::Nothing)
        return;
    if (ReplyDelivery(PKind) == TReplyDelivery::Direct) {
        if (!FOnNotificationCenter)
            return;
        const auto record = ReadReplyRecord(PKind, PResult);
        if (carries == TReplyCarries::Value)
            FOnNotificationCenter(PKind, ReplyValue(PKind, *record), nullptr);
        else
            FOnNotificationCenter(PKind, QString(), record.get());
        return;
    }
    const auto record = ReadReplyRecord(PKind, PResult);
    SendNotificationCenterDirect(PKind, record.get());
}

void TFrmConsole::TakeContacts(TTypeHeader, const TResponseConsoleMessage &PResponse)
{
    const auto record = MakeReply<Th_GetAllContacts>(PResponse.Result());
    if (FOwner)
        FOwner->DoGetAllContactList(record.get());
}

void TFrmConsole::TakeChatList(TTypeHeader PKind, const TResponseConsoleMessage &PResponse)
{
    // The flag is cleared even when a receiver fails, or no chat list would be asked again.
    const auto clear = qScopeGuard([this] { FgettingChats = false; });
    if (PKind != Th_GetAllChats) {
        HandOnReply(PKind, PResponse.Result());
        return;
    }
    // The whole chat list is kept for GetChat; the old one goes before the new one is read.
    FChatList.reset();
    FChatList = MakeReply<Th_GetAllChats>(PResponse.Result());
    SendNotificationCenterDirect(PKind, FChatList.get());
}

void TFrmConsole::TakeQrCode(TTypeHeader, const TResponseConsoleMessage &PResponse)
{
    Quietly([&] {
        // A reply that is no QR record shows nothing.
        TQrCodeClass record(PResponse.JsonString());
        ProcessQrCode(&record);
    });
    SendNotificationCenterDirect(Th_GetQrCodeWEB, nullptr);
}

void TFrmConsole::TakeConnectionChange(TTypeHeader, const TResponseConsoleMessage &PResponse)
{
    bool connected;
    {
        connected = MakeReply<Th_OnChangeConnect>(PResponse.Result())->Result();
    }
    if (!connected)
        LoginLost();
}

void TFrmConsole::TakeInviteLink(TTypeHeader, const TResponseConsoleMessage &PResponse)
{
    if (FOwner)
        FOwner->DoGetInviteGroup(PResponse.Result());
}

// ---- status strip -------------------------------------------------------------------------------

QString TFrmConsole::MemoryHint()
{
    const ProcessMemory::TFigures m = ProcessMemory::Read();
    const auto mb = [](quint64 bytes) { return QString::number(bytes / 1048576) + QStringLiteral(" Mb"); };
    return MessageText(Text_Memory_Used) + mb(m.Used) + QLatin1Char('\r') + MessageText(Text_Memory_Total) +
           mb(m.Total) + QLatin1Char('\r') + MessageText(Text_Memory_Available) + mb(m.Available) +
           QLatin1Char('\r') + MessageText(Text_Memory_Load) + QString::number(m.Load) + QStringLiteral(" %");
}
