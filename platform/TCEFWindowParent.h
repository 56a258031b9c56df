#pragma once
// The host control of the embedded browser: a plain widget that shows the browser's page and
// fills itself with it. TChromium::CreateBrowser puts the view in; the view goes when the browser
// closes or when this control is destroyed, whichever comes first (the page itself belongs to the
// browser, never to this control). The control knows the page only, not the browser, so that the
// browser depends on its host control and not the other way round.
//
// Hiding the control (or its window) leaves the page running at full pace, as the page's timers
// matter while the host hides its window. Chromium only counts a page as shown once its view has
// been shown, so a host that keeps its window hidden from the start should show it once first
// (it may hide it right after); until then the page's timers run at most once per second.

#include <QPointer>
#include <QWebEngineView>
#include <QWidget>

#include <functional>

class QMenu;
class QWebEnginePage;

class TCEFWindowParent : public QWidget
{
    Q_OBJECT
public:
    explicit TCEFWindowParent(QWidget *parent = nullptr);
    ~TCEFWindowParent() override;

    // The view showing the page; null before CreateBrowser and after the browser closed.
    QWebEngineView *View() const { return FView.data(); }

    // Shows Page in a new view, in place of any earlier one. BeforeContextMenu gets each context
    // menu before it shows; a menu it leaves empty is not shown. Called by the page's browser.
    void AttachPage(QWebEnginePage *Page, std::function<void(QMenu *)> BeforeContextMenu);
    // Removes the view; the page stays with its browser.
    void DetachPage();

private:
    QPointer<QWebEngineView> FView;
};
