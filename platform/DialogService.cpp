#include "platform/DialogService.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QQueue>
#include <QThread>

namespace {

struct TScript
{
    QQueue<int> Answers;
    QQueue<QString> FileNames;
    bool NonInteractive = false;
    QList<TShownDialog> Shown;
};

TScript &Script()
{
    static TScript script;
    return script;
}

QString CaptionOrTitle(const QString &caption)
{
    if (!caption.isEmpty())
        return caption;
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QGuiApplication::applicationDisplayName();
    return QCoreApplication::applicationName();
}

// A modal dialog needs a widget application and the UI thread; anywhere else (tests without a GUI,
// a misplaced call from a worker) the call is recorded and answered as if cancelled.
bool CanShow(bool hasScriptedAnswer)
{
    return !hasScriptedAnswer && !Script().NonInteractive && !QCoreApplication::closingDown() &&
           qobject_cast<QApplication *>(QCoreApplication::instance()) &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

void Record(const QString &kind, const QString &caption, const QString &text, TMsgDlgType type, int buttons)
{
    Script().Shown.append(TShownDialog{kind, caption, text, type, buttons});
}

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

int ShowBox(const QString &text, TMsgDlgType type, int buttons, const QString &caption)
{
    QMessageBox box(IconOf(type), caption, text, QMessageBox::NoButton, QApplication::activeWindow());
    for (const TButtonMap &map : ButtonMap)
        if (buttons & map.Button)
            box.addButton(map.Qt);
    if (box.buttons().isEmpty())
        box.addButton(QMessageBox::Ok);
    const auto pressed = QMessageBox::StandardButton(box.exec());
    for (const TButtonMap &map : ButtonMap)
        if (map.Qt == pressed)
            return map.Result;
    return mrCancel; // closed without a button
}

} // namespace

namespace Dialogs {

void ShowMessage(const QString &text, const QString &caption, TMsgDlgType type)
{
    const QString title = CaptionOrTitle(caption);
    Record(QStringLiteral("message"), title, text, type, mbOK);
    if (CanShow(!Script().Answers.isEmpty() || !Script().FileNames.isEmpty()))
        ShowBox(text, type, mbOK, title);
}

int MessageDlg(const QString &text, TMsgDlgType type, int buttons, const QString &caption)
{
    const QString title = CaptionOrTitle(caption);
    Record(QStringLiteral("confirmation"), title, text, type, buttons);
    if (!Script().Answers.isEmpty())
        return Script().Answers.dequeue();
    if (!CanShow(!Script().FileNames.isEmpty()))
        return mrCancel;
    return ShowBox(text, type, buttons, title);
}

void ShowError(const QString &text, const QString &caption)
{
    const QString title = CaptionOrTitle(caption);
    Record(QStringLiteral("error"), title, text, TMsgDlgType::mtError, mbOK);
    if (CanShow(!Script().Answers.isEmpty() || !Script().FileNames.isEmpty()))
        ShowBox(text, TMsgDlgType::mtError, mbOK, title);
}

QString OpenFile(const QString &caption, const QString &startFolder, const QString &filter)
{
    const QString title = CaptionOrTitle(caption);
    Record(QStringLiteral("open-file"), title, startFolder, TMsgDlgType::mtCustom, 0);
    if (!Script().FileNames.isEmpty())
        return Script().FileNames.dequeue();
    if (!CanShow(!Script().Answers.isEmpty()))
        return QString();
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), title, startFolder, filter);
}

QString SaveFile(const QString &caption, const QString &suggestedFile, const QString &filter)
{
    const QString title = CaptionOrTitle(caption);
    Record(QStringLiteral("save-file"), title, suggestedFile, TMsgDlgType::mtCustom, 0);
    if (!Script().FileNames.isEmpty())
        return Script().FileNames.dequeue();
    if (!CanShow(!Script().Answers.isEmpty()))
        return QString();
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), title, suggestedFile, filter);
}

void QueueAnswer(int modalResult)
{
    Script().Answers.enqueue(modalResult);
}

void QueueFileName(const QString &fileName)
{
    Script().FileNames.enqueue(fileName);
}

void SetNonInteractive(bool on)
{
    Script().NonInteractive = on;
}

QList<TShownDialog> Shown()
{
    return Script().Shown;
}

void ClearShown()
{
    Script().Shown.clear();
}

} // namespace Dialogs
