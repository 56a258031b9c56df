#include "platform/TCEFSentinel.h"

#include "platform/TChromium.h"

#include <QPointer>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <QFile>
#include <cerrno>
#include <signal.h>
#endif

namespace {

#ifndef Q_OS_WIN
// Process state letter from /proc; 0 when there is no such file (no /proc, or no process).
char ProcState(qint64 Pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(Pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // "pid (name) S ...": the name may hold blanks and parentheses, the state follows the last ')'.
    const int close = text.lastIndexOf(')');
    if (close < 0 || close + 2 >= text.size())
        return 0;
    return text.at(close + 2);
}
#endif

} // namespace

TCEFSentinel::TCEFSentinel(QObject *parent) : QObject(parent)
{
    connect(&FTimer, &QTimer::timeout, this, &TCEFSentinel::Check);
}

bool TCEFSentinel::ProcessRunning(qint64 Pid)
{
    if (Pid <= 0)
        return false;
#ifdef Q_OS_WIN
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, DWORD(Pid));
    if (!process)
        return false;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
#else
    const char state = ProcState(Pid);
    if (state == 'Z' || state == 'X')
        return false; // ended, waiting to be reaped by its parent
    if (state != 0)
        return true;
    return ::kill(pid_t(Pid), 0) == 0 || errno == EPERM;
#endif
}

void TCEFSentinel::Start(TChromium *Browser)
{
    Start(Browser ? Browser->RenderProcessPids() : QList<qint64>());
}

void TCEFSentinel::Start(const QList<qint64> &Pids)
{
    FPids = Pids;
    FTimedOut = false;
    FElapsed.start();
    // The first check also runs from the event loop, so OnClose never fires inside Start.
    FTimer.start(0);
}

void TCEFSentinel::Stop()
{
    FTimer.stop();
}

void TCEFSentinel::Check()
{
    FTimer.setInterval(IntervalMs);
    for (int i = FPids.size() - 1; i >= 0; --i)
        if (!ProcessRunning(FPids.at(i)))
            FPids.removeAt(i);
    if (!FPids.isEmpty() && FElapsed.elapsed() < TimeOutMs)
        return;
    FTimedOut = !FPids.isEmpty();
    FTimer.stop();
    if (OnClose)
        OnClose(this);
}
