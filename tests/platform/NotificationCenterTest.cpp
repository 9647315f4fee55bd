/*
 * Exercises how a notification centre routes a posted name to its observers. A post on the main
 * thread runs the matching observers before it returns, while a post from another thread is queued
 * until the main loop turns, so such tests turn the loop before they look at results. Registration
 * hands back an ObserverToken that owns the observer: resetting or overwriting it ends delivery.
 * Tests that use record() collect "label:name" entries in the shared log and compare the whole
 * vector, which shows order, omissions and repeats together.
 */
#include "platform/NotificationCenter.h"

#include "platform/MainLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace sx {
namespace {

using namespace std::chrono_literals;

// A private centre per test, so nothing leaks in from other tests.
class NotificationCenterTest : public ::testing::Test {
protected:
    NotificationCenter center;
    std::vector<std::string> log;  // main thread only

    // The label is captured by value because the block outlives this call. The caller has to keep
    // the returned token, since dropping it unregisters the observer.
    ObserverToken record(const std::string& label, const std::string& name,
                         const void* sender = nullptr) {
        return center.addObserver(
            name, [this, label](const Notification& n) { log.push_back(label + ":" + n.name); },
            sender);
    }
};

TEST_F(NotificationCenterTest, MainThreadPostDeliversAtOnceInRegistrationOrder) {
    auto a = record("a", "Changed");
    // An empty name observes every name, yet keeps its place in registration order: it runs
    // between a and b for "Changed" and before other for "Other".
    auto all = record("all", "");
    auto b = record("b", "Changed");
    auto other = record("other", "Other");

    center.post("Changed");
    EXPECT_EQ(log, (std::vector<std::string>{"a:Changed", "all:Changed", "b:Changed"}));
    log.clear();
    center.post("Other");
    EXPECT_EQ(log, (std::vector<std::string>{"all:Other", "other:Other"}));
}

TEST_F(NotificationCenterTest, CarriesObjectUserInfoAndSender) {
    const int owner = 0;
    Notification got;
    auto token = center.addObserver("Saved", [&](const Notification& n) { got = n; });
    // any_cast needs the exact stored type, hence the explicit std::string: a bare literal would
    // be held as a const char* and the cast below would throw.
    center.post("Saved", std::string("board.sxb"), {{"count", 3}}, &owner);
    EXPECT_EQ(got.name, "Saved");
    EXPECT_EQ(std::any_cast<std::string>(got.object), "board.sxb");
    EXPECT_EQ(std::any_cast<int>(got.userInfo.at("count")), 3);
    EXPECT_EQ(got.sender, &owner);
}

TEST_F(NotificationCenterTest, SenderFilter) {
    // Both are 0, so just their addresses differ: a filter that compared values would wrongly
    // deliver the {&a, &b} case. A null filter accepts any sender, but a filter on &a rejects a
    // post that names no sender.
    const int a = 0, b = 0;
    struct Case {
        const void* observed;
        const void* posted;
        bool delivered;
    } cases[] = {
        {nullptr, nullptr, true}, {nullptr, &a, true}, {&a, &a, true},
        {&a, nullptr, false},     {&a, &b, false},
    };
    for (const auto& c : cases) {
        int calls = 0;
        // The token lives for one pass of the loop, so an earlier case's observer cannot be called
        // with its dead counter.
        auto token = center.addObserver(
            "N", [&](const Notification&) { ++calls; }, c.observed);
        center.post("N", {}, {}, c.posted);
        EXPECT_EQ(calls, c.delivered ? 1 : 0)
            << "observed " << c.observed << " posted " << c.posted;
    }
}

TEST_F(NotificationCenterTest, PostFromAWorkerArrivesOnTheMainThreadLater) {
    const auto mainId = std::this_thread::get_id();
    std::vector<std::thread::id> deliveredOn;
    std::vector<int> values;
    auto token = center.addObserver("Progress", [&](const Notification& n) {
        deliveredOn.push_back(std::this_thread::get_id());
        values.push_back(std::any_cast<int>(n.object));
    });
    std::thread worker([&] {
        for (int i = 0; i < 5; ++i) center.post("Progress", i);
    });
    // After the join all five posts have been made, and the main loop has not run since. The
    // emptiness check is therefore no race.
    worker.join();
    EXPECT_TRUE(values.empty()) << "delivered before the main loop turned";

    ASSERT_TRUE(waitUntil([&] { return values.size() == 5; }, 5));
    // Queued posts keep the order in which the worker made them.
    EXPECT_EQ(values, (std::vector<int>{0, 1, 2, 3, 4}));
    for (const auto& id : deliveredOn) EXPECT_EQ(id, mainId);
}

TEST_F(NotificationCenterTest, RemovedDuringDeliveryIsNeverCalledAgain) {
    ObserverToken second;
    // The first post logs "first", skips second although it was registered when delivery began,
    // and reaches third. The second post finds third alone. Resetting first inside its own block
    // must not wait for that running call, or it would never return.
    ObserverToken first = center.addObserver("N", [&](const Notification&) {
        log.push_back("first");
        second.reset();  // another observer, later in this same delivery
        first.reset();   // and itself
    });
    second = record("second", "N");
    auto third = record("third", "N");

    center.post("N");
    center.post("N");
    EXPECT_EQ(log, (std::vector<std::string>{"first", "third:N", "third:N"}));
}

TEST_F(NotificationCenterTest, AddedDuringDeliveryWaitsForTheNextNotification) {
    std::vector<ObserverToken> added;
    auto adder = center.addObserver("N", [&](const Notification&) {
        // The guard lets one observer be added. The first post registers "late" without calling
        // it, and the second calls it once.
        if (added.empty()) added.push_back(record("late", "N"));
    });
    center.post("N");
    EXPECT_TRUE(log.empty());
    center.post("N");
    EXPECT_EQ(log, std::vector<std::string>{"late:N"});
}

TEST_F(NotificationCenterTest, ABlockMayPostAgain) {
    int depth = 0;
    auto token = center.addObserver("", [&](const Notification& n) {
        log.push_back(n.name);
        // The observer takes all names, so the nested post calls this same block again. "Inner"
        // fails the name test, which ends the recursion after one level.
        if (n.name == "Outer" && depth++ == 0) center.post("Inner");
    });
    center.post("Outer");
    EXPECT_EQ(log, (std::vector<std::string>{"Outer", "Inner"}));
}

TEST_F(NotificationCenterTest, TokensAreMoveOnlyOwnersOfTheirObserver) {
    ObserverToken a = record("a", "N");
    ObserverToken moved = std::move(a);
    EXPECT_FALSE(a.isActive());
    EXPECT_TRUE(moved.isActive());
    a.reset();  // the moved-from token owns nothing
    center.post("N");
    EXPECT_EQ(log, std::vector<std::string>{"a:N"});

    log.clear();
    // record() runs before the assignment, so a and b are both registered for a moment; the
    // assignment then drops a, and the post reaches b alone.
    moved = record("b", "N");  // assigning unregisters the old observer
    center.post("N");
    EXPECT_EQ(log, std::vector<std::string>{"b:N"});

    log.clear();
    moved.reset();
    EXPECT_FALSE(moved.isActive());
    center.post("N");
    EXPECT_TRUE(log.empty());
}

TEST(NotificationCenterLifetime, TokensAndQueuedPostsMayOutliveTheCentre) {
    auto center = std::make_unique<NotificationCenter>();
    int calls = 0;
    ObserverToken token = center->addObserver("N", [&](const Notification&) { ++calls; });
    // Posting from another thread is what queues the notification; on the main thread it would be
    // delivered at once and calls would be 1. The join makes sure it is queued before the centre
    // is destroyed.
    std::thread([&] { center->post("N"); }).join();  // queued to the main loop
    center.reset();

    waitKeepingLoop(0.02);  // the queued delivery finds no centre
    token.reset();          // and the token no registry
    EXPECT_EQ(calls, 0);
}

TEST(NotificationCenterLifetime, DefaultCentreIsOneObject) {
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
    int calls = 0;
    // This centre is shared by the whole process, so the name is particular to this test and the
    // token ends the registration on return.
    auto token = NotificationCenter::defaultCenter().addObserver(
        "SXTestDefaultCentre", [&](const Notification&) { ++calls; });
    NotificationCenter::defaultCenter().post("SXTestDefaultCentre");
    EXPECT_EQ(calls, 1);
}

TEST_F(NotificationCenterTest, RemovalOnAnotherThreadWaitsForARunningCall) {
    std::atomic<bool> entered{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> finishedWhenRemoved{false};
    auto token = center.addObserver("Slow", [&](const Notification&) {
        entered = true;
        std::this_thread::sleep_for(50ms);
        finished = true;
    });
    // The remover starts before the post because the post keeps the main thread busy for the whole
    // block. It resets the token once the block has been entered; a reset that did not wait would
    // read finished as false during the 50 ms sleep.
    std::thread remover([&] {
        while (!entered) std::this_thread::sleep_for(1ms);
        token.reset();
        finishedWhenRemoved = finished.load();
    });
    center.post("Slow");
    remover.join();
    EXPECT_TRUE(finishedWhenRemoved);

    // Cleared so that the second post would show up as true if the removed observer were still
    // called.
    finished = false;
    center.post("Slow");
    EXPECT_FALSE(finished);
}

TEST_F(NotificationCenterTest, RegistersAndRemovesSafelyFromManyThreads) {
    std::atomic<int> calls{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&] {
            while (!stop) {
                auto token = center.addObserver("Busy", [&](const Notification&) { calls++; });
                std::this_thread::yield();
            }
        });
    // This observer stays registered through all 2000 posts and accounts for 2000 calls. The
    // workers' short-lived observers add an unpredictable number, so the test checks a lower
    // bound.
    auto steady = center.addObserver("Busy", [&](const Notification&) { calls++; });
    for (int i = 0; i < 2000; ++i) center.post("Busy");
    stop = true;
    for (auto& w : workers) w.join();
    EXPECT_GE(calls, 2000);
}

}  // namespace
}  // namespace sx
