#pragma once
// A clock that moves only when a test tells it to.

#include <chrono>
#include <mutex>

#include "platform/Clock.h"

namespace sx {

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

}  // namespace sx
