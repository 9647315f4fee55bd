// The pace each client process is served at: a burst, then the refill
// rate, each process on its own, and a table that forgets the processes
// that have rested, whatever number of them came and went.

#include <gtest/gtest.h>

#include "tabletservice/service/RequestBudget.h"

namespace sx {
namespace {

TEST(RequestBudget, EachProcessIsServedAtItsOwnPace) {
    double now = 100;
    RequestBudget budget(10, 3, [&] { return now; });
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(budget.take(1)) << i;
    EXPECT_FALSE(budget.take(1));
    EXPECT_NEAR(budget.wait(1), 0.1, 1e-9);
    // Another process is not held back by the first one's use.
    EXPECT_TRUE(budget.take(2));
    EXPECT_EQ(budget.wait(2), 0);

    now += 0.1;
    EXPECT_EQ(budget.wait(1), 0);
    EXPECT_TRUE(budget.take(1));
    EXPECT_FALSE(budget.take(1));
    // A long rest fills the bucket to the burst, not beyond.
    now += 60;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(budget.take(1)) << i;
    EXPECT_FALSE(budget.take(1));
}

TEST(RequestBudget, ProcessesThatRestedAreForgotten) {
    double now = 0;
    RequestBudget budget(10, 3, [&] { return now; });
    for (int64_t process = 1; process <= 1000; ++process) EXPECT_TRUE(budget.take(process));
    EXPECT_GT(budget.tracked(), 64u);
    now += 1;  // every bucket is full again
    EXPECT_TRUE(budget.take(5000));
    EXPECT_EQ(budget.tracked(), 1u);
}

}  // namespace
}  // namespace sx
