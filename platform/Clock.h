#pragma once
// Time as the program reads it: a monotonic clock for intervals and time-outs
// and a wall clock for dates that are shown or stored. Code asks
// defaultClock(), so tests can swap in a FakeClock.

#include "platform/PropertyValue.h"

#include <chrono>
#include <mutex>

namespace sx {

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::steady_clock::time_point now() const = 0;
    virtual Date wallNow() const = 0;
};

class SystemClock final : public Clock {
public:
    std::chrono::steady_clock::time_point now() const override;
    Date wallNow() const override;
};

// A clock that moves only when told. Safe to read and move from any thread.
class FakeClock final : public Clock {
public:
    // Starts at the steady clock's epoch and at the given wall date.
    explicit FakeClock(Date wall = {});

    std::chrono::steady_clock::time_point now() const override;
    Date wallNow() const override;

    void set(std::chrono::steady_clock::time_point t);
    void set(Date wall);
    // Moves both clocks forward (or back, for a negative d) by d.
    void advance(std::chrono::duration<double> d);

private:
    mutable std::mutex mutex_;
    std::chrono::steady_clock::time_point steady_{};
    Date wall_;
};

// The clock the program reads: the system clock unless a test set another.
Clock& defaultClock();

// Makes clock the default; nullptr restores the system clock. The caller
// keeps the clock alive while it is the default.
void setDefaultClockForTesting(Clock* clock);

}  // namespace sx
