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

namespace WorkerHandBack {

// Runs `handBack` on the UI thread after `pauseMs` milliseconds (no pause when 0 or less).
// Does nothing when there is no application or it is terminating.
void Start(int pauseMs, std::function<void()> handBack);

// Stops and joins every worker (see above). Call on the UI thread; inside a running hand-back the
// joining is left to the next call.
void ShutDown();

// Worker threads that have not finished yet.
int Running();

} // namespace WorkerHandBack
