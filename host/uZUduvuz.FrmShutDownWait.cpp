/*
 * A fixed-size, stay-on-top wait window with a busy bar beside a wrapped text. Show fills in the
 * title and text and centres it, and CloseGuard, when set, can veto both closing and Escape.
 */
#include "host/uZUduvuz.FrmShutDownWait.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>

TShutDownWaitForm::TShutDownWaitForm(QWidget *parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowMinMaxButtonsHint |
                   Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(298, 124);
    auto *layout = new QHBoxLayout(this);
    auto *panel = new QWidget(this);
    panel->setFixedWidth(81);
    auto *panelLayout = new QHBoxLayout(panel);
    auto *busy = new QProgressBar(panel);
    busy->setRange(0, 0); // an endless busy indicator
    busy->setTextVisible(false);
    panelLayout->addWidget(busy, 0, Qt::AlignCenter);
    layout->addWidget(panel);
    FLabel = new QLabel(this);
    FLabel->setWordWrap(true);
    FLabel->setAlignment(Qt::AlignCenter);
    QFont font = FLabel->font();
    font.setPointSize(10);
    FLabel->setFont(font);
    layout->addWidget(FLabel, 1);
}

void TShutDownWaitForm::Show(const QString &PTitle, const QString &PText)
{
    setWindowTitle(PTitle);
    FLabel->setText(PText);
    // On a 1920 by 1080 screen at the origin this moves the window to 811, 478; with no screen its
    // position is left alone.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    show();
}

// Without a guard the window closes. QDialog's own handler calls reject() on a visible dialog, so
// the guard can be asked twice for one close and must give a steady answer.
void TShutDownWaitForm::closeEvent(QCloseEvent *event)
{
    bool canClose = true;
    if (CloseGuard)
        CloseGuard(canClose);
    if (canClose)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

// Escape comes here without a close event, so the guard is asked here too.
void TShutDownWaitForm::reject()
{
    bool canClose = true;
    if (CloseGuard)
        CloseGuard(canClose);
    if (canClose)
        QDialog::reject();
}
