/*
 * Exercises the main-loop helpers from the thread that runs the tests, which is the main thread
 * here, and from short-lived worker threads. Work queued with runLater, or with runOnMain from a
 * worker, stays put until the test turns the loop through waitUntil or waitKeepingLoop. The tests
 * therefore queue work first, check what has or has not run yet, and then turn the loop. Queued
 * lambdas capture locals by reference, so they have to run before the test returns.
 */
#include "platform/MainLoop.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace sx {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(MainLoop, KnowsTheMainThread) {
    EXPECT_TRUE(isMainThread());
    bool onWorker = true;
    std::thread([&] { onWorker = isMainThread(); }).join();
    EXPECT_FALSE(onWorker);
}

TEST(MainLoop, RunOnMainIsImmediateOnMainWhileRunLaterWaitsForALaterTurn) {
    std::vector<std::string> order;
    runLater([&] { order.push_back("later 1"); });
    runOnMain([&] { order.push_back("now"); });
    runLater([&] { order.push_back("later 2"); });
    EXPECT_EQ(order, std::vector<std::string>{"now"});

    ASSERT_TRUE(waitUntil([&] { return order.size() == 3; }, 5));
    EXPECT_EQ(order, (std::vector<std::string>{"now", "later 1", "later 2"}));
}

TEST(MainLoop, WorkFromAWorkerRunsOnTheMainThreadInQueuedOrder) {
    const auto mainId = std::this_thread::get_id();
    std::vector<int> order;  // touched only on the main thread
    std::vector<std::thread::id> threads;
    std::thread worker([&] {
        for (int i = 0; i < 20; ++i) {
            // Takes i by value because the lambda runs after the worker's loop has ended.
            auto record = [&, i] {
                order.push_back(i);
                threads.push_back(std::this_thread::get_id());
            };
            // Even numbers go through runOnMain and odd ones through runLater, so the order 0 to
            // 19 comes out only if both calls feed one queue in order.
            if (i % 2)
                runLater(record);
            else
                runOnMain(record);
        }
    });
    // The main thread is blocked here and turns no loop, so the emptiness check below cannot race
    // with queued work.
    worker.join();
    EXPECT_TRUE(order.empty()) << "queued work ran before the loop turned";

    ASSERT_TRUE(waitUntil([&] { return order.size() == 20; }, 5));
    for (int i = 0; i < 20; ++i) EXPECT_EQ(order[i], i);
    for (const auto& id : threads) EXPECT_EQ(id, mainId);
}

TEST(MainLoop, RunOnMainAndWaitBlocksTheWorkerUntilMainHasRunIt) {
    const auto mainId = std::this_thread::get_id();
    std::thread::id ranOn;
    int value = 0;
    std::atomic<bool> workerDone{false};
    std::thread worker([&] {
        runOnMainAndWait([&] {
            ranOn = std::this_thread::get_id();
            value = 42;
        });
        EXPECT_EQ(value, 42);  // visible as soon as the call returns
        workerDone = true;
    });
    // The loop must turn before the join: the worker is waiting for the main thread, and joining
    // first would leave both waiting on each other.
    ASSERT_TRUE(waitUntil([&] { return workerDone.load(); }, 5));
    worker.join();
    EXPECT_EQ(ranOn, mainId);

    bool direct = false;
    // On the main thread the block has to run in place, since waiting for a later turn would block
    // the very thread that makes it.
    runOnMainAndWait([&] { direct = true; });
    EXPECT_TRUE(direct);
}

TEST(MainLoop, WaitKeepingLoopRunsQueuedCallsAndTimersForTheWholeInterval) {
    bool queued = false;
    bool timer = false;
    runLater([&] { queued = true; });
    QTimer::singleShot(10, [&] { timer = true; });

    const auto start = Clock::now();
    waitKeepingLoop(0.05);
    EXPECT_GE(secondsSince(start), 0.05);
    EXPECT_TRUE(queued);
    EXPECT_TRUE(timer);
}

TEST(MainLoop, WaitKeepingLoopSleepsOffTheMainThread) {
    bool queued = false;
    double elapsed = 0;
    runLater([&] { queued = true; });
    std::thread([&] {
        const auto start = Clock::now();
        waitKeepingLoop(0.03);
        elapsed = secondsSince(start);
    }).join();
    EXPECT_GE(elapsed, 0.03);
    EXPECT_FALSE(queued) << "a worker's wait must not turn the main loop";
    // Runs the queued lambda while the local it refers to still exists.
    ASSERT_TRUE(waitUntil([&] { return queued; }, 5));
}

TEST(MainLoop, WaitUntilEndsWhenDoneOrWhenTimeIsUp) {
    // Times out: returns false no sooner than the time-out.
    auto start = Clock::now();
    EXPECT_FALSE(waitUntil([] { return false; }, 0.05));
    const double timedOut = secondsSince(start);
    EXPECT_GE(timedOut, 0.05);
    EXPECT_LT(timedOut, 2.0);

    // Done by a timer that only the turning loop can fire.
    bool fired = false;
    QTimer::singleShot(20, [&] { fired = true; });
    start = Clock::now();
    EXPECT_TRUE(waitUntil([&] { return fired; }, 5, 0.005));
    EXPECT_LT(secondsSince(start), 2.0);

    // Already done, or a zero or negative time-out: no waiting at all.
    int polls = 0;
    // The condition is tested before any waiting: the first call raises polls to 1, which already
    // satisfies it, so it is not called again.
    EXPECT_TRUE(waitUntil([&] { return ++polls > 0; }, 10));
    EXPECT_EQ(polls, 1);
    start = Clock::now();
    EXPECT_FALSE(waitUntil([] { return false; }, -1));
    EXPECT_FALSE(waitUntil([] { return false; }, 0));
    EXPECT_LT(secondsSince(start), 0.5);
}

}  // namespace
}  // namespace sx
