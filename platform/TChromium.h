#pragma once
// The embedded browser: one web page in a given profile, shown in a TCEFWindowParent, with the
// operations and events the page host relies on. Qt WebEngine raises everything on the UI thread,
// so every event below runs there too.
//
// Life: CreateBrowser makes the page, shows it in the host control and loads DefaultUrl;
// OnAfterCreated follows from the event loop and Initialized() turns true. CloseBrowser lets the
// page run its unload handlers, then raises OnClose (the host removes its window), destroys the
// page and raises OnBeforeClose (the host starts a TCEFSentinel with RenderProcessPids() to learn
// when the render process has ended). Destroying the object without CloseBrowser also destroys
// the page; the profile must outlive the object.
//
// The program sets Qt::AA_ShareOpenGLContexts before it creates QApplication, as Qt WebEngine
// requires; Chromium switches come from the runtime configuration, not from here.
//
// Popups: the page never gets a window inside the program. Script windows and links with a
// target are reported through OnBeforePopup (window.open, target=_blank) or OnOpenUrlFromTab
// (links opened with a modifier key or the middle button) and then dropped: nothing is loaded,
// and a window that window.open handed to the page is closed at once.
//
// Title changes, console messages, load starts and ends and script results reach their handlers
// from the event loop, never from inside Qt WebEngine's own call, and only while the page that
// raised them is still this browser's page: a handler may wait with events running, close the
// browser and so destroy the page without pulling it from under the engine.
//
// Title changes: each change of the page title as Chromium sees it. While a new document has no
// title yet its address counts as the title (the file name for a local file), so a page load
// usually reports the address first and then the document's title; setting the same title again
// is no change.

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QWebEngineView>
#include <functional>
#include <memory>

class QMenu;
class QWebEnginePage;
class QWebEngineProfile;
class TCEFWindowParent;

// How the page asked to show a new page.
enum class TWindowOpenDisposition {
    NewForegroundTab, // window.open without features, target=_blank
    NewBackgroundTab, // link with Ctrl or the middle button
    NewPopup,         // window.open with window features
    NewWindow         // link with Shift
};

enum class TConsoleLevel { Info, Warning, Error };

class TChromium : public QObject
{
    Q_OBJECT
public:
    explicit TChromium(QWebEngineProfile *Profile, QObject *parent = nullptr);
    ~TChromium() override;

    QWebEngineProfile *Profile() const { return FProfile; }

    // Address that CreateBrowser loads.
    QUrl DefaultUrl() const { return FDefaultUrl; }
    void SetDefaultUrl(const QUrl &Value) { FDefaultUrl = Value; }

    // Makes the page inside Parent (which may be null: a page without a view still runs) and
    // loads DefaultUrl. False when a page already exists or a close is under way.
    bool CreateBrowser(TCEFWindowParent *Parent);
    // A page exists and is not closing; turns true when OnAfterCreated is raised.
    bool Initialized() const { return FInitialized; }
    bool HasBrowser() const { return FPage != nullptr; }
    bool Closing() const { return FClosing; }

    // Runs Code in the main frame's page world, without a result. Code given while a page load
    // is under way waits for the load to end (finished, failed or stopped) and then runs in the
    // new document, in the order given; code never runs in a document that is being replaced.
    // Without a page nothing is run. Uncaught errors show up as console messages.
    void ExecuteJavaScript(const QString &Code);
    // Like ExecuteJavaScript, and hands the script's completion value (converted to QVariant:
    // null for undefined, functions and errors) to Result on the UI thread. Result is never
    // called when there is no page or the page goes away first.
    void EvaluateJavaScript(const QString &Code, std::function<void(const QVariant &)> Result);

    void LoadURL(const QUrl &Url);
    void StopLoad();
    void Reload();
    void ReloadIgnoreCache();
    bool IsLoading() const;
    QUrl DocumentUrl() const;
    QString Title() const;

    // Zoom in the browser's own steps (25% to 500%); Reset returns to 100%.
    void ResetZoomStep();
    void DecZoomStep();
    void IncZoomStep();
    double ZoomFactor() const;

    // Developer tools in a window of their own. The engine has no inspect-at-point without a
    // context menu, so InspectElementAt is accepted for the caller's sake and not used.
    void ShowDevTools(const QPoint &InspectElementAt = QPoint());
    void CloseDevTools();
    QWebEngineView *DevToolsView() const { return FDevTools.data(); }

    // Starts the close. The page runs its beforeunload and unload handlers; with ForceClose
    // no leave-page question is asked, without it a question the user answers with "stay"
    // cancels the close. A page that does not answer within CloseTimeoutMs is closed anyway.
    void CloseBrowser(bool ForceClose);
    int CloseTimeoutMs = 5000;

    // Render process of the page now (0 when none), and every one it has used, for the sentinel.
    qint64 RenderProcessPid() const;
    QList<qint64> RenderProcessPids() const;

    // The underlying page for the host's needs not covered here; null without a page.
    QWebEnginePage *Page() const;

    // Called by the host control's view with the menu it is about to show.
    void DoBeforeContextMenu(QMenu *Model);

    std::function<void(TChromium *Sender)> OnAfterCreated;
    // The page has unloaded and is about to be destroyed; the host removes its window now.
    std::function<void(TChromium *Sender)> OnClose;
    // The page is destroyed; its render process ends shortly.
    std::function<void(TChromium *Sender)> OnBeforeClose;
    std::function<void(TChromium *Sender, const QUrl &TargetUrl, TWindowOpenDisposition Disposition,
                       bool UserGesture)>
        OnBeforePopup;
    std::function<void(TChromium *Sender, const QUrl &TargetUrl, TWindowOpenDisposition Disposition,
                       bool UserGesture)>
        OnOpenUrlFromTab;
    // Model is the menu about to be shown; a handler that clears it suppresses the menu.
    std::function<void(TChromium *Sender, QMenu *Model)> OnBeforeContextMenu;
    std::function<void(TChromium *Sender, const QString &Title)> OnTitleChange;
    std::function<void(TChromium *Sender, TConsoleLevel Level, const QString &Message, const QString &Source,
                       int Line)>
        OnConsoleMessage;
    // A load of the main frame started (a new document: first load, reload or navigation).
    std::function<void(TChromium *Sender)> OnLoadStart;
    // A load of the main frame ended (Ok false: failed or stopped).
    std::function<void(TChromium *Sender, bool Ok)> OnLoadEnd;

private:
    class TPage;
    friend class TPage;

    void DoConsoleMessage(TConsoleLevel Level, const QString &Message, const QString &Source, int Line);
    bool DoCloseConfirm(); // leave-page question while closing
    void DoNewWindow(const QUrl &Url, TWindowOpenDisposition Disposition, bool UserGesture);
    void DoLoadingChanged();
    void DoRenderProcessPid(qint64 Pid);
    void FlushPendingScripts();
    void RunNow(const QString &Code, std::function<void(const QVariant &)> Result);
    void MarkLoading();
    void FinishClose();
    void DestroyPage();

    QWebEngineProfile *FProfile;
    QUrl FDefaultUrl;
    std::unique_ptr<TPage> FPage;
    QPointer<TCEFWindowParent> FParent;
    QPointer<QWebEngineView> FDevTools;
    QList<qint64> FRenderPids;
    struct TPendingScript
    {
        QString Code;
        std::function<void(const QVariant &)> Result;
    };
    QList<TPendingScript> FPending;
    bool FLoading = false;
    bool FInitialized = false;
    bool FClosing = false;
    bool FForceClose = false;
    QTimer FCloseTimer;
};
