#include "platform/DialogService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QQueue>
#include <QThread>

namespace {

struct TScript
{
    QQueue<int> Answers;
    QQueue<QString> FileNames;
    bool NonInteractive = false;
    QList<TShownDialog> Shown;
    Dialogs::TPresenter *Presenter = nullptr;
    QString LastFolder; // of the last file chosen in a file dialog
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
    if (Script().Presenter)
        return Script().Presenter->ApplicationTitle();
    return QCoreApplication::applicationName();
}

// A modal dialog needs a presenter, a widget application and the UI thread; anywhere else (tests
// without a GUI, a misplaced call from a worker) the call is recorded and answered as if cancelled.
bool CanShow(bool hasScriptedAnswer)
{
    return !hasScriptedAnswer && !Script().NonInteractive && !QCoreApplication::closingDown() &&
           QCoreApplication::instance() &&
           QThread::currentThread() == QCoreApplication::instance()->thread() && Script().Presenter &&
           Script().Presenter->CanShow();
}

void Record(const QString &kind, const QString &caption, const QString &text, TMsgDlgType type, int buttons)
{
    Script().Shown.append(TShownDialog{kind, caption, text, type, buttons});
}

// The operator's answer; a chosen file's folder is where the next save dialog starts.
QString Chosen(const QString &fileName)
{
    if (!fileName.isEmpty())
        Script().LastFolder = QFileInfo(fileName).absolutePath();
    return fileName;
}

} // namespace

namespace Dialogs {

void ShowMessage(const QString &text, const QString &caption, TMsgDlgType type)
{
    const QString title = CaptionOrTitle(caption);
    Record(QStringLiteral("message"), title, text, type, mbOK);
    if (CanShow(!Script().Answers.isEmpty() || !Script().FileNames.isEmpty()))
        Script().Presenter->MessageBox(text, type, mbOK, title);
}

int MessageDlg(const QString &text, TMsgDlgType type, int buttons, const QString &caption)
{
    const QString title = CaptionOrTitle(caption);
    Record(QStringLiteral("confirmation"), title, text, type, buttons);
    if (!Script().Answers.isEmpty())
        return Script().Answers.dequeue();
    if (!CanShow(!Script().FileNames.isEmpty()))
        return mrCancel;
    return Script().Presenter->MessageBox(text, type, buttons, title);
}

void ShowError(const QString &text, const QString &caption)
{
    const QString title = CaptionOrTitle(caption);
    Record(QStringLiteral("error"), title, text, TMsgDlgType::mtError, mbOK);
    if (CanShow(!Script().Answers.isEmpty() || !Script().FileNames.isEmpty()))
        Script().Presenter->MessageBox(text, TMsgDlgType::mtError, mbOK, title);
}

QString OpenFile(const QString &caption, const QString &startFolder, const QString &filter)
{
    const QString title = CaptionOrTitle(caption);
    Record(QStringLiteral("open-file"), title, startFolder, TMsgDlgType::mtCustom, 0);
    if (!Script().FileNames.isEmpty())
        return Chosen(Script().FileNames.dequeue());
    if (!CanShow(!Script().Answers.isEmpty()))
        return QString();
    return Chosen(Script().Presenter->OpenFile(title, startFolder, filter));
}

QString SaveFile(const QString &caption, const QString &suggestedFile, const QString &filter)
{
    const QString title = CaptionOrTitle(caption);
    Record(QStringLiteral("save-file"), title, suggestedFile, TMsgDlgType::mtCustom, 0);
    if (!Script().FileNames.isEmpty())
        return Chosen(Script().FileNames.dequeue());
    if (!CanShow(!Script().Answers.isEmpty()))
        return QString();
    return Chosen(Script().Presenter->SaveFile(title, SaveStartFile(suggestedFile), filter));
}

QString SaveStartFile(const QString &suggestedFile)
{
    if (suggestedFile.isEmpty())
        return suggestedFile;
    const QFileInfo suggested(suggestedFile);
    // A folder that is missing (no ~/Documents) or a bare name would leave Qt's dialog in the
    // working folder, which for an installed program means nothing to the operator.
    if (suggested.isAbsolute() && QFileInfo(suggested.absolutePath()).isDir())
        return suggestedFile;
    const QString last = Script().LastFolder;
    const QString folder = !last.isEmpty() && QFileInfo(last).isDir() ? last : QDir::homePath();
    return QDir(folder).filePath(suggested.fileName());
}

void SetPresenter(TPresenter *presenter)
{
    Script().Presenter = presenter;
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
