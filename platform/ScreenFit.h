#pragma once
// Windows that fit the screen they show on. A window designed for a larger desktop (the web
// client's window is 1000 x 605) would lose its bottom on a netbook screen of 1024 x 600; here it
// is made as large as wanted but never larger than the screen's free area (without panels and
// docks) less the window's frame.

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace ScreenFit {

// The largest size up to `wanted` whose framed window fits `available`.
QSize Fitted(const QSize &wanted, const QRect &available, const QMargins &frame);

// Resizes the window to `wanted` fitted to its screen (with `fixed`, the size is also fixed, as for
// a window that must not be resized) and, when it is showing, moves it so that all of it, frame
// included, lies in the free area. Before the window is shown its frame is not known: a usual
// title bar and border are allowed for.
void FitWindow(QWidget *window, const QSize &wanted, bool fixed = false);

} // namespace ScreenFit
