#pragma once
// Paints a widget at most once per interval while it changes faster than that. A campaign writes a
// log line and moves the progress bar for every contact, and painting both each time (the progress
// bar paints at once on every new value) took longer than the rest of the contact's work. The
// widget's content changes at once; only its picture waits, never longer than the interval.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QWidget;

class TPinturaEspacada : public QObject
{
public:
    // Lives as long as the widget.
    TPinturaEspacada(QWidget *widget, int intervaloMs);

    // Call before each change of the widget: the first change after a quiet interval paints as
    // usual, later ones are painted together when the interval is over.
    void VaiMudar();

    int IntervaloMs() const { return FIntervalo; }

private:
    QWidget *FWidget;
    int FIntervalo;
    QElapsedTimer FUltima;
    QTimer FTimer;
};
