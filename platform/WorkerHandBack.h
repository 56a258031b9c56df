#pragma once
// Delayed work handed back to the UI thread.
//
// Start() creates a short-lived worker thread that sleeps the given time and then runs the
// closure on the UI thread, blocking until it has run, so the closure is the only thing that
// touches the UI's objects. Start() itself returns at once.
//
// Shutdown is safe: when the application is terminating the closure is not run; ShutDown() wakes
// every sleeping worker, drops hand-backs that have not run yet (their workers go on and end) and
// joins every worker thread. It runs by itself when the application quits, when a TApplication is
// destroyed and when Qt shuts down, so no worker outlives the application.
//
// An exception that escapes a closure goes no further than the worker: it is logged and dropped,
// since nobody waits for the result of delayed work.

#include <functional>
#include <memory>

namespace WorkerHandBack {

// Runs `handBack` on the UI thread after `pauseMs` milliseconds (no pause when 0 or less).
// Does nothing when there is no application or it is terminating.
void Start(int pauseMs, std::function<void()> handBack);

// Stops and joins every worker (see above). Call on the UI thread; inside a running hand-back the
// joining is left to the next call.
void ShutDown();

// Worker threads that have not finished yet.
int Running();

// Work that must run later on the UI thread strictly in the order it was handed in.
//
// Each item gets one turn. A turn runs the oldest waiting item, not necessarily the one it came
// with: workers hand back in their own time, so only this keeps the order. Items never overlap:
// a turn that comes while an item runs (from a nested event loop) is owed, and the running turn
// takes it once its item returns, so an item handed in by another runs after it. An exception
// that escapes an item is logged and goes no further; the next item still runs.
//
// Destroying the queue drops what still waits, also from inside an item: the turns on their way
// then find nothing. Use it on the UI thread only.
class TInOrder
{
public:
    TInOrder();
    ~TInOrder();
    TInOrder(const TInOrder &) = delete;
    TInOrder &operator=(const TInOrder &) = delete;

    // Appends the item; its turn comes from a hand-back (Start with no pause), never inside the
    // caller's stack.
    void Later(std::function<void()> PItem);
    // Appends the item and runs every waiting item now, unless an item is running already: then
    // the running turn goes on with it.
    void Now(std::function<void()> PItem);
    // Runs every waiting item now (their turns still on the way find nothing), unless an item is
    // running: then the running turn goes on with them.
    void RunAll();
    // Drops every waiting item; an item that is running finishes.
    void Clear();

    int Waiting() const;
    bool Busy() const;

private:
    struct TState;
    static void Turn(const std::shared_ptr<TState> &PState, bool PAll);
    std::shared_ptr<TState> FState;
};

} // namespace WorkerHandBack
