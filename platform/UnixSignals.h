#pragma once
// Termination signals (SIGTERM, SIGINT, SIGHUP) end the program at any moment
// of its life: during start-up, inside a nested event loop, inside a modal
// window, and before the main loop has ever run.
//
// - installTerminationHandlers(), first thing in main(), takes the signals
//   over. From then on a signal is never lost: its handler marks the request
//   (terminationRequested()) and wakes the main thread through a pipe.
// - quitOnTerminationSignals(), once the application object exists, makes
//   the main thread end every event loop that runs when a signal arrives
//   (QCoreApplication::exit(0)); Qt then also returns at once from any nested
//   loop started afterwards (a modal dialog, a wait) until exec() runs again.
// - runMainLoop() is what main() returns: it enters exec() and leaves it at
//   once, through the normal quit steps, when a signal came before.
// - With a deadline, a watchdog thread ends the process with
//   kTerminationOverdueStatus and a log line when it is still alive that
//   long after a signal, whatever the main thread is stuck in.
//
// The handler only stores to an atomic flag and writes to pipes, which is
// all a signal handler may do.

#include <chrono>

namespace sx {

// The exit status of a process that the watchdog had to end.
inline constexpr int kTerminationOverdueStatus = 124;

// Installs the handlers; safe to call again (the first deadline given stays).
// A zero deadline arms no watchdog, as tests of signal handling need.
void installTerminationHandlers(std::chrono::milliseconds deadline = {});

// Binds the running application: a termination signal ends its loops. Call on
// the main thread once the application object exists; calling again is
// harmless. Installs the handlers (without a deadline) when nobody did.
void quitOnTerminationSignals();

// Whether a termination signal has arrived, and which one (0 for none).
bool terminationRequested();
int terminationSignal();

// Runs the application's main loop unless termination was asked for already,
// in which case exec() is entered only to leave it at once, so the steps
// that follow the loop (aboutToQuit) run either way. Returns exec()'s status.
int runMainLoop();

}  // namespace sx
