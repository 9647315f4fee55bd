#pragma once
// Waits that keep the interface alive. On the main thread a wait runs the
// main loop (timers fire, events are handled, queued calls run) until it is
// over; on any other thread it only blocks that thread. On the main thread
// every wait ends early once the program is quitting (a termination signal
// ended the loops), so that quitting never waits on a loop that cannot turn.

#include <functional>
#include <stop_token>
#include <thread>

namespace sx {

// Pauses for the interval in seconds.
void waitWithTimeInterval(double seconds);

// Sleeps 0.01 s, then tells whether the thread was asked to stop.
bool checkCancel(const std::stop_token& token);

// When the thread still runs: asks it to stop and sleeps 0.01 s. It is not
// joined; the jthread joins when it goes.
void terminate(std::jthread& thread);

// Returns once `condition` holds, asking again after every 0.001 s slice of
// the calling thread's loop. There is no time-out: the condition must come
// true, or the program be quitting.
void waitBlock(const std::function<bool()>& condition);

// waitBlock run on the main thread; from another thread the caller blocks
// until the main thread has seen the condition hold.
void waitBlockOnMainThread(const std::function<bool()>& condition);

}  // namespace sx
