// The memory budget decoders share: what may be taken and given back, by
// one holder and by many threads at once, and the shares that give back
// what they hold when they go.

#include "platform/MemoryBudget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

namespace sx {
namespace {

constexpr size_t kHuge = std::numeric_limits<size_t>::max();

// One step on a budget of 100 bytes: take (bytes > 0), give back (bytes < 0)
// through a share of its own, or drop that share; then whether the take
// succeeded and what the budget holds.
struct Step {
    int share;  // which of three shares
    int64_t bytes;
    bool taken;
    size_t held;
};

struct BudgetCase {
    const char* name;
    std::vector<Step> steps;
};

class MemoryBudgetCases : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(MemoryBudgetCases, TakesOnlyWhatIsFreeAndGetsBackWhatSharesHold) {
    MemoryBudget budget(100);
    std::vector<MemoryBudget::Share> shares;
    for (int i = 0; i < 3; ++i) shares.emplace_back(&budget);
    for (size_t n = 0; n < GetParam().steps.size(); ++n) {
        const Step& step = GetParam().steps[n];
        SCOPED_TRACE("step " + std::to_string(n));
        MemoryBudget::Share& share = shares[size_t(step.share)];
        if (step.bytes >= 0) {
            EXPECT_EQ(share.take(size_t(step.bytes)), step.taken);
        } else {
            share = MemoryBudget::Share(&budget);  // dropped: gives all back
        }
        EXPECT_EQ(budget.held(), step.held);
    }
    shares.clear();
    EXPECT_EQ(budget.held(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, MemoryBudgetCases,
    ::testing::Values(
        BudgetCase{"ExactlyAllFits", {{0, 100, true, 100}, {1, 0, true, 100}, {1, 1, false, 100}}},
        BudgetCase{"ARefusedTakeTakesNothing",
                   {{0, 60, true, 60}, {1, 41, false, 60}, {1, 40, true, 100}}},
        BudgetCase{"WhatAShareGivesBackIsFreeAgain",
                   {{0, 70, true, 70},
                    {1, 40, false, 70},
                    {0, -1, true, 0},
                    {1, 40, true, 40},
                    {2, 60, true, 100}}},
        BudgetCase{"ASharesTakesAddUp",
                   {{0, 30, true, 30}, {0, 30, true, 60}, {1, 40, true, 100}, {0, -1, true, 40}}},
        BudgetCase{"MoreThanTheWholeIsNeverTaken", {{0, 101, false, 0}, {0, 50, true, 50}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MemoryBudget, NoAskCanWrapTheCount) {
    MemoryBudget budget(100);
    MemoryBudget::Share share(&budget);
    ASSERT_TRUE(share.take(10));
    EXPECT_FALSE(share.take(kHuge));
    EXPECT_FALSE(share.take(kHuge - 5));
    EXPECT_EQ(budget.held(), 10u);
}

TEST(MemoryBudget, AShareWithoutABudgetTakesAnything) {
    MemoryBudget::Share share;
    EXPECT_TRUE(share.take(kHuge));
    share.release();
    EXPECT_EQ(share.bytes(), 0u);
}

TEST(MemoryBudget, AMovedShareGivesBackOnce) {
    MemoryBudget budget(100);
    MemoryBudget::Share first(&budget);
    ASSERT_TRUE(first.take(40));
    MemoryBudget::Share second(std::move(first));
    EXPECT_EQ(budget.held(), 40u);
    first.release();
    EXPECT_EQ(budget.held(), 40u) << "the moved-from share holds nothing";
    second = MemoryBudget::Share(&budget);
    EXPECT_EQ(budget.held(), 0u);
}

// Holders on many threads taking and giving back at once never hold more
// than the whole between them, and leave nothing held.
TEST(MemoryBudget, ManyThreadsNeverHoldMoreThanTheWhole) {
    constexpr size_t kWhole = 1000;
    MemoryBudget budget(kWhole);
    std::atomic<size_t> holding{0}, most{0};
    std::vector<std::jthread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 2000; ++round) {
                MemoryBudget::Share share(&budget);
                const size_t bytes = 100 + size_t((t * 37 + round) % 200);
                if (!share.take(bytes)) continue;
                const size_t now = holding.fetch_add(bytes) + bytes;
                size_t top = most.load();
                while (now > top && !most.compare_exchange_weak(top, now)) {
                }
                holding.fetch_sub(bytes);
            }
        });
    }
    threads.clear();
    EXPECT_LE(most.load(), kWhole);
    EXPECT_GT(most.load(), 0u);
    EXPECT_EQ(budget.held(), 0u);
}

}  // namespace
}  // namespace sx
