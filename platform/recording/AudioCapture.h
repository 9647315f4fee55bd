#pragma once
// One sound source read on a thread of its own, through libavdevice (the
// PulseAudio input, or a lavfi source in tests), turned into 48 kHz stereo
// float planes with the recording's gain applied and clipped to full scale.
//
// The samples go to `deliver` on the capture thread, each block with the
// time its first sample was heard, in microseconds of av_gettime()'s wall
// clock, as CaptureClock.h places it: a sound server hands sound over late
// and in bursts, so a caller that cuts the sound at given moments goes by
// that time, not by arrival.
// stop() returns once that thread has ended; no delivery follows it. A source that fails while
// running is logged, its thread ends and failure() tells why.

#include "platform/Error.h"
#include "platform/recording/ScreenRecorder.h"

#include <functional>
#include <memory>
#include <optional>

namespace sx {

class AudioCapture {
public:
    using Deliver = std::function<void(const float* const* planes, int count, int64_t heardMicros)>;

    // None, with the reason in `error`, when the source cannot be opened.
    static std::unique_ptr<AudioCapture> open(const AudioInput& input, double gain, Error* error);
    ~AudioCapture();
    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;

    void start(Deliver deliver);
    void stop();
    std::optional<Error> failure() const;

private:
    struct State;
    explicit AudioCapture(std::unique_ptr<State> state);
    std::unique_ptr<State> d_;
};

}  // namespace sx
