#pragma once
// The small stay-on-top window the engine shows while it ends the session at shut-down: a busy
// indicator and a line of text. Closing it is allowed only when the engine says so.

#include "engine/uZUduvuz.h"

#include <QDialog>

#include <functional>

class QLabel;

class TShutDownWaitForm : public QDialog, public TZUduvuzShutDownWait
{
    Q_OBJECT
public:
    explicit TShutDownWaitForm(QWidget *parent = nullptr);

    std::function<void(bool &)> CloseGuard;

    void SetCloseGuard(std::function<void(bool &CanClose)> PGuard) override
    {
        CloseGuard = std::move(PGuard);
    }
    // Sets the title and text, centres the window on the screen and shows it.
    void Show(const QString &PTitle, const QString &PText) override;
    void Close() override { close(); }

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    QLabel *FLabel = nullptr;
};
