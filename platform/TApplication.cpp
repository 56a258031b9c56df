#include "platform/TApplication.h"

#include "platform/DialogService.h"
#include "platform/Exceptions.h"
#include "platform/QtTranslations.h"
#include "platform/WidgetDialogs.h"
#include "platform/WorkerHandBack.h"

#include <QThread>

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    connect(this, &QCoreApplication::aboutToQuit, this, [this] { FTerminated = true; });
    SetRunningApplication(this);
    Dialogs::InstallWidgetPresenter();
    QtTranslations::Install();
}

TApplication::~TApplication()
{
    FTerminated = true;
    // Workers still sleeping must be stopped and joined while the application is whole.
    WorkerHandBack::ShutDown();
    SetRunningApplication(nullptr, true);
}

TApplication *TApplication::Instance()
{
    return dynamic_cast<TApplication *>(RunningApplication());
}

void TApplication::Terminate()
{
    FTerminated = true;
    // exit() rather than quit(): quit() first asks every window to close and may be refused.
    QCoreApplication::exit(0);
}

bool TApplication::event(QEvent *event)
{
    const bool handled = QApplication::event(event);
    if (event->type() == QEvent::Quit && event->isAccepted())
        FTerminated = true;
    return handled;
}

void TApplication::HandleCurrentException()
{
    QString message;
    try {
        throw;
    } catch (const EAbort &) {
        return;
    } catch (const Exception &e) {
        message = e.Message();
    } catch (const std::exception &e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("Erro desconhecido");
    }
    qWarning("Unhandled exception: %s", qUtf8Printable(message));

    try {
        QCoreApplication *app = QCoreApplication::instance();
        if (app && QThread::currentThread() != app->thread())
            QMetaObject::invokeMethod(
                app, [message] { Dialogs::ShowError(message); }, Qt::QueuedConnection);
        else
            Dialogs::ShowError(message);
    } catch (...) {
        // Exceptions escaping the error box itself are caught by the notify() of its own event
        // loop; anything left here must not reach Qt.
        qCritical("The error dialog failed for: %s", qUtf8Printable(message));
    }
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleCurrentException();
        return false;
    }
}

TApplication *Application()
{
    return TApplication::Instance();
}
