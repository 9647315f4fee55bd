#pragma once
// What the cloud-board tests share: a wait for one callback with a time-out,
// and a JSON comparison that ignores member order.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace sx::testing {

// A value handed over once from another thread. The setter is done with
// the object once the waiter holds the value (both sides take the same
// lock), so the waiter may destroy it as soon as wait() returns.
template <class T>
class Handoff {
public:
    void set(T value) {
        std::lock_guard lock(mutex_);
        if (value_) return;
        value_ = std::move(value);
        ready_.notify_all();
    }
    std::optional<T> wait(double seconds = 20) {
        std::unique_lock lock(mutex_);
        ready_.wait_for(lock, std::chrono::duration<double>(seconds),
                        [this] { return value_.has_value(); });
        return std::move(value_);
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::optional<T> value_;
};

inline nlohmann::json jsonOf(const std::string& text) {
    if (text.empty()) return nullptr;
    return nlohmann::json::parse(text, nullptr, false);
}

}  // namespace sx::testing
