#include "app/uPinturaEspacada.h"

#include <QWidget>

TPinturaEspacada::TPinturaEspacada(QWidget *widget, int intervaloMs)
    : QObject(widget), FWidget(widget), FIntervalo(intervaloMs)
{
    FTimer.setSingleShot(true);
    connect(&FTimer, &QTimer::timeout, this, [this] {
        FWidget->setUpdatesEnabled(true); // paints what changed meanwhile
        FUltima.start();
    });
}

void TPinturaEspacada::VaiMudar()
{
    if (FTimer.isActive())
        return;
    if (!FUltima.isValid() || FUltima.elapsed() >= FIntervalo) {
        FUltima.start();
        return;
    }
    // While updates are off, neither update() nor repaint() paints; turning them on again paints.
    FWidget->setUpdatesEnabled(false);
    FTimer.start(int(FIntervalo - FUltima.elapsed()));
}
