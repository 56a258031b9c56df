#include "platform/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace ScreenFit {

namespace {

// A window manager's title bar and border, for a window not yet shown.
const QMargins UsualFrame(4, 30, 4, 4);

QMargins FrameOf(const QWidget *window)
{
    if (window->isVisible() && window->windowHandle()) {
        const QMargins margins = window->windowHandle()->frameMargins();
        if (!margins.isNull())
            return margins;
        // Shown without decorations (offscreen, a frameless window manager).
        return QMargins();
    }
    return UsualFrame;
}

} // namespace

QSize Fitted(const QSize &wanted, const QRect &available, const QMargins &frame)
{
    const QSize room = available.size().shrunkBy(frame);
    return wanted.boundedTo(room.expandedTo(QSize(1, 1)));
}

void FitWindow(QWidget *window, const QSize &wanted, bool fixed)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        fixed ? window->setFixedSize(wanted) : window->resize(wanted);
        return;
    }
    const QRect available = screen->availableGeometry();
    const QMargins frame = FrameOf(window);
    const QSize size = Fitted(wanted, available, frame);
    if (fixed)
        window->setFixedSize(size);
    else
        window->resize(size);
    if (!window->isVisible())
        return;
    // The frame's top-left corner, kept where the whole frame fits.
    const QRect framed(window->pos(), size.grownBy(frame));
    const int x = qBound(available.left(), framed.left(), available.right() + 1 - framed.width());
    const int y = qBound(available.top(), framed.top(), available.bottom() + 1 - framed.height());
    if (x != framed.left() || y != framed.top())
        window->move(x, y);
}

} // namespace ScreenFit
