/*
 * Implements the dialog service's presenter with Qt's message box and file dialogs. One table
 * serves message boxes in both directions: the caller's button bits select the Qt buttons, and the
 * pressed button is looked up again to give the result code. Each dialog takes the active window
 * as its parent and blocks until it is answered.
 */
#include "platform/WidgetDialogs.h"

#include "platform/DialogService.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace {

QMessageBox::Icon IconOf(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning:
        return QMessageBox::Warning;
    case TMsgDlgType::mtError:
        return QMessageBox::Critical;
    case TMsgDlgType::mtInformation:
        return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation:
        return QMessageBox::Question;
    case TMsgDlgType::mtCustom:
        // Leaves the switch to share the no-icon result with values outside the enum.
        break;
    }
    return QMessageBox::NoIcon;
}

struct TButtonMap
{
    TMsgDlgBtn Button;
    QMessageBox::StandardButton Qt;
    TModalResult Result;
};

const TButtonMap ButtonMap[] = {
    {mbYes, QMessageBox::Yes, mrYes},
    {mbNo, QMessageBox::No, mrNo},
    {mbOK, QMessageBox::Ok, mrOk},
    {mbCancel, QMessageBox::Cancel, mrCancel},
    {mbAbort, QMessageBox::Abort, mrAbort},
    {mbRetry, QMessageBox::Retry, mrRetry},
    {mbIgnore, QMessageBox::Ignore, mrIgnore},
};

class TWidgetPresenter : public Dialogs::TPresenter
{
public:
    // The cast also fails on a null instance, so this is false before an application exists as
    // well as under a console one.
    bool CanShow() const override { return qobject_cast<QApplication *>(QCoreApplication::instance()); }

    QString ApplicationTitle() const override
    {
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            return QGuiApplication::applicationDisplayName();
        return QCoreApplication::applicationName();
    }

    int MessageBox(const QString &text, TMsgDlgType type, int buttons, const QString &caption) override
    {
        QMessageBox box(IconOf(type), caption, text, QMessageBox::NoButton, QApplication::activeWindow());
        // For mbYes | mbNo this adds Yes and No, and pressing No returns mrNo below.
        for (const TButtonMap &map : ButtonMap)
            if (buttons & map.Button)
                box.addButton(map.Qt);
        // A mask that matches no row still gets a button to close the box with.
        if (box.buttons().isEmpty())
            box.addButton(QMessageBox::Ok);
        const auto pressed = QMessageBox::StandardButton(box.exec());
        for (const TButtonMap &map : ButtonMap)
            if (map.Qt == pressed)
                return map.Result;
        return mrCancel; // closed without a button
    }

    QString OpenFile(const QString &caption, const QString &startFolder, const QString &filter) override
    {
        // Cancelling gives an empty string, here and in SaveFile.
        return QFileDialog::getOpenFileName(QApplication::activeWindow(), caption, startFolder, filter);
    }

    QString SaveFile(const QString &caption, const QString &suggestedFile, const QString &filter) override
    {
        return QFileDialog::getSaveFileName(QApplication::activeWindow(), caption, suggestedFile, filter);
    }
};

} // namespace

namespace Dialogs {

void InstallWidgetPresenter()
{
    // Built on the first call and kept until the process exits, so the pointer handed over
    // outlives this function.
    static TWidgetPresenter presenter;
    SetPresenter(&presenter);
}

} // namespace Dialogs
