#include "platform/WorkerHandBack.h"

#include "platform/ApplicationState.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QWaitCondition>

#include <deque>
#include <memory>
#include <utility>
#include <vector>

namespace {

struct TJob
{
    std::function<void()> Work;
    QSemaphore Done; // released when the hand-back has run or was dropped
};

const QEvent::Type HandBackEvent = QEvent::Type(QEvent::registerEventType());
int GInsideHandBack = 0; // UI thread only

class THandBackEvent : public QEvent
{
public:
    explicit THandBackEvent(std::shared_ptr<TJob> job) : QEvent(HandBackEvent), FJob(std::move(job)) {}
    // Qt deletes a posted event after delivering it, or unread when its receiver dies: either
    // way the worker waiting for it must go on.
    ~THandBackEvent() override { FJob->Done.release(); }

    void Run()
    {
        if (ApplicationTerminating())
            return;
        ++GInsideHandBack;
        try {
            FJob->Work();
        } catch (const std::exception &e) {
            qWarning("Delayed work failed: %s", e.what());
        } catch (...) {
            qWarning("Delayed work failed");
        }
        --GInsideHandBack;
    }

private:
    std::shared_ptr<TJob> FJob;
};

class TReceiver : public QObject
{
public:
    bool event(QEvent *e) override
    {
        if (e->type() != HandBackEvent)
            return QObject::event(e);
        static_cast<THandBackEvent *>(e)->Run();
        return true;
    }
};

struct THub
{
    QMutex Mutex;
    QWaitCondition Wake;
    // Raised by every ShutDown; a worker started under an older generation gives up.
    quint64 Generation = 0;
    bool HooksInstalled = false;
    TReceiver *Receiver = nullptr; // lives on the UI thread
    std::vector<QThread *> Threads;
};

// Never destroyed: workers and Qt's post routines may still reach it while statics go away.
THub &Hub()
{
    static THub *hub = new THub;
    return *hub;
}

void ShutDownRoutine()
{
    WorkerHandBack::ShutDown();
}

void PostRoutine()
{
    {
        QMutexLocker lock(&Hub().Mutex);
        Hub().HooksInstalled = false; // Qt forgets its post routines once it has called them
    }
    WorkerHandBack::ShutDown();
}

void Work(const std::shared_ptr<TJob> &job, int pauseMs, quint64 generation)
{
    THub &hub = Hub();
    QMutexLocker lock(&hub.Mutex);
    if (pauseMs > 0) {
        const QDeadlineTimer deadline(pauseMs, Qt::PreciseTimer);
        while (hub.Generation == generation && !deadline.hasExpired())
            hub.Wake.wait(&hub.Mutex, deadline);
    }
    if (hub.Generation != generation || !hub.Receiver || ApplicationTerminating())
        return;
    // Posted under the lock, so ShutDown cannot free the receiver in between.
    QCoreApplication::postEvent(hub.Receiver, new THandBackEvent(job));
    lock.unlock();
    job->Done.acquire();
}

} // namespace

namespace WorkerHandBack {

void Start(int pauseMs, std::function<void()> handBack)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || !handBack || ApplicationTerminating())
        return;

    THub &hub = Hub();
    QMutexLocker lock(&hub.Mutex);
    if (!hub.HooksInstalled) {
        hub.HooksInstalled = true;
        qAddPostRoutine(PostRoutine);
    }
    if (!hub.Receiver) {
        hub.Receiver = new TReceiver;
        hub.Receiver->moveToThread(app->thread());
        QObject::connect(app, &QCoreApplication::aboutToQuit, hub.Receiver, &ShutDownRoutine);
    }
    // Forget the workers that are done.
    for (auto it = hub.Threads.begin(); it != hub.Threads.end();) {
        if ((*it)->isFinished()) {
            (*it)->wait();
            delete *it;
            it = hub.Threads.erase(it);
        } else {
            ++it;
        }
    }

    auto job = std::make_shared<TJob>();
    job->Work = std::move(handBack);
    const quint64 generation = hub.Generation;
    QThread *thread = QThread::create([job, pauseMs, generation] { Work(job, pauseMs, generation); });
    hub.Threads.push_back(thread);
    thread->start();
}

void ShutDown()
{
    THub &hub = Hub();
    TReceiver *receiver = nullptr;
    std::vector<QThread *> threads;
    {
        QMutexLocker lock(&hub.Mutex);
        ++hub.Generation;
        hub.Wake.wakeAll();
        receiver = hub.Receiver;
        hub.Receiver = nullptr;
        if (GInsideHandBack == 0)
            threads.swap(hub.Threads);
    }
    // Deleting the receiver drops its unread hand-backs, which releases their workers. Inside a
    // hand-back the receiver is on the stack of its own event(), so it goes a little later.
    if (receiver && GInsideHandBack > 0)
        receiver->deleteLater();
    else
        delete receiver;
    for (QThread *thread : threads) {
        thread->wait();
        delete thread;
    }
}

int Running()
{
    THub &hub = Hub();
    QMutexLocker lock(&hub.Mutex);
    int running = 0;
    for (QThread *thread : hub.Threads)
        if (!thread->isFinished())
            ++running;
    return running;
}

} // namespace WorkerHandBack

namespace WorkerHandBack {

struct TInOrder::TState
{
    std::deque<std::function<void()>> Items;
    bool Alive = true;
    bool Running = false;
    bool All = false; // the running turn goes on until nothing waits
    int Owed = 0;     // turns that came while an item ran
};

TInOrder::TInOrder() : FState(std::make_shared<TState>()) {}

TInOrder::~TInOrder()
{
    FState->Alive = false;
    FState->Items.clear();
}

void TInOrder::Later(std::function<void()> PItem)
{
    FState->Items.push_back(std::move(PItem));
    std::weak_ptr<TState> weak(FState);
    Start(0, [weak] {
        if (const std::shared_ptr<TState> state = weak.lock())
            Turn(state, false);
    });
}

void TInOrder::Now(std::function<void()> PItem)
{
    FState->Items.push_back(std::move(PItem));
    Turn(FState, true);
}

void TInOrder::RunAll()
{
    Turn(FState, true);
}

void TInOrder::Clear()
{
    FState->Items.clear();
}

int TInOrder::Waiting() const
{
    return int(FState->Items.size());
}

bool TInOrder::Busy() const
{
    return FState->Running;
}

void TInOrder::Turn(const std::shared_ptr<TState> &PState, bool PAll)
{
    // The local copy keeps the state while an item destroys the queue that holds it.
    const std::shared_ptr<TState> state = PState;
    if (state->Running) {
        if (PAll)
            state->All = true;
        else
            ++state->Owed;
        return;
    }
    state->Running = true;
    state->All = PAll;
    int turns = 1;
    while (state->Alive && !state->Items.empty() && (turns > 0 || state->All)) {
        if (turns > 0)
            --turns;
        const std::function<void()> item = std::move(state->Items.front());
        state->Items.pop_front();
        try {
            item();
        } catch (const std::exception &e) {
            qWarning("Work handed back in order failed: %s", e.what());
        } catch (...) {
            qWarning("Work handed back in order failed");
        }
        turns += std::exchange(state->Owed, 0);
    }
    state->Running = false;
    state->All = false;
    state->Owed = 0; // a turn with nothing left to run is spent
}

} // namespace WorkerHandBack
