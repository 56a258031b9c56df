#pragma once
// Watches the render processes a closed browser used and reports once all of them have ended,
// so that the host destroys itself only when nothing of its browser is left running.
//
// Start it from the browser's OnBeforeClose with Sender->RenderProcessPids(). OnClose is raised
// once, from the event loop, when every process has ended (TimedOut() false) or when TimeOutMs
// passed first (TimedOut() true: the host can still finish, but knows a process was left).

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>
#include <functional>

class TChromium;

class TCEFSentinel : public QObject
{
    Q_OBJECT
public:
    explicit TCEFSentinel(QObject *parent = nullptr);

    void Start(const QList<qint64> &Pids);
    void Start(TChromium *Browser);
    void Stop();
    bool Running() const { return FTimer.isActive(); }
    bool TimedOut() const { return FTimedOut; }

    int IntervalMs = 25;
    int TimeOutMs = 15000;

    std::function<void(TCEFSentinel *Sender)> OnClose;

    // True while the process runs (a process that has ended but is not yet reaped counts as
    // ended).
    static bool ProcessRunning(qint64 Pid);

private:
    void Check();

    QList<qint64> FPids;
    QTimer FTimer;
    QElapsedTimer FElapsed;
    bool FTimedOut = false;
};
