#pragma once
// Message boxes, confirmations and file dialogs in one place, so that tests can answer them.
//
// In normal use every call shows a modal Qt dialog. A test calls Dialogs::Queue... to script the
// next answers and Dialogs::Shown() to read what was shown; while answers are queued (or
// Dialogs::SetNonInteractive(true) is set) nothing modal is opened. Without a QApplication, or off
// the UI thread, nothing is shown either: the call is recorded and answered as cancelled.
// Every call is recorded; for "open-file" the recorded Text is the start folder, for "save-file"
// the suggested file.

#include <QString>
#include <QStringList>

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Buttons and modal results.
enum TMsgDlgBtn {
    mbYes = 0x1,
    mbNo = 0x2,
    mbOK = 0x4,
    mbCancel = 0x8,
    mbAbort = 0x10,
    mbRetry = 0x20,
    mbIgnore = 0x40
};
enum TModalResult {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7
};

struct TShownDialog
{
    QString Kind; // "message", "confirmation", "error", "open-file"
    QString Caption;
    QString Text;
    TMsgDlgType Type = TMsgDlgType::mtInformation;
    int Buttons = 0;
};

namespace Dialogs {

// A plain message box with an OK button; the caption is the application title when empty.
void ShowMessage(const QString &text, const QString &caption = QString(),
                 TMsgDlgType type = TMsgDlgType::mtInformation);
// A question with the given buttons (TMsgDlgBtn flags); returns the TModalResult pressed.
int MessageDlg(const QString &text, TMsgDlgType type, int buttons, const QString &caption = QString());
// An error box with an error icon and the given caption (the application title when empty).
void ShowError(const QString &text, const QString &caption = QString());
// A file-open dialog; returns the chosen path or empty when cancelled. An empty caption gives
// the application title.
QString OpenFile(const QString &caption, const QString &startFolder, const QString &filter = QString());
// A file-save dialog starting at the suggested file; returns the chosen path or empty when cancelled.
QString SaveFile(const QString &caption, const QString &suggestedFile, const QString &filter = QString());

// ---- for tests ----
void QueueAnswer(int modalResult);           // next MessageDlg answer (ShowMessage/ShowError consume none)
void QueueFileName(const QString &fileName); // next OpenFile or SaveFile answer ("" = cancelled)
void SetNonInteractive(bool on);             // never open a modal dialog; unanswered questions get mrCancel
QList<TShownDialog> Shown();                 // everything shown since the last ClearShown()
void ClearShown();

} // namespace Dialogs
