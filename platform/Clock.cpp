/*
 * Supplies the real clocks and one process-wide override pointer, which defaultClock() reads
 * afresh at each call.
 */
#include "platform/Clock.h"

#include <atomic>

namespace sx {
namespace {

std::atomic<Clock*> gOverride{nullptr};

}  // namespace

std::chrono::steady_clock::time_point SystemClock::now() const {
    return std::chrono::steady_clock::now();
}

Date SystemClock::wallNow() const {
    return Date::now();
}

Clock& defaultClock() {
    static SystemClock system;
    // Acquire pairs with the release store, so a clock built before it was set is seen fully
    // built.
    Clock* c = gOverride.load(std::memory_order_acquire);
    return c ? *c : system;
}

void setDefaultClockForTesting(Clock* clock) {
    gOverride.store(clock, std::memory_order_release);
}

}  // namespace sx
