#pragma once
// Modal runs of windows: each run is a nested QEventLoop that keeps the
// program's main loop turning while its caller waits for the window's
// answer.
//
// Rules:
// - At most one modal loop runs at any time. Asking for a modal run while
//   another runs first ends the running one (its window is ordered out and
//   its loop told to exit), then starts the new one. The first caller's
//   runModal returns once the new run has ended and control has unwound to
//   it; it never waits on a loop that is still running.
// - A run ends by stopModal (whichever code finds it running), by its window
//   being stopped by name, by being superseded, or by the application
//   quitting. Its window is always ordered out when the run ends, so a
//   window never stays up without the loop that serves it.
// - A stop asked before the loop has started (the window stopped itself
//   while being shown) ends the run without entering the loop.
// - Main thread only: every call is asserted in debug builds.

#include <cstdint>
#include <vector>

class QEventLoop;

namespace sx {

// The answers a run ends with, as the application's modal runs give them.
inline constexpr int64_t kModalResponseStop = -1000;
inline constexpr int64_t kModalResponseAbort = -1001;

// What a modal run needs of a window. Both calls happen on the main thread,
// each at most once per run.
class ModalWindow {
public:
    virtual ~ModalWindow() = default;
    // Brings the window up for its run.
    virtual void showModalWindow() {}
    // The run is over: the window goes, whoever ended the run. May find it
    // already gone.
    virtual void endModalWindow() {}
};

class ModalRunner {
public:
    ModalRunner() = default;
    ~ModalRunner();
    ModalRunner(const ModalRunner&) = delete;
    ModalRunner& operator=(const ModalRunner&) = delete;

    // The application's runner, made on first use.
    static ModalRunner& shared();

    // Runs the window modally and returns the code its run ended with
    // (kModalResponseAbort when it was superseded by another run or the
    // application quit).
    int64_t runModal(ModalWindow& window);

    // Ends the running run with the code; false when none runs.
    bool stopModal(int64_t code = kModalResponseStop);
    // Ends the window's run when it is the one running; false otherwise
    // (not running, or already ended).
    bool stopModal(const ModalWindow& window, int64_t code = kModalResponseStop);
    // Ends every run still running (at most one) and any not yet entered.
    void stopAll(int64_t code = kModalResponseAbort);

    // The window whose loop runs now; null when none does.
    const ModalWindow* runningWindow() const;
    // Loops running and not told to end: never more than 1.
    int runningLoops() const;

private:
    struct Session {
        ModalWindow* window = nullptr;
        QEventLoop* loop = nullptr;  // null until the loop is entered
        bool ended = false;
        int64_t code = kModalResponseAbort;
    };
    void end(Session& session, int64_t code);
    Session* running() const;

    // Innermost last. Sessions are owned by the runModal frames.
    std::vector<Session*> sessions_;
};

}  // namespace sx
