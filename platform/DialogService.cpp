#include "platform/DialogService.h"

#include <QCoreApplication>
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
        return Script().FileNames.dequeue();
    if (!CanShow(!Script().Answers.isEmpty()))
        return QString();
    return Script().Presenter->OpenFile(title, startFolder, filter);
}

QString SaveFile(const QString &caption, const QString &suggestedFile, const QString &filter)
{
    const QString title = CaptionOrTitle(caption);
    Record(QStringLiteral("save-file"), title, suggestedFile, TMsgDlgType::mtCustom, 0);
    if (!Script().FileNames.isEmpty())
        return Script().FileNames.dequeue();
    if (!CanShow(!Script().Answers.isEmpty()))
        return QString();
    return Script().Presenter->SaveFile(title, suggestedFile, filter);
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
