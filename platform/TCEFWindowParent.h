#pragma once
// The host control of the embedded browser: a plain widget that shows the browser's page and
// fills itself with it. TChromium::CreateBrowser puts the view in; the view goes when the browser
// closes or when this control is destroyed, whichever comes first (the page itself belongs to the
// browser, never to this control).
//
// Hiding the control (or its window) leaves the page running at full pace, as the page's timers
// matter while the host hides its window. Chromium only counts a page as shown once its view has
// been shown, so a host that keeps its window hidden from the start should show it once first
// (it may hide it right after); until then the page's timers run at most once per second.

#include <QPointer>
#include <QWebEngineView>
#include <QWidget>

class TChromium;

class TCEFWindowParent : public QWidget
{
    Q_OBJECT
public:
    explicit TCEFWindowParent(QWidget *parent = nullptr);
    ~TCEFWindowParent() override;

    // The view showing the page; null before CreateBrowser and after the browser closed.
    QWebEngineView *View() const { return FView.data(); }

private:
    friend class TChromium;
    void AttachBrowser(TChromium *Browser);
    void DetachBrowser();

    QPointer<QWebEngineView> FView;
};
