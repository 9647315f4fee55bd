#pragma once
// Flashes on the screen and tones in a sound server's speakers at the same
// instants, to be recorded and found again (see MovieOnsets.h): a
// full-screen window that rises from black to white along a ramp of
// kFlashRamp seconds, and a 1 kHz burst played through a playback stream
// whose latency is asked at every 5 ms write, so that the burst is heard
// at its instant within a millisecond or two.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace sx::test {

constexpr double kFlashRamp = 0.3;
constexpr double kFlashHold = 0.3;  // white after the rise
constexpr double kToneSeconds = 0.15;

using StimulusClock = std::chrono::steady_clock;

class FlashToneStimulus {
public:
    FlashToneStimulus(std::string display, std::string speakers, int width, int height,
                      std::vector<StimulusClock::time_point> instants);
    ~FlashToneStimulus();
    FlashToneStimulus(const FlashToneStimulus&) = delete;
    FlashToneStimulus& operator=(const FlashToneStimulus&) = delete;

    // Shows the black window and opens the tone stream; false, logged, when
    // either cannot be had.
    bool start();
    void stop();

    // The tone stream's latency, and how far any tone missed its instant.
    double meanLatencyMs() const;
    double maxToneErrorMs() const;
    // How late each tone played so far began, in the order of the instants;
    // read once stopped.
    std::vector<double> toneErrorsMs() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace sx::test
