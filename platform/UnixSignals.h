#pragma once
// Termination signals end the program the same way as its Quit command.

namespace sx {

// On SIGTERM, SIGINT or SIGHUP, QCoreApplication::quit() runs on the main
// thread. Call on the main thread once the application object exists;
// calling again is harmless. The handler only writes to a pipe, which the
// main loop watches. A signal that arrives before the application's exec()
// has started (or while only a nested loop runs) is taken but has no effect,
// as quit() has.
void quitOnTerminationSignals();

}  // namespace sx
