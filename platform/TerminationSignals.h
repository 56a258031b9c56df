#pragma once
// Turns the termination requests of the system (SIGTERM, SIGINT, SIGHUP) into a call on the UI
// thread, so that the program can close as the operator would close it. The signal handler only
// writes the signal's number into a pipe (the one thing that is safe there); a socket notifier on
// the UI thread reads it and calls the handler. Elsewhere than on Unix nothing is installed.

#include <QObject>

#include <functional>

class QSocketNotifier;

class TTerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TTerminationSignals(QObject *parent = nullptr);
    // Gives the signals back to their default action.
    ~TTerminationSignals() override;

    // Installs the handler for these signals; false when it could not be (no pipe, not Unix). One
    // object per process.
    bool Install(const QList<int> &which, std::function<void(int)> handler);

private:
    QSocketNotifier *FNotifier = nullptr;
    QList<int> FSignals;
    std::function<void(int)> FHandler;
    void Read();
};
