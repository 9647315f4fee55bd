#pragma once
// When each block of a sound source was heard, on the wall clock
// (microseconds of av_gettime()), from when the blocks were read and how
// many samples came before them.
//
// A block cannot have been heard after it was read, so each read bounds the
// stream's origin (when its first sample was heard) from above: the read
// time less the samples up to the end of the block. The earliest such bound
// over the last seconds is the origin, less the time the sound server holds
// sound before it hands it over (its latency). Each block is then placed by
// its sample count, so late reads, bursts and a scheduler that wakes the
// reader unevenly move nothing.
//
// The server's latency comes from the source's own stamps (the PulseAudio
// input stamps each block with the wall clock less the stream's latency) but
// only once they hold still: a new stream's stamps start hundreds of
// milliseconds early and swing past the truth while the input's filter
// settles, which placed the first second of a recording's sound late.
//
// One reading thread only.

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

namespace sx {

class CaptureClock {
public:
    explicit CaptureClock(int sampleRate);

    // The time the first sample of a block of `count` samples, read at
    // `readMicros`, was heard; `sourceStamp` is the source's own stamp of
    // that sample on the same clock, when it gives one.
    int64_t place(int64_t readMicros, int count, std::optional<int64_t> sourceStamp);

    // The server's latency as last learnt from the source's stamps.
    int64_t latencyMicros() const { return latency_; }

private:
    int64_t samplesToMicros(int64_t samples) const;
    void learnLatency(int64_t bound, int64_t stampOrigin);

    int rate_;
    int64_t samples_ = 0;  // samples before the next block
    int64_t latency_ = 0;
    // (read time, bound) of recent blocks, bounds rising from front to
    // back: the front is the earliest bound of the window.
    std::deque<std::pair<int64_t, int64_t>> bounds_;
    // Origins by the source's stamps over the last blocks, to see them hold.
    std::deque<int64_t> stampOrigins_;
};

}  // namespace sx
