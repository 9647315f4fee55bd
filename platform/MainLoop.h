#pragma once
// The main loop: the Qt GUI thread is the main thread. "A later turn" is a
// queued call on the application object; waits that must keep the interface
// alive run a nested QEventLoop.
//
// Without a QCoreApplication, work handed to another thread's main loop is
// dropped with a warning; on the thread that counts as main it still runs.

#include <functional>

namespace sx {

// True on the application's thread (with no application: the process's
// first thread).
bool isMainThread();

// Runs fn now when called on the main thread, else queues it to the main loop.
void runOnMain(std::function<void()> fn);

// Queues fn to a later turn of the main loop, even when called on the main
// thread. Calls queued from one thread run in the order they were queued.
void runLater(std::function<void()> fn);

// Runs fn on the main thread and returns when it has finished. On the main
// thread it runs directly. The main loop must be turning, or this blocks.
void runOnMainAndWait(std::function<void()> fn);

// Waits at least the given time. On the main thread the loop keeps turning
// (queued calls, timers and events run meanwhile); elsewhere the thread
// sleeps. Returns false, early, when the program is quitting on the main
// thread (QCoreApplication::exit() ended the loops, as a termination signal
// does), since no loop can turn until exec() runs again.
bool waitKeepingLoop(double seconds);

// Waits in slices of sliceSeconds, as waitKeepingLoop does, until done()
// holds, timeoutSeconds have passed or the program is quitting. Returns
// done().
bool waitUntil(std::function<bool()> done, double timeoutSeconds, double sliceSeconds = 0.001);

// Waits until done() holds or timeoutSeconds have passed, and returns
// done(). On the main thread it handles the events that arrive (queued
// calls, timers) itself, without a loop, so that it works also once the
// program is quitting (a termination signal ended the loops) and no loop can
// turn; elsewhere the thread sleeps in slices.
bool waitHandlingEvents(std::function<bool()> done, double timeoutSeconds);

}  // namespace sx
