#include "tabletservice/service/RequestBudget.h"

#include <algorithm>
#include <iterator>

namespace sx {
namespace {

// Past this many processes, a take clears the full buckets out first.
constexpr size_t kTidyAbove = 64;

// A bucket refilled for exactly the wait it was told holds one, whatever the
// rounding of the clock's seconds made of it.
constexpr double kOne = 1 - 1e-9;

}  // namespace

RequestBudget::RequestBudget(double perSecond, double burst, Clock now)
    : perSecond_(std::max(perSecond, 1e-6)), burst_(std::max(burst, 1.0)), now_(std::move(now)) {}

double RequestBudget::levelNow(const Bucket& bucket, double now) const {
    return std::min(burst_, bucket.level + (now - bucket.at) * perSecond_);
}

bool RequestBudget::take(int64_t process) {
    const double now = now_();
    if (buckets_.size() > kTidyAbove) forgetFull(now);
    auto [it, fresh] = buckets_.try_emplace(process, Bucket{burst_, now});
    Bucket& bucket = it->second;
    bucket.level = levelNow(bucket, now);
    bucket.at = now;
    if (bucket.level < kOne) return false;
    bucket.level = std::max(0.0, bucket.level - 1);
    return true;
}

double RequestBudget::wait(int64_t process) const {
    const auto it = buckets_.find(process);
    if (it == buckets_.end()) return 0;
    const double level = levelNow(it->second, now_());
    return level >= kOne ? 0 : (1 - level) / perSecond_;
}

void RequestBudget::forgetFull(double now) {
    std::erase_if(buckets_,
                  [&](const auto& entry) { return levelNow(entry.second, now) >= burst_; });
}

}  // namespace sx
