#include "platform/TChromium.h"

#include "platform/TCEFWindowParent.h"

#include <QMenu>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <array>
#include <cmath>

namespace {

// The browser's zoom steps, as its own zoom keys use them.
constexpr std::array<double, 17> ZoomSteps = {0.25, 1.0 / 3, 0.5,  2.0 / 3, 0.75, 0.8, 0.9, 1.0, 1.1,
                                              1.25, 1.5,     1.75, 2.0,     2.5,  3.0, 4.0, 5.0};
constexpr double ZoomEpsilon = 0.001;

TWindowOpenDisposition ToDisposition(QWebEngineNewWindowRequest::DestinationType Type)
{
    switch (Type) {
    case QWebEngineNewWindowRequest::InNewWindow:
        return TWindowOpenDisposition::NewWindow;
    case QWebEngineNewWindowRequest::InNewTab:
        return TWindowOpenDisposition::NewForegroundTab;
    case QWebEngineNewWindowRequest::InNewDialog:
        return TWindowOpenDisposition::NewPopup;
    case QWebEngineNewWindowRequest::InNewBackgroundTab:
        return TWindowOpenDisposition::NewBackgroundTab;
    }
    return TWindowOpenDisposition::NewWindow;
}

} // namespace

class TChromium::TPage : public QWebEnginePage
{
public:
    TPage(QWebEngineProfile *Profile, TChromium *Owner) : QWebEnginePage(Profile), FOwner(Owner) {}

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceID) override
    {
        const TConsoleLevel mapped = level == ErrorMessageLevel     ? TConsoleLevel::Error
                                     : level == WarningMessageLevel ? TConsoleLevel::Warning
                                                                    : TConsoleLevel::Info;
        // Handed on from the event loop: a handler may wait with events running, and whatever
        // runs then may close the browser and destroy this page, which must not happen while
        // Qt WebEngine is still inside this call.
        QPointer<TChromium> owner(FOwner);
        const TPage *self = this;
        QMetaObject::invokeMethod(
            FOwner,
            [owner, self, mapped, message, sourceID, lineNumber] {
                if (owner && owner->FPage.get() == self)
                    owner->DoConsoleMessage(mapped, message, sourceID, lineNumber);
            },
            Qt::QueuedConnection);
    }

    // The leave-page question also arrives here.
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override
    {
        if (!FOwner->FClosing)
            return QWebEnginePage::javaScriptConfirm(securityOrigin, msg);
        if (FOwner->FForceClose)
            return true;
        const bool leave = QWebEnginePage::javaScriptConfirm(securityOrigin, msg);
        if (!leave)
            FOwner->DoCloseConfirm();
        return leave;
    }

    // Never a window inside the program; requests are reported through newWindowRequested.
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }

private:
    TChromium *FOwner;
};

TChromium::TChromium(QWebEngineProfile *Profile, QObject *parent) : QObject(parent), FProfile(Profile)
{
    FCloseTimer.setSingleShot(true);
    // Through the event loop, so that a handler may destroy this object and its timer.
    connect(&FCloseTimer, &QTimer::timeout, this,
            [this] { QMetaObject::invokeMethod(this, &TChromium::FinishClose, Qt::QueuedConnection); });
}

TChromium::~TChromium()
{
    FCloseTimer.stop();
    DestroyPage();
}

QWebEnginePage *TChromium::Page() const
{
    return FPage.get();
}

bool TChromium::CreateBrowser(TCEFWindowParent *Parent)
{
    if (FPage || FClosing || !FProfile)
        return false;
    FPage = std::make_unique<TPage>(FProfile, this);
    QWebEnginePage *page = FPage.get();
    // Queued, like the console messages: no handler runs inside Qt WebEngine's own call.
    connect(
        page, &QWebEnginePage::titleChanged, this,
        [this, page](const QString &title) {
            // Handlers are called through a copy: one may clear or replace them while it runs.
            if (FPage.get() == page && OnTitleChange) {
                const auto handler = OnTitleChange;
                handler(this, title);
            }
        },
        Qt::QueuedConnection);
    connect(page, &QWebEnginePage::loadStarted, this, [this] { FLoading = true; });
    connect(
        page, &QWebEnginePage::loadStarted, this,
        [this, page] {
            if (FPage.get() == page && OnLoadStart) {
                const auto handler = OnLoadStart;
                handler(this);
            }
        },
        Qt::QueuedConnection);
    // A jump within the document changes the address without any load, and so ends nothing else.
    connect(page, &QWebEnginePage::urlChanged, this, &TChromium::DoLoadingChanged);
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool) { DoLoadingChanged(); });
    connect(
        page, &QWebEnginePage::loadFinished, this,
        [this, page](bool ok) {
            if (FPage.get() == page && OnLoadEnd) {
                const auto handler = OnLoadEnd;
                handler(this, ok);
            }
        },
        Qt::QueuedConnection);
    connect(page, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest &request) {
        DoNewWindow(request.requestedUrl(), ToDisposition(request.destination()), request.isUserInitiated());
    });
    connect(page, &QWebEnginePage::windowCloseRequested, this, [this] {
        // Only a close we asked for counts; the page cannot close itself.
        if (FClosing)
            QMetaObject::invokeMethod(this, &TChromium::FinishClose, Qt::QueuedConnection);
    });
    connect(page, &QWebEnginePage::renderProcessPidChanged, this, &TChromium::DoRenderProcessPid);

    FParent = Parent;
    if (Parent)
        Parent->AttachPage(page, [self = QPointer<TChromium>(this)](QMenu *Model) {
            if (self)
                self->DoBeforeContextMenu(Model);
        });
    if (FDefaultUrl.isValid() && !FDefaultUrl.isEmpty()) {
        MarkLoading();
        page->load(FDefaultUrl);
    }
    // Reported from the event loop, as the caller may install its handlers right after this call.
    QTimer::singleShot(0, this, [this, page] {
        if (FPage.get() != page || FClosing)
            return;
        FInitialized = true;
        if (OnAfterCreated)
            OnAfterCreated(this);
    });
    return true;
}

void TChromium::MarkLoading()
{
    // Set at once: the engine reports the start of a load only later, and code given in between
    // must not run in the document about to be replaced.
    FLoading = true;
}

void TChromium::DoLoadingChanged()
{
    if (FPage && FPage->isLoading())
        return;
    FLoading = false;
    FlushPendingScripts();
}

void TChromium::FlushPendingScripts()
{
    const QList<TPendingScript> pending = std::exchange(FPending, {});
    for (const TPendingScript &script : pending)
        RunNow(script.Code, script.Result);
}

void TChromium::RunNow(const QString &Code, std::function<void(const QVariant &)> Result)
{
    if (!FPage)
        return;
    if (!Result) {
        FPage->runJavaScript(Code, QWebEngineScript::MainWorld);
        return;
    }
    const QWebEnginePage *page = FPage.get();
    QPointer<TChromium> self(this);
    FPage->runJavaScript(Code, QWebEngineScript::MainWorld, [self, page, Result](const QVariant &value) {
        // The engine answers pending calls with an empty value while the page is destroyed. The
        // result is handed on from the event loop, never from inside the engine's own call.
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, page, Result, value] {
                if (self && self->FPage.get() == page)
                    Result(value);
            },
            Qt::QueuedConnection);
    });
}

void TChromium::ExecuteJavaScript(const QString &Code)
{
    EvaluateJavaScript(Code, nullptr);
}

void TChromium::EvaluateJavaScript(const QString &Code, std::function<void(const QVariant &)> Result)
{
    if (!FPage || FClosing)
        return;
    if (FLoading || !FPending.isEmpty()) {
        FPending.append({Code, std::move(Result)});
        return;
    }
    RunNow(Code, std::move(Result));
}

void TChromium::LoadURL(const QUrl &Url)
{
    if (!FPage || FClosing)
        return;
    MarkLoading();
    FPage->load(Url);
}

void TChromium::StopLoad()
{
    if (FPage)
        FPage->triggerAction(QWebEnginePage::Stop);
}

void TChromium::Reload()
{
    if (!FPage || FClosing)
        return;
    MarkLoading();
    FPage->triggerAction(QWebEnginePage::Reload);
}

void TChromium::ReloadIgnoreCache()
{
    if (!FPage || FClosing)
        return;
    MarkLoading();
    FPage->triggerAction(QWebEnginePage::ReloadAndBypassCache);
}

bool TChromium::IsLoading() const
{
    return FPage && (FLoading || FPage->isLoading());
}

QUrl TChromium::DocumentUrl() const
{
    return FPage ? FPage->url() : QUrl();
}

QString TChromium::Title() const
{
    return FPage ? FPage->title() : QString();
}

void TChromium::ResetZoomStep()
{
    if (FPage)
        FPage->setZoomFactor(1.0);
}

void TChromium::DecZoomStep()
{
    if (!FPage)
        return;
    const double current = FPage->zoomFactor();
    for (auto it = ZoomSteps.rbegin(); it != ZoomSteps.rend(); ++it)
        if (*it < current - ZoomEpsilon) {
            FPage->setZoomFactor(*it);
            return;
        }
}

void TChromium::IncZoomStep()
{
    if (!FPage)
        return;
    const double current = FPage->zoomFactor();
    for (double step : ZoomSteps)
        if (step > current + ZoomEpsilon) {
            FPage->setZoomFactor(step);
            return;
        }
}

double TChromium::ZoomFactor() const
{
    return FPage ? FPage->zoomFactor() : 1.0;
}

void TChromium::ShowDevTools(const QPoint &InspectElementAt)
{
    Q_UNUSED(InspectElementAt);
    if (!FPage || FClosing)
        return;
    if (!FDevTools) {
        auto *view = new QWebEngineView;
        auto *devPage = new QWebEnginePage(FProfile, view);
        connect(devPage, &QWebEnginePage::renderProcessPidChanged, this, &TChromium::DoRenderProcessPid);
        view->setPage(devPage);
        view->setAttribute(Qt::WA_DeleteOnClose);
        view->setWindowTitle(QStringLiteral("DevTools"));
        view->resize(900, 600);
        FPage->setDevToolsPage(devPage);
        FDevTools = view;
    }
    FDevTools->show();
    FDevTools->raise();
}

void TChromium::CloseDevTools()
{
    if (!FDevTools)
        return;
    // Its render process must be watched too once the browser closes.
    DoRenderProcessPid(FDevTools->page()->renderProcessPid());
    if (FPage)
        FPage->setDevToolsPage(nullptr);
    delete FDevTools.data();
}

void TChromium::CloseBrowser(bool ForceClose)
{
    if (!FPage || FClosing)
        return;
    FClosing = true;
    FForceClose = ForceClose;
    FInitialized = false;
    FPending.clear();
    FCloseTimer.start(CloseTimeoutMs);
    // Runs beforeunload and unload in the page; the engine then asks to close the window.
    FPage->triggerAction(QWebEnginePage::RequestClose);
}

bool TChromium::DoCloseConfirm()
{
    // The user chose to stay on the page: the close is off.
    FCloseTimer.stop();
    FClosing = false;
    FInitialized = FPage != nullptr;
    return false;
}

void TChromium::FinishClose()
{
    FCloseTimer.stop();
    if (!FPage || !FClosing)
        return;
    QPointer<TChromium> self(this);
    if (OnClose)
        OnClose(this);
    if (!self)
        return; // the handler destroyed the browser, and the page with it
    DestroyPage();
    FClosing = false;
    if (OnBeforeClose)
        OnBeforeClose(this);
}

void TChromium::DestroyPage()
{
    CloseDevTools();
    if (FParent)
        FParent->DetachPage();
    FParent.clear();
    if (FPage) {
        DoRenderProcessPid(FPage->renderProcessPid());
        // Moved out first, so that nothing reaches the page while it is being destroyed.
        std::unique_ptr<TPage> page = std::move(FPage);
        page.reset();
    }
    FInitialized = false;
    FLoading = false;
    FPending.clear();
}

void TChromium::DoRenderProcessPid(qint64 Pid)
{
    if (Pid > 0 && !FRenderPids.contains(Pid))
        FRenderPids.append(Pid);
}

QList<qint64> TChromium::RenderProcessPids() const
{
    QList<qint64> pids = FRenderPids;
    // The engine does not always announce a page's first render process, so ask for the current
    // ones as well.
    for (qint64 current : {RenderProcessPid(), FDevTools ? FDevTools->page()->renderProcessPid() : 0})
        if (current > 0 && !pids.contains(current))
            pids.append(current);
    return pids;
}

qint64 TChromium::RenderProcessPid() const
{
    return FPage ? FPage->renderProcessPid() : 0;
}

void TChromium::DoConsoleMessage(TConsoleLevel Level, const QString &Message, const QString &Source, int Line)
{
    // Through a copy: the handler may clear the member while it runs (a lost login does).
    if (OnConsoleMessage) {
        const auto handler = OnConsoleMessage;
        handler(this, Level, Message, Source, Line);
    }
}

void TChromium::DoBeforeContextMenu(QMenu *Model)
{
    if (OnBeforeContextMenu)
        OnBeforeContextMenu(this, Model);
}

void TChromium::DoNewWindow(const QUrl &Url, TWindowOpenDisposition Disposition, bool UserGesture)
{
    // The request is never accepted, so the engine drops the new page whatever the handler does.
    const bool fromTab = Disposition == TWindowOpenDisposition::NewBackgroundTab ||
                         Disposition == TWindowOpenDisposition::NewWindow;
    const auto handler = fromTab ? OnOpenUrlFromTab : OnBeforePopup;
    if (handler)
        handler(this, Url, Disposition, UserGesture);
}
