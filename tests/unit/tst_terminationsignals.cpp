// Termination requests of the system arrive as calls on the UI thread, in order, and the signals
// go back to their default action when the handler goes.

#include "platform/TerminationSignals.h"

#include <QtTest>

#include <csignal>

namespace {

bool HasDefaultAction(int sig)
{
    struct sigaction now = {};
    sigaction(sig, nullptr, &now);
    return now.sa_handler == SIG_DFL;
}

} // namespace

class TstTerminationSignals : public QObject
{
    Q_OBJECT

private slots:
    void signalsReachTheHandlerOnThisThread()
    {
        QList<int> received;
        bool onThisThread = true;
        {
            TTerminationSignals pedidos;
            QVERIFY(pedidos.Install({SIGTERM, SIGHUP}, [&](int sig) {
                received << sig;
                onThisThread = onThisThread && QThread::currentThread() == qApp->thread();
            }));
            QVERIFY(!HasDefaultAction(SIGTERM));
            // One handler per process.
            TTerminationSignals outro;
            QVERIFY(!outro.Install({SIGINT}, [](int) {}));

            ::raise(SIGTERM);
            ::raise(SIGHUP);
            ::raise(SIGTERM);
            QVERIFY(received.isEmpty()); // nothing runs inside the signal handler
            QTRY_COMPARE(received, QList<int>({SIGTERM, SIGHUP, SIGTERM}));
            QVERIFY(onThisThread);
        }
        QVERIFY(HasDefaultAction(SIGTERM));
        QVERIFY(HasDefaultAction(SIGHUP));

        // A new handler may be installed once the first is gone.
        TTerminationSignals again;
        QVERIFY(again.Install({SIGTERM}, [&](int sig) { received << sig; }));
        ::raise(SIGTERM);
        QTRY_COMPARE(received.size(), 4);
    }
};

QTEST_GUILESS_MAIN(TstTerminationSignals)
#include "tst_terminationsignals.moc"
