/*
 * Carries signals to an ordinary callback through one process-wide pipe. Install sets up the pipe
 * and its notifier before the signal handlers, and the destructor gives the signals back before it
 * closes the pipe.
 */
#include "platform/TerminationSignals.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {
#ifdef Q_OS_UNIX
// At file scope because a signal handler receives no object; -1 means not installed.
int Pipe[2] = {-1, -1};

extern "C" void WriteSignal(int sig)
{
    // write() may change errno, which the interrupted code could be about to read.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    // A full pipe already holds a request: dropping this one loses nothing.
    [[maybe_unused]] const ssize_t n = ::write(Pipe[1], &byte, 1);
    errno = saved;
}
#endif
} // namespace

TTerminationSignals::TTerminationSignals(QObject *parent) : QObject(parent) {}

TTerminationSignals::~TTerminationSignals()
{
#ifdef Q_OS_UNIX
    for (int sig : std::as_const(FSignals))
        ::signal(sig, SIG_DFL);
    if (FNotifier) {
        delete FNotifier;
        ::close(Pipe[0]);
        ::close(Pipe[1]);
        Pipe[0] = Pipe[1] = -1;
    }
#endif
}

bool TTerminationSignals::Install(const QList<int> &which, std::function<void(int)> handler)
{
#ifdef Q_OS_UNIX
    if (FNotifier || Pipe[0] >= 0)
        return false;
    // Non-blocking, so a full pipe cannot stall the signal handler and Read's loop ends once the
    // pipe is empty.
    if (::pipe2(Pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    FHandler = std::move(handler);
    FNotifier = new QSocketNotifier(Pipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, [this] { Read(); });
    struct sigaction action = {};
    action.sa_handler = WriteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : which)
        if (::sigaction(sig, &action, nullptr) == 0)
            FSignals << sig;
    // After a partial failure, the signals that were installed stay so until destruction.
    return FSignals.size() == which.size();
#else
    Q_UNUSED(which);
    Q_UNUSED(handler);
    return false;
#endif
}

void TTerminationSignals::Read()
{
#ifdef Q_OS_UNIX
    unsigned char byte = 0;
    while (::read(Pipe[0], &byte, 1) == 1)
        if (FHandler)
            FHandler(int(byte));
#endif
}
