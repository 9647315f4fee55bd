/*
 * Checks the order, overlap and thread of tasks given to SerialQueue, and what sync, cancelAll,
 * waitUntilEmpty and destruction do with work still queued. Tasks write to plain locals of the
 * test, which are read only after waitUntilEmpty, sync or the end of the queue's scope, so those
 * calls give the needed synchronization as well as the wait. Tests that need a known backlog park
 * the queue's thread with a Gate, queue work behind it and then open the gate.
 */
#include "platform/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <pthread.h>

namespace sx {
namespace {

using namespace std::chrono_literals;

// Holds the queue's thread in a task until opened, so tests can line up work
// behind it.
class Gate {
public:
    // Returns only once the task is running, so whatever is queued next is sure to land behind it.
    // Good for one call per gate, because a promise can be fulfilled only once.
    void blockQueue(SerialQueue& q) {
        // The task keeps its own handle: it may outlive the gate.
        q.async([this, opened = opened_] {
            entered_.set_value();
            opened.wait();
        });
        entered_.get_future().wait();
    }
    void open() { opener_.set_value(); }

private:
    std::promise<void> entered_;
    std::promise<void> opener_;
    // Must stay declared after opener_: members are initialized in declaration order, and this one
    // takes its future from it.
    std::shared_future<void> opened_ = opener_.get_future().share();
};

TEST(SerialQueue, RunsTasksOneAtATimeInOrderOnItsOwnThread) {
    SerialQueue q("sx.test.serial-queue-order");
    std::vector<int> ran;  // touched only by the queue's thread
    std::atomic<int> running{0};
    std::atomic<int> overlap{0};
    std::thread::id taskThread;
    bool current = false;
    // A Linux thread name holds at most 15 characters plus the terminator.
    char threadName[16] = {};

    for (int i = 0; i < 200; ++i) {
        q.async([&, i] {
            // fetch_add returns the count before the add, so anything but 0 means another task is
            // between its add and its subtract.
            if (running.fetch_add(1) != 0) overlap++;
            // Tasks 0, 50, 100 and 150 linger, which gives a second task time to overlap if the
            // queue allowed it.
            if (i % 50 == 0) std::this_thread::sleep_for(1ms);
            ran.push_back(i);
            running.fetch_sub(1);
        });
    }
    q.async([&] {
        taskThread = std::this_thread::get_id();
        current = q.isCurrent();
        pthread_getname_np(pthread_self(), threadName, sizeof threadName);
    });
    q.waitUntilEmpty();

    ASSERT_EQ(ran.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(ran[i], i);
    EXPECT_EQ(overlap, 0);
    EXPECT_NE(taskThread, std::this_thread::get_id());
    EXPECT_TRUE(current);
    EXPECT_FALSE(q.isCurrent());
    EXPECT_STREQ(threadName, "sx.test.serial-");  // names are cut to 15 characters
}

TEST(SerialQueue, KeepsEachProducersOrderWhenSeveralThreadsQueue) {
    SerialQueue q("producers");
    std::vector<std::vector<int>> seen(4);
    std::vector<std::thread> producers;
    for (int p = 0; p < 4; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < 100; ++i) q.async([&, p, i] { seen[p].push_back(i); });
        });
    }
    // Joining first makes sure all 400 tasks are queued before the wait. How the producers
    // interleave is left open; only the order within each one is checked.
    for (auto& t : producers) t.join();
    q.waitUntilEmpty();
    for (const auto& s : seen) {
        ASSERT_EQ(s.size(), 100u);
        for (int i = 0; i < 100; ++i) EXPECT_EQ(s[i], i);
    }
}

TEST(SerialQueue, SyncWaitsForEarlierWorkAndRunsInlineFromTheQueue) {
    SerialQueue q("sync");
    std::vector<std::string> order;
    q.async([&] {
        std::this_thread::sleep_for(10ms);
        order.push_back("earlier");
    });
    q.sync([&] { order.push_back("sync"); });
    EXPECT_EQ(order, (std::vector<std::string>{"earlier", "sync"}));

    // A task that syncs onto its own queue would wait for itself; it runs inline.
    order.clear();
    q.sync([&] {
        order.push_back("outer start");
        q.sync([&] { order.push_back("inner"); });
        order.push_back("outer end");
    });
    EXPECT_EQ(order, (std::vector<std::string>{"outer start", "inner", "outer end"}));
}

TEST(SerialQueue, SyncRethrowsAndAFailingTaskDoesNotStopTheQueue) {
    SerialQueue q("failures");
    EXPECT_THROW(q.sync([] { throw std::runtime_error("sync failed"); }), std::runtime_error);

    bool after = false;
    q.async([] { throw std::runtime_error("async failed"); });
    q.async([&] { after = true; });
    q.waitUntilEmpty();
    EXPECT_TRUE(after);
}

TEST(SerialQueue, CancelAllDropsQueuedWorkButNotTheRunningTask) {
    SerialQueue q("cancel");
    Gate gate;
    gate.blockQueue(q);

    std::atomic<int> dropped{0};
    for (int i = 0; i < 5; ++i) q.async([&] { dropped++; });

    // A sync caller whose task is dropped is released without it running.
    std::atomic<bool> syncRan{false};
    std::atomic<bool> syncReturned{false};
    std::thread syncCaller([&] {
        q.sync([&] { syncRan = true; });
        syncReturned = true;
    });
    while (q.pending() < 6) std::this_thread::sleep_for(1ms);  // the sync task is queued

    q.cancelAll();
    // The gate is still closed here, so the caller can only have been released by the cancel, not
    // by the queue moving on.
    syncCaller.join();
    EXPECT_TRUE(syncReturned);
    EXPECT_FALSE(syncRan);

    bool later = false;
    q.async([&] { later = true; });  // work queued after the cancel still runs
    gate.open();
    q.waitUntilEmpty();
    EXPECT_EQ(dropped, 0);
    EXPECT_TRUE(later);
}

TEST(SerialQueue, DestructorFinishesQueuedWorkBeforeJoining) {
    std::vector<int> ran;
    {
        SerialQueue q("drain");
        Gate gate;
        gate.blockQueue(q);
        for (int i = 0; i < 10; ++i) q.async([&, i] { ran.push_back(i); });
        // Work queued by a task while the queue is draining runs too.
        q.async([&] { q.async([&] { ran.push_back(99); }); });
        // Locals die in reverse order: the gate goes first, then the queue, whose destructor has
        // to run the backlog. The nested task is queued last, so 99 comes after 0 to 9.
        gate.open();
    }
    std::vector<int> expected{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 99};
    EXPECT_EQ(ran, expected);
}

TEST(SerialQueue, WaitUntilEmptyFromSeveralThreads) {
    SerialQueue q("waiters");
    Gate gate;
    gate.blockQueue(q);
    std::atomic<int> done{0};
    for (int i = 0; i < 50; ++i) q.async([&] { done++; });
    std::vector<std::thread> waiters;
    std::atomic<int> sawAll{0};
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            q.waitUntilEmpty();
            // A waiter let go too early would see fewer than 50 here and leave sawAll below 3.
            if (done == 50) sawAll++;
        });
    gate.open();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(sawAll, 3);
}

}  // namespace
}  // namespace sx
