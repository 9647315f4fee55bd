#include "platform/recording/CaptureClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <random>
#include <string>

namespace sx {
namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 960;  // 20 ms, as the recorder asks the sound server for
constexpr int64_t kOrigin = 1'700'000'000'000'000;  // a wall-clock time in µs
constexpr int64_t kMs = 1000;

// A sound source as the recorder meets it: the sound server holds each block
// `latency` after its last sample was heard, the reader takes it `readDelay`
// later, and the source stamps it with its first sample's time plus
// `stampError`; its clock runs `ppm` parts in a million fast.
struct Source {
    std::string name;
    double seconds = 10;
    double ppm = 0;
    int64_t latency = 8 * kMs;
    std::function<int64_t(int64_t block, int64_t heardEnd)> readDelay = [](int64_t, int64_t) {
        return int64_t(0);
    };
    std::function<int64_t(double t)> stampError = [](double) { return int64_t(0); };
    bool stamps = true;
    // The worst error allowed until `settledAfter` seconds, and after.
    int64_t earlyTolerance = 0;
    double settledAfter = 0;
    int64_t tolerance = 1 * kMs;
};

void PrintTo(const Source& source, std::ostream* os) {
    *os << source.name;
}

// Stamps of a new PulseAudio stream, as read off a recording: 600 ms early at
// first, swinging 50 ms past the truth at 0.6 s, held from about 1.1 s on.
int64_t newStreamStamps(double t) {
    if (t < 0.6) return int64_t((-600 + t / 0.6 * 650) * kMs);
    if (t < 1.1) return int64_t((50 - (t - 0.6) / 0.5 * 50) * kMs);
    return int64_t(300 * std::sin(t * 7));  // a few hundred µs of jitter
}

class CaptureClockTest : public ::testing::TestWithParam<Source> {};

TEST_P(CaptureClockTest, PlacesEveryBlockWhereItWasHeard) {
    const Source& source = GetParam();
    CaptureClock clock(kRate);
    const double microsPerSample = 1e6 / kRate / (1 + source.ppm * 1e-6);
    const auto blocks = int64_t(source.seconds * kRate / kBlock);
    int64_t lastRead = 0;
    int64_t worstEarly = 0;
    int64_t worstLate = 0;
    for (int64_t i = 0; i < blocks; ++i) {
        const auto heard = kOrigin + int64_t(std::llround(double(i * kBlock) * microsPerSample));
        const auto heardEnd =
            kOrigin + int64_t(std::llround(double((i + 1) * kBlock) * microsPerSample));
        // Reads come in order, never before the sound is there.
        const int64_t read =
            std::max(lastRead, heardEnd + source.latency + source.readDelay(i, heardEnd));
        lastRead = read;
        const double t = double(heard - kOrigin) / 1e6;
        std::optional<int64_t> stamp;
        if (source.stamps) stamp = heard + source.stampError(t);
        const int64_t error = clock.place(read, kBlock, stamp) - heard;
        if (t < source.settledAfter) {
            EXPECT_LE(std::abs(error), source.earlyTolerance)
                << source.name << ": block " << i << " at " << t << " s";
        } else {
            worstEarly = std::min(worstEarly, error);
            worstLate = std::max(worstLate, error);
        }
    }
    EXPECT_LE(worstLate, source.tolerance) << source.name;
    EXPECT_GE(worstEarly, -source.tolerance) << source.name;
}

Source named(std::string name, std::function<void(Source&)> set) {
    Source source;
    source.name = std::move(name);
    set(source);
    return source;
}

INSTANTIATE_TEST_SUITE_P(
    Sources, CaptureClockTest,
    ::testing::Values(
        // Until the stamps hold, the server's latency is not known yet and the
        // sound is placed that much late, never the hundreds of ms the stamps
        // are off.
        named("a new stream's stamps swing before they hold",
              [](Source& s) {
                  s.stampError = newStreamStamps;
                  s.earlyTolerance = s.latency + 1 * kMs;
                  s.settledAfter = 2.2;
              }),
        named("a reader stalled for 300 ms takes a burst, its stamps late meanwhile",
              [](Source& s) {
                  s.stampError = [](double t) { return t > 3 && t < 3.5 ? 120 * kMs : int64_t(0); };
                  s.readDelay = [](int64_t block, int64_t) {
                      // Blocks 150 to 165 wait until block 165 is there.
                      return block >= 150 && block < 165 ? (165 - block) * 20 * kMs : 0;
                  };
                  s.earlyTolerance = s.latency + 1 * kMs;
                  s.settledAfter = 1.5;
              }),
        named("reads woken unevenly, up to 15 ms late",
              [](Source& s) {
                  auto random = std::make_shared<std::mt19937>(7);
                  s.readDelay = [random](int64_t, int64_t) {
                      return int64_t(std::uniform_int_distribution<int>(0, 15'000)(*random));
                  };
                  s.earlyTolerance = s.latency + 16 * kMs;
                  s.settledAfter = 1.5;
              }),
        named("a source clock 50 ppm slow over 30 minutes",
              [](Source& s) {
                  s.seconds = 1800;
                  s.ppm = -50;
                  s.earlyTolerance = s.latency + 1 * kMs;
                  s.settledAfter = 1.5;
              }),
        named("a source clock 50 ppm fast over 30 minutes",
              [](Source& s) {
                  s.seconds = 1800;
                  s.ppm = 50;
                  s.earlyTolerance = s.latency + 1 * kMs;
                  s.settledAfter = 1.5;
              }),
        named("a generated source without stamps, read as it is made",
              [](Source& s) {
                  s.stamps = false;
                  s.latency = 0;
              }),
        named("stamps that never hold leave the latency unknown",
              [](Source& s) {
                  s.stampError = [](double t) { return int64_t(std::fmod(t, 1.0) * 40 * kMs); };
                  s.latency = 5 * kMs;
                  s.tolerance = s.latency + 1 * kMs;
              })),
    [](const ::testing::TestParamInfo<Source>& info) {
        std::string name;
        for (const char c : info.param.name)
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

}  // namespace
}  // namespace sx
