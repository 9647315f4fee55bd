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
    steady_ += std::chrono::round<std::chrono::steady_clock::duration>(d);
    wall_.secondsSinceReferenceDate += d.count();
}

Clock& defaultClock() {
    static SystemClock system;
    Clock* c = gOverride.load(std::memory_order_acquire);
    return c ? *c : system;
}

void setDefaultClockForTesting(Clock* clock) {
    gOverride.store(clock, std::memory_order_release);
}

}  // namespace sx
