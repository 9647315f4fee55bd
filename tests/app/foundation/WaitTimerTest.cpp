/*
 * Checks the wait, cancel, timer and idle helpers against the real clock. The test thread acts as
 * the main thread, and its event loop turns only while a wait runs it, so queued calls and timers
 * fire inside waitWithTimeInterval, waitBlock or waitUntil. Callbacks capture locals by reference
 * and must be finished before their test returns. Waits are checked with exact lower bounds, while
 * upper bounds are generous so that a slow machine doesn't fail them.
 */
#include <gtest/gtest.h>

#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "app/foundation/Extension/Application+Idle.h"
#include "app/foundation/Extension/Operation+Additions.h"
#include "app/foundation/Extension/Thread+Additions.h"
#include "app/foundation/Extension/Timer+Additions.h"
#include "platform/MainLoop.h"
#include "tests/support/TestSupport.h"

namespace sx {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(Waits, MainThreadWaitKeepsTheLoopTurning) {
    bool queued = false;
    bool timerFired = false;
    // Both this call and the 20 ms timer need a turning loop. If the wait merely slept for 0.1 s,
    // both flags would still be false afterwards.
    runLater([&] { queued = true; });
    QTimer::singleShot(20, [&] { timerFired = true; });
    const auto start = Clock::now();
    waitWithTimeInterval(0.1);
    EXPECT_GE(secondsSince(start), 0.1);
    EXPECT_TRUE(queued);
    EXPECT_TRUE(timerFired);
}

TEST(Waits, OtherThreadsSleep) {
    // A plain double is enough, because it is read after join(), which makes the worker's write
    // visible.
    double elapsed = 0;
    std::thread worker([&] {
        const auto start = Clock::now();
        waitWithTimeInterval(0.05);
        elapsed = secondsSince(start);
    });
    worker.join();
    EXPECT_GE(elapsed, 0.05);
}

TEST(Waits, WaitBlockReturnsOnceTheConditionHolds) {
    bool ready = false;
    int asked = 0;
    QTimer::singleShot(30, [&] { ready = true; });
    waitBlock([&] {
        ++asked;
        return ready;
    });
    EXPECT_TRUE(ready);
    // The first question comes before the 30 ms timer has fired and gets false, so a correct wait
    // has to ask again.
    EXPECT_GT(asked, 1);
}

TEST(Waits, WaitBlockOnMainThreadAsksOnTheMainThreadAndBlocksTheCaller) {
    bool ready = false;  // main thread only
    std::atomic<bool> askedElsewhere{false};
    std::atomic<bool> workerDone{false};
    // Starts as true so that the last check also fails if the timer never runs.
    bool doneWhenReady = true;
    // Fires inside the wait, which keeps the main loop turning.
    QTimer::singleShot(50, [&] {
        doneWhenReady = workerDone;
        ready = true;
    });
    std::thread worker([&] {
        waitBlockOnMainThread([&] {
            if (!isMainThread()) askedElsewhere = true;
            return ready;
        });
        workerDone = true;
    });
    // The main thread must keep its loop turning here. Joining at once would block the thread that
    // has to answer the worker's condition, and neither side could go on.
    EXPECT_TRUE(waitUntil([&] { return workerDone.load(); }, 5.0));
    worker.join();
    EXPECT_TRUE(ready);
    EXPECT_FALSE(doneWhenReady);  // the caller was still blocked until then
    EXPECT_FALSE(askedElsewhere);
}

TEST(CancelFlag, ASetFromOneThreadIsSeenByAnother) {
    OperationCancelFlag flag;
    EXPECT_FALSE(flag.internalCancel());
    std::atomic<long> checks{0};
    std::thread operation([&] {
        // The 5 s limit ends the loop if the flag is never seen, so the test fails instead of
        // hanging in join().
        const auto start = Clock::now();
        while (!flag.internalCancel() && secondsSince(start) < 5) ++checks;
    });
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        flag.setInternalCancel(true);
    });
    canceller.join();
    operation.join();
    EXPECT_TRUE(flag.internalCancel());
    EXPECT_GT(checks.load(), 0);
    flag.setInternalCancel(false);
    EXPECT_FALSE(flag.internalCancel());
}

TEST(CancelFlag, ThreadStopsWhenTerminated) {
    std::atomic<int> rounds{0};
    std::jthread thread([&](std::stop_token token) {
        while (!checkCancel(token)) ++rounds;
    });
    waitWithTimeInterval(0.05);
    const auto start = Clock::now();
    // join() on a jthread doesn't request a stop, so the loop ends because terminate() does.
    terminate(thread);
    thread.join();
    EXPECT_LT(secondsSince(start), 1.0);
    EXPECT_GT(rounds.load(), 0);
}

TEST(BlockTimer, OneShotFiresOnceAndKeepsItselfAlive) {
    int fired = 0;
    // The returned owner is dropped at the end of this statement and only a weak pointer remains,
    // so whatever keeps the timer alive must come from its being scheduled.
    std::weak_ptr<BlockTimer> weak =
        vx_scheduledTimerWithTimeInterval(0.01, false, [&](BlockTimer& timer) {
            ++fired;
            EXPECT_FALSE(timer.repeats());
        });
    // Nobody holds it, yet it is scheduled.
    ASSERT_FALSE(weak.expired());
    EXPECT_TRUE(waitUntil([&] { return fired > 0; }, 2.0));
    // Gives a wrongly repeating timer several periods of 10 ms in which to fire again.
    waitWithTimeInterval(0.05);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(weak.expired());
}

TEST(BlockTimer, RepeatsUntilInvalidatedFromItsBlock) {
    int fired = 0;
    std::weak_ptr<BlockTimer> weak =
        vx_scheduledTimerWithTimeInterval(0.005, true, [&](BlockTimer& timer) {
            // Invalidates the timer while its own block is running. At 5 ms a round, the 50 ms
            // wait below would show further firings, and the expired pointer shows that the timer
            // lets go of itself.
            if (++fired == 3) timer.invalidate();
        });
    EXPECT_TRUE(waitUntil([&] { return fired >= 3; }, 2.0));
    waitWithTimeInterval(0.05);
    EXPECT_EQ(fired, 3);
    EXPECT_TRUE(weak.expired());
}

TEST(BlockTimer, InvalidatedBeforeFiringNeverFires) {
    int fired = 0;
    // Holds the timer this time, so it can still be asked for its state after invalidation.
    auto timer = vx_scheduledTimerWithTimeInterval(0.01, true, [&](BlockTimer&) { ++fired; });
    EXPECT_TRUE(timer->isValid());
    EXPECT_DOUBLE_EQ(timer->timeInterval(), 0.01);
    timer->invalidate();
    EXPECT_FALSE(timer->isValid());
    waitWithTimeInterval(0.05);
    EXPECT_EQ(fired, 0);
}

TEST(IdleInhibitor, WithoutASessionBusThereIsNoCookie) {
    // Must run before anything else in this process opens the session bus.
    test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/sx-test-bus");
    const auto start = Clock::now();
    // Zero means that no inhibition was obtained. Handing that zero back must be harmless, and the
    // time limit catches a call that waits long for a bus that isn't there.
    EXPECT_EQ(pauseIdleMechanismWithReason("recording"), 0u);
    resumeIdleMechanismWithID(0);
    EXPECT_LT(secondsSince(start), 5.0);
}

}  // namespace
}  // namespace sx
