#pragma once
// Waits that keep the program alive: while they wait, every pending event of the calling thread
// runs (timers, posted events, clicks, browser events), yet the thread sleeps in the event
// dispatcher instead of spinning the processor.
//
// Waits nest: a handler that runs inside a wait may wait again; the outer wait then ends when the
// inner one has returned and its own time is up. When the application terminates (or Qt leaves
// its event loops, as on quit) every running wait returns at once and later waits return
// immediately; callers check ApplicationTerminating() when that matters.

#include <QtGlobal>

// Waits `ms` milliseconds (at least; waits of 0 or less just let pending events run once).
// Returns true when the whole time passed, false when the wait ended early because the
// application is terminating.
bool WaitProcessingEvents(qint64 ms);

// The wait of the console host and the engine.
void SleepNoFreeze(int PTimeOut);
