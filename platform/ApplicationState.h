#pragma once
// The application's lifetime as logic that needs no window sees it: is the program ending, and a
// way to end it. The desktop application object (TApplication) registers itself here; without it
// (a plain QCoreApplication, a test) only Qt's closing-down state counts and an end request asks
// the running QCoreApplication to quit.

// What the running application offers; TApplication implements it.
class TApplicationLifetime
{
public:
    virtual ~TApplicationLifetime() = default;
    // True once the application was told to end or started to quit.
    virtual bool Terminated() const = 0;
    // Ends the message loop: every running event loop, nested waits included, returns.
    virtual void Terminate() = 0;
};

// The registered application, or null. Set by the application object while it lives; Ended marks
// that an application existed and is gone (waits and hand-backs stop for good).
TApplicationLifetime *RunningApplication();
void SetRunningApplication(TApplicationLifetime *Application, bool Ended = false);

// True when the application is terminating or Qt is closing down. Safe to call from any thread
// and without an application object (then only Qt's closing-down state counts).
bool ApplicationTerminating();

// Posts the end of the program to the UI thread: the registered application terminates; without
// one the running QCoreApplication quits. Does nothing without any application.
void PostApplicationEnd();
