// The microphone level meter's cost to the program while the audio settings
// window is open: the process's CPU time over wall time during 10 s of
// metering a microphone that hears a tone, on a private sound server. The
// server's own work is not counted: it is another process, as the user's
// server is. The meter should stay under 1% of one core.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>

#include "platform/audio/PulseAudioDevices.h"
#include "tests/support/PrivatePulseServer.h"

namespace sx {
namespace {

using Server = test::PrivatePulseServer;

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_LevelMeterCpu(benchmark::State& state) {
    const auto window = std::chrono::seconds(10);
    Server server;
    if (!server.start()) {
        state.SkipWithError(("needs a private PulseAudio server: " + server.failure()).c_str());
        return;
    }
    if (!server.playTone(Server::kSpeakers, 0.5, 20)) {
        state.SkipWithError(("no tone: " + server.failure()).c_str());
        return;
    }
    PulseAudioDevices devices(server.address());
    std::atomic<long> levels{0};
    double cpu = 0, wall = 0, startCpu = 0;
    for (auto _ : state) {
        const double cpuStart = processCpuSeconds();
        const auto wallStart = std::chrono::steady_clock::now();
        if (!devices.startLevelMeter(Server::kMicrophone, 1.0, [&](double) { ++levels; })) {
            state.SkipWithError("the meter did not start");
            return;
        }
        startCpu += processCpuSeconds() - cpuStart;
        // The measured span itself: nothing here is awaited but the time.
        std::mutex mutex;
        std::condition_variable never;
        std::unique_lock lock(mutex);
        never.wait_until(lock, wallStart + window, [] { return false; });
        devices.stopLevelMeter();
        const double spent =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        cpu += processCpuSeconds() - cpuStart;
        wall += spent;
        state.SetIterationTime(spent);
    }
    // All of it, and the running meter alone (without opening its
    // connection and stream, which happens once per window).
    state.counters["cpu_percent_of_core"] = 100 * cpu / wall;
    state.counters["running_cpu_percent_of_core"] = 100 * (cpu - startCpu) / wall;
    state.counters["start_cpu_ms"] = 1000 * startCpu;
    state.counters["levels_per_second"] = double(levels) / wall;
}
BENCHMARK(BM_LevelMeterCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace sx
