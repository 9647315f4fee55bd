#include "platform/UnixSignals.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <unistd.h>

#include "platform/MainLoop.h"
#include "tests/support/FreshProcess.h"

namespace sx {
namespace {

using Clock = std::chrono::steady_clock;

// Ends the application's loop with a code the tests reject, should a signal
// be lost.
class LostSignalGuard {
public:
    LostSignalGuard() {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [] { QCoreApplication::exit(7); });
        timer_.start(10000);
    }

private:
    QTimer timer_;
};

TEST(UnixSignals, TerminationSignalsQuitTheRunningApplication) {
    quitOnTerminationSignals();
    quitOnTerminationSignals();  // a second call changes nothing

    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        QTimer::singleShot(0, [signal] { kill(getpid(), signal); });
        LostSignalGuard guard;
        EXPECT_EQ(QCoreApplication::exec(), 0) << strsignal(signal);
    }
    EXPECT_TRUE(terminationRequested());
    EXPECT_EQ(terminationSignal(), SIGTERM) << "the first signal is the one kept";
}

// A signal taken before the main loop ever ran (during start-up) still ends
// it: exec() alone would forget it and run forever.
TEST(UnixSignals, ASignalBeforeTheMainLoopEndsItAtOnce) {
    quitOnTerminationSignals();
    kill(getpid(), SIGTERM);
    // The handler has run when kill() returns; nothing has turned the loop.
    LostSignalGuard guard;
    EXPECT_EQ(runMainLoop(), 0);
}

// A signal that arrives while a nested loop runs (a wait, a modal window)
// ends that loop and every one started after it, and the main loop too.
TEST(UnixSignals, ASignalInsideANestedLoopEndsItAndTheMainLoop) {
    quitOnTerminationSignals();
    QTimer::singleShot(20, [] { kill(getpid(), SIGTERM); });
    const auto start = Clock::now();
    EXPECT_FALSE(waitKeepingLoop(30)) << "the wait ends early";
    EXPECT_FALSE(waitUntil([] { return false; }, 30)) << "a later wait does not spin";
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    LostSignalGuard guard;
    EXPECT_EQ(runMainLoop(), 0);
    EXPECT_TRUE(waitKeepingLoop(0.01)) << "after the loop, waits work again";
}

// Whatever the main thread is stuck in, the process does not outlive its
// deadline after a signal. Run in a fresh copy of this program, where the
// handlers are installed with a deadline for the first time.
TEST(UnixSignals, TheDeadlineEndsAProcessStuckAfterASignal) {
    constexpr const char* kStuckRun = "SX_TEST_STUCK_AFTER_SIGNAL";
    if (!test::inFreshProcess(kStuckRun)) {
        const auto start = Clock::now();
        const auto run = test::runInFreshProcess(kStuckRun);
        EXPECT_TRUE(run.finished && run.normalExit) << run.output;
        EXPECT_EQ(run.exitCode, kTerminationOverdueStatus) << run.output;
        EXPECT_NE(run.output.find("still running"), std::string::npos) << run.output;
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
        return;
    }
    installTerminationHandlers(std::chrono::milliseconds(300));
    quitOnTerminationSignals();
    kill(getpid(), SIGTERM);
    // Stuck: the main thread neither turns the loop nor returns.
    std::this_thread::sleep_for(std::chrono::seconds(60));
    ADD_FAILURE() << "the deadline did not end the process";
}

}  // namespace
}  // namespace sx
