/*
 * Holds a steady time and a wall date under one mutex; either set() changes one alone, while
 * advance() moves both in one locked step.
 */
#include "tests/support/FakeClock.h"

namespace sx {

FakeClock::FakeClock(Date wall) : wall_(wall) {}

std::chrono::steady_clock::time_point FakeClock::now() const {
    std::lock_guard lock(mutex_);
    return steady_;
}

Date FakeClock::wallNow() const {
    std::lock_guard lock(mutex_);
    return wall_;
}

void FakeClock::set(std::chrono::steady_clock::time_point t) {
    std::lock_guard lock(mutex_);
    steady_ = t;
}

void FakeClock::set(Date wall) {
    std::lock_guard lock(mutex_);
    wall_ = wall;
}

void FakeClock::advance(std::chrono::duration<double> d) {
    std::lock_guard lock(mutex_);
    // Fractional seconds do not convert implicitly to integer ticks, hence the rounding.
    steady_ += std::chrono::round<std::chrono::steady_clock::duration>(d);
    wall_.secondsSinceReferenceDate += d.count();
}

}  // namespace sx
