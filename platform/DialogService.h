#pragma once
// Message boxes, confirmations and file dialogs in one place, so that tests can answer them.
//
// In normal use every call shows a modal dialog through the presenter the desktop layer installs
// (platform/WidgetDialogs: QMessageBox and QFileDialog; TApplication installs it). A test calls
// Dialogs::Queue... to script the next answers and Dialogs::Shown() to read what was shown; while
// answers are queued (or Dialogs::SetNonInteractive(true) is set) nothing modal is opened. Without
// a presenter or a QApplication, or off the UI thread, nothing is shown either: the call is
// recorded and answered as cancelled.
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

// Shows the dialogs for real; the desktop layer supplies it. Called only on the UI thread, with no
// scripted answer pending and interactive mode on.
class TPresenter
{
public:
    virtual ~TPresenter() = default;
    // False when no dialog can be shown now (no widget application).
    virtual bool CanShow() const = 0;
    // The title used when a call gives no caption (the application's name without a GUI).
    virtual QString ApplicationTitle() const = 0;
    // A message box with the given TMsgDlgBtn buttons (OK when none); returns the TModalResult.
    virtual int MessageBox(const QString &text, TMsgDlgType type, int buttons, const QString &caption) = 0;
    virtual QString OpenFile(const QString &caption, const QString &startFolder, const QString &filter) = 0;
    virtual QString SaveFile(const QString &caption, const QString &suggestedFile, const QString &filter) = 0;
};

// Installs the presenter (null: none). The service does not own it.
void SetPresenter(TPresenter *presenter);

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
// When the suggested file's folder does not exist the dialog starts at SaveStartFile's answer.
QString SaveFile(const QString &caption, const QString &suggestedFile, const QString &filter = QString());
// Where a save dialog starts for a suggested file: the file itself when it names an existing folder;
// otherwise its name in the folder of the last file chosen in a file dialog (when that folder
// still exists) or in the home folder. Never the program's working folder.
QString SaveStartFile(const QString &suggestedFile);

// ---- for tests ----
void QueueAnswer(int modalResult);           // next MessageDlg answer (ShowMessage/ShowError consume none)
void QueueFileName(const QString &fileName); // next OpenFile or SaveFile answer ("" = cancelled)
void SetNonInteractive(bool on);             // never open a modal dialog; unanswered questions get mrCancel
QList<TShownDialog> Shown();                 // everything shown since the last ClearShown()
void ClearShown();

} // namespace Dialogs
