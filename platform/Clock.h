#pragma once
// Time as the program reads it: a monotonic clock for intervals and time-outs
// and a wall clock for dates that are shown or stored. Code asks
// defaultClock(), so tests can swap in a clock of their own.

#include "platform/PropertyValue.h"

#include <chrono>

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

// The clock the program reads: the system clock unless a test set another.
Clock& defaultClock();

// Makes clock the default; nullptr restores the system clock. The caller
// keeps the clock alive while it is the default.
void setDefaultClockForTesting(Clock* clock);

}  // namespace sx
