#include "platform/TCEFWindowParent.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QHideEvent>
#include <QMenu>
#include <QVBoxLayout>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineView>

namespace {

// Lets the browser's owner see and change the context menu before it shows.
class TBrowserView : public QWebEngineView
{
public:
    TBrowserView(std::function<void(QMenu *)> BeforeContextMenu, QWidget *parent)
        : QWebEngineView(parent), FBeforeContextMenu(std::move(BeforeContextMenu))
    {}

protected:
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        QMenu *menu = lastContextMenuRequest() ? createStandardContextMenu() : nullptr;
        if (!menu)
            menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        if (FBeforeContextMenu)
            FBeforeContextMenu(menu);
        if (menu->isEmpty()) {
            delete menu;
            return;
        }
        menu->popup(event->globalPos());
    }

    // A hidden host window leaves the page running at full pace: Chromium would otherwise throttle
    // a hidden page's timers to one tick per second (later one per minute), and the page's QR
    // renewal and monitoring run on those timers while the host hides its window.
    void hideEvent(QHideEvent *event) override { QWidget::hideEvent(event); }
    void closeEvent(QCloseEvent *event) override { QWidget::closeEvent(event); }

private:
    std::function<void(QMenu *)> FBeforeContextMenu;
};

} // namespace

TCEFWindowParent::TCEFWindowParent(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

TCEFWindowParent::~TCEFWindowParent()
{
    // The view only shows the page; removing it first keeps it from outliving its page.
    delete FView.data();
}

void TCEFWindowParent::AttachPage(QWebEnginePage *Page, std::function<void(QMenu *)> BeforeContextMenu)
{
    DetachPage();
    auto *view = new TBrowserView(std::move(BeforeContextMenu), this);
    view->setPage(Page);
    layout()->addWidget(view);
    FView = view;
}

void TCEFWindowParent::DetachPage()
{
    delete FView.data();
}
