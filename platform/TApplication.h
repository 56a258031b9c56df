#pragma once
// The application object: the Qt application with the terminating flag and the default error
// handling of the program.
//
// Any exception that escapes an event handler (a slot, a timer, a posted event, a click) is caught
// in notify() and shown in the default error dialog (Dialogs::ShowError with the application's
// title); the program keeps running. EAbort is swallowed without a word. No exception ever leaves
// notify(), so none unwinds through Qt's event loop.

#include "platform/ApplicationState.h"

#include <QApplication>

#include <atomic>

// It also installs the Widgets presenter of the dialog service (message boxes, file dialogs) and
// Qt's own translations for the system locale (platform/QtTranslations).
class TApplication : public QApplication, public TApplicationLifetime
{
    Q_OBJECT
public:
    TApplication(int &argc, char **argv);
    ~TApplication() override;

    // The running TApplication, or null (no application, or a plain QCoreApplication in tests).
    static TApplication *Instance();

    // True once Terminate() was called or the application started to quit (quit(), last window
    // closed, end of exec()). Waits return early and hand-backs are skipped from then on.
    bool Terminated() const override { return FTerminated; }
    // Ends the message loop: every running event loop, nested waits included, returns.
    void Terminate() override;

    // Shows the exception being handled the way the default error dialog does. Call it only
    // inside a catch block. EAbort shows nothing. Never throws. Off the UI thread the dialog is
    // handed to the UI thread.
    static void HandleCurrentException();

    bool notify(QObject *receiver, QEvent *event) override;

protected:
    bool event(QEvent *event) override;

private:
    std::atomic<bool> FTerminated{false};
};

// The global application object (null when the running application is not a TApplication).
// ApplicationTerminating() lives in platform/ApplicationState.h.
TApplication *Application();
