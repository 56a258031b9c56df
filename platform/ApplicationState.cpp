#include "platform/ApplicationState.h"

#include <QCoreApplication>

#include <atomic>

namespace {
// Read by worker threads; cleared before the application object starts to fall apart.
std::atomic<TApplicationLifetime *> GApplication{nullptr};
std::atomic<bool> GApplicationEnded{false};
} // namespace

TApplicationLifetime *RunningApplication()
{
    return GApplication.load();
}

void SetRunningApplication(TApplicationLifetime *Application, bool Ended)
{
    GApplicationEnded = Ended;
    GApplication = Application;
}

bool ApplicationTerminating()
{
    if (GApplicationEnded || QCoreApplication::closingDown())
        return true;
    const TApplicationLifetime *app = GApplication.load();
    return app && app->Terminated();
}

void PostApplicationEnd()
{
    QCoreApplication *qapp = QCoreApplication::instance();
    if (!qapp)
        return;
    // Nothing here registers procedures that may veto the end; the quit is posted.
    QMetaObject::invokeMethod(
        qapp,
        [] {
            if (TApplicationLifetime *app = GApplication.load())
                app->Terminate();
            else
                QCoreApplication::quit();
        },
        Qt::QueuedConnection);
}
