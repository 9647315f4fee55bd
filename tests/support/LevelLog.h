#pragma once
// Records the levels a level meter delivers, from the meter's thread, with
// the time and thread each came at, for tests that wait on them.

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace sx::test {

class LevelLog {
public:
    using Clock = std::chrono::steady_clock;

    // A callback for the meter; the log must outlive the meter.
    std::function<void(double)> callback() {
        return [this](double level) {
            std::lock_guard lock(mutex_);
            levels_.push_back(level);
            times_.push_back(Clock::now());
            threads_.push_back(std::this_thread::get_id());
        };
    }
    size_t count() const {
        std::lock_guard lock(mutex_);
        return levels_.size();
    }
    double last() const {
        std::lock_guard lock(mutex_);
        return levels_.empty() ? -1 : levels_.back();
    }
    // True once the latest `n` levels all lie in [low, high].
    bool settledIn(double low, double high, size_t n = 5) const {
        std::lock_guard lock(mutex_);
        if (levels_.size() < n) return false;
        for (size_t i = levels_.size() - n; i < levels_.size(); ++i)
            if (levels_[i] < low || levels_[i] > high) return false;
        return true;
    }
    std::vector<Clock::time_point> times() const {
        std::lock_guard lock(mutex_);
        return times_;
    }
    std::vector<std::thread::id> threads() const {
        std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<double> levels_;
    std::vector<Clock::time_point> times_;
    std::vector<std::thread::id> threads_;
};

}  // namespace sx::test
