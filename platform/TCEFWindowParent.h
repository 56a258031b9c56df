#pragma once
// The host control of the embedded browser: a plain widget that shows the browser's page and
// fills itself with it. TChromium::CreateBrowser puts the view in; the view goes when the browser
// closes or when this control is destroyed, whichever comes first (the page itself belongs to the
// browser, never to this control).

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
