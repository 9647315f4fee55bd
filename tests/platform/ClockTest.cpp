/*
 * Checks that FakeClock moves only when told and that defaultClock() gives the clock set for
 * testing. advance moves steady and wall time together, while set changes just the one whose type
 * it receives. The last test installs a pointer to a local FakeClock, so it must reset it with
 * nullptr before that object is destroyed.
 */
#include "platform/Clock.h"
#include "tests/support/FakeClock.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace sx {
namespace {

using namespace std::chrono_literals;
using SteadyPoint = std::chrono::steady_clock::time_point;

TEST(FakeClock, MovesOnlyWhenTold) {
    FakeClock clock(Date{1000});
    EXPECT_EQ(clock.now(), SteadyPoint{});
    EXPECT_EQ(clock.wallNow(), Date{1000});

    clock.advance(1500ms);
    EXPECT_EQ(clock.now(), SteadyPoint{} + 1500ms);
    EXPECT_DOUBLE_EQ(clock.wallNow().secondsSinceReferenceDate, 1001.5);

    // A negative step takes both times back, from 1.5 s to 1 s, which a real steady clock never
    // does.
    clock.advance(std::chrono::duration<double>(-0.5));
    EXPECT_EQ(clock.now(), SteadyPoint{} + 1s);
    EXPECT_DOUBLE_EQ(clock.wallNow().secondsSinceReferenceDate, 1001);

    // Setting one clock leaves the other alone.
    clock.set(SteadyPoint{} + 1h);
    EXPECT_EQ(clock.now(), SteadyPoint{} + 1h);
    EXPECT_DOUBLE_EQ(clock.wallNow().secondsSinceReferenceDate, 1001);
    clock.set(Date::fromUnixSeconds(0));
    EXPECT_DOUBLE_EQ(clock.wallNow().unixSeconds(), 0);
    EXPECT_EQ(clock.now(), SteadyPoint{} + 1h);
}

TEST(FakeClock, AdvancesFromSeveralThreadsAddUp) {
    FakeClock clock;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                clock.advance(1ms);
                (void)clock.now();
            }
        });
    for (auto& t : threads) t.join();
    // Four threads of 1,000 steps of 1 ms give 4 s; a lost update would fall short. The wall time
    // is a floating-point sum, so it gets a tolerance for rounding.
    EXPECT_EQ(clock.now(), SteadyPoint{} + 4s);
    EXPECT_NEAR(clock.wallNow().secondsSinceReferenceDate, 4.0, 1e-9);
}

TEST(DefaultClock, IsTheSystemClockUnlessATestSetsAnother) {
    const auto before = std::chrono::steady_clock::now();
    const auto read = defaultClock().now();
    EXPECT_GE(read, before);
    EXPECT_NEAR(defaultClock().wallNow().secondsSinceReferenceDate,
                Date::now().secondsSinceReferenceDate, 5);

    FakeClock fake(Date{7});
    setDefaultClockForTesting(&fake);
    EXPECT_EQ(&defaultClock(), &fake);
    fake.advance(3s);
    EXPECT_EQ(defaultClock().now(), SteadyPoint{} + 3s);
    EXPECT_DOUBLE_EQ(defaultClock().wallNow().secondsSinceReferenceDate, 10);

    setDefaultClockForTesting(nullptr);
    EXPECT_NE(&defaultClock(), &fake);
    EXPECT_GE(defaultClock().now(), read);
}

}  // namespace
}  // namespace sx
