#include "platform/recording/CaptureClock.h"

#include <algorithm>

namespace sx {

namespace {
// How far back the earliest read is looked for. Long enough that the reader
// is woken on time at least once, short enough that a source whose clock
// runs apart from the wall clock (a few parts in a hundred thousand) moves
// its origin by well under a millisecond within it. (Sound the server drops
// moves the origin later; its buffer holds many seconds, so only a reader
// stalled far longer than this window loses any, and the window then moves
// on to the new origin within its length.)
constexpr int64_t kWindowMicros = 10'000'000;
// The source's stamps count as settled once their origins over this many
// blocks (a second of 20 ms blocks) lie within kStampsHoldMicros.
constexpr size_t kStampsToHold = 50;
constexpr int64_t kStampsHoldMicros = 2'000;
// A latency beyond this is a stamp gone wrong, not a sound server.
constexpr int64_t kMostLatencyMicros = 500'000;
}  // namespace

CaptureClock::CaptureClock(int sampleRate) : rate_(std::max(sampleRate, 1)) {}

int64_t CaptureClock::samplesToMicros(int64_t samples) const {
    return samples * 1'000'000 / rate_;
}

int64_t CaptureClock::place(int64_t readMicros, int count, std::optional<int64_t> sourceStamp) {
    const int64_t before = samples_;
    samples_ += std::max(count, 0);
    const int64_t bound = readMicros - samplesToMicros(samples_);
    while (!bounds_.empty() && bounds_.back().second >= bound) bounds_.pop_back();
    bounds_.emplace_back(readMicros, bound);
    while (bounds_.front().first < readMicros - kWindowMicros) bounds_.pop_front();
    if (sourceStamp) learnLatency(bounds_.front().second, *sourceStamp - samplesToMicros(before));
    return bounds_.front().second - latency_ + samplesToMicros(before);
}

void CaptureClock::learnLatency(int64_t bound, int64_t stampOrigin) {
    stampOrigins_.push_back(stampOrigin);
    if (stampOrigins_.size() > kStampsToHold) stampOrigins_.pop_front();
    if (stampOrigins_.size() < kStampsToHold) return;
    const auto [low, high] = std::minmax_element(stampOrigins_.begin(), stampOrigins_.end());
    if (*high - *low > kStampsHoldMicros) return;
    const int64_t latency = bound - stampOrigin;
    if (latency >= 0 && latency <= kMostLatencyMicros) latency_ = latency;
}

}  // namespace sx
