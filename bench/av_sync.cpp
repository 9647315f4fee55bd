// Whether a recording's sound is in step with its picture, measured rather
// than assumed. On a private X server and a private PulseAudio server of its
// own, the program flashes the screen and, at the same instants, plays a
// short tone through a playback stream of low, measured latency into the
// sound server's speakers, whose monitor is the microphone. The engine
// records it, and in the same run the ffmpeg program (x11grab and pulse,
// low-latency options); then both movies are decoded and the flash and tone
// onsets found. Reported for each movie: the video and audio track lengths,
// the offset of each tone from its flash, and their drift over the recording.
// A second run records with the engine alone, paused once in the middle
// (ffmpeg cannot pause).
//
//   bench_av_sync [--sync_seconds=N] [--tone_every=S] [--keep=DIR] [benchmark flags]
// N defaults to 20 (a run of a minute or so); --sync_seconds=1800 is the
// 30-minute drift run. S defaults to 4 seconds between flashes. With --keep
// the movies stay in DIR.

#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "platform/recording/ScreenRecorder.h"
#include "tests/platform/recording/FlashToneStimulus.h"
#include "tests/platform/recording/MovieOnsets.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
using sx::test::kFlashHold;
using sx::test::kFlashRamp;
constexpr double kRamp = kFlashRamp;
constexpr const char* kSpeakers = "sx_bench_speakers";
constexpr const char* kMicrophone = "sx_bench_microphone";

double gSeconds = 20;
double gToneEvery = 4;
std::string gDisplay;
std::string gKeep;

pid_t spawn(const std::vector<std::string>& args, int stdoutFd = -1) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, 3);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void end(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

pid_t startXvfb() {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const std::string screen = std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24";
    const pid_t pid =
        spawn({"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
              fds[1]);
    close(fds[1]);
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    if (pid < 0 || number.empty()) return -1;
    gDisplay = ":" + number;
    return pid;
}

bool acceptsConnections(const std::string& path) {
    sockaddr_un addr{};
    if (path.size() >= sizeof addr.sun_path) return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// A PulseAudio server of the benchmark's own, in `dir`: speakers over a
// null output, and a microphone over that output's monitor, so that what
// is played is what is recorded. PULSE_SERVER then names it, for the
// engine and the ffmpeg program alike.
pid_t startPulse(const fs::path& dir) {
    fs::create_directories(dir / "runtime");
    const std::string socket = (dir / "native").string();
    std::ofstream(dir / "server.pa")
        << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket << "\n"
        << "load-module module-null-sink sink_name=sx_bench_out\n"
        << "load-module module-remap-sink sink_name=" << kSpeakers << " master=sx_bench_out\n"
        << "load-module module-remap-source source_name=" << kMicrophone
        << " master=sx_bench_out.monitor\n";
    const std::string root = dir.string();
    for (const char* key : {"DBUS_SESSION_BUS_ADDRESS", "PULSE_SERVER"}) unsetenv(key);
    const std::string display = getenv("DISPLAY") ? getenv("DISPLAY") : "";
    unsetenv("DISPLAY");
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("PULSE_RUNTIME_PATH", (root + "/runtime").c_str(), 1);
    setenv("PULSE_STATE_PATH", (root + "/state").c_str(), 1);
    const pid_t pid =
        spawn({"pulseaudio", "-n", "--daemonize=no", "--system=no", "--exit-idle-time=-1",
               "--disallow-exit", "--use-pid-file=no", "--realtime=no", "--high-priority=no",
               "--log-level=error", "-F", (dir / "server.pa").string()});
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (pid > 0 && !acceptsConnections(socket) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (pid < 0 || !acceptsConnections(socket)) {
        end(pid);
        return -1;
    }
    setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
    return pid;
}

double cpuNow() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

struct Recording {
    fs::path path;
    std::optional<sx::test::MovieOnsets> onsets;
};

// The engine records for gSeconds of wall time, paused for `pauseSeconds`
// from `pauseAt` when asked; the finish report is awaited.
bool recordWithEngine(const fs::path& path, double pauseAt, double pauseSeconds) {
    auto recorder = sx::makeX11ScreenRecorder(gDisplay);
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    sx::RecordingReport report;
    recorder->setFinishHandler([&](const sx::RecordingReport& r) {
        std::lock_guard lock(m);
        report = r;
        done = true;
        cv.notify_all();
    });
    sx::RecordingOptions options;
    options.filePath = path.string();
    options.capturesCursor = false;
    options.volume = 1.0;
    options.audioDeviceUids = {kMicrophone};
    const auto begin = Clock::now();
    if (auto error = recorder->start(options)) {
        std::fprintf(stderr, "engine refused: %s\n", error->failureReason().c_str());
        return false;
    }
    if (pauseSeconds > 0) {
        std::this_thread::sleep_until(begin + std::chrono::duration<double>(pauseAt));
        recorder->pause();
        std::this_thread::sleep_for(std::chrono::duration<double>(pauseSeconds));
        recorder->resume();
    }
    std::this_thread::sleep_until(begin + std::chrono::duration<double>(gSeconds));
    recorder->stop();
    std::unique_lock lock(m);
    if (!cv.wait_for(lock, std::chrono::seconds(60), [&] { return done; })) return false;
    if (report.error) std::fprintf(stderr, "engine: %s\n", report.error->failureReason().c_str());
    return !report.error;
}

pid_t startFfmpeg(const fs::path& path) {
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    return spawn({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                  // Low latency on both inputs: no probing buffers, small
                  // sound fragments, the time of each read as its stamp.
                  "-fflags", "nobuffer", "-thread_queue_size", "1024", "-f", "x11grab",
                  "-framerate", "30", "-video_size", size, "-draw_mouse", "0", "-i", gDisplay,
                  "-thread_queue_size", "1024", "-f", "pulse", "-sample_rate", "48000", "-channels",
                  "2", "-fragment_size", "3840", "-wallclock", "1", "-i", kMicrophone, "-t",
                  std::to_string(gSeconds), "-c:v", "libx264", "-preset", "veryfast", "-crf", "23",
                  "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "128k", path.string()});
}

void report(benchmark::State& state, const char* who, const Recording& r, bool pauses) {
    if (!r.onsets) {
        std::printf("%s: %s has no picture\n", who, r.path.c_str());
        return;
    }
    const sx::test::MovieOnsets& o = *r.onsets;
    // Flashes are gToneEvery apart: half of that pairs each with its own tone.
    const auto pairs = sx::test::pairOnsets(o, gToneEvery / 2);
    std::printf("%s%s: video %.3f-%.3f s, audio %.3f-%.3f s; start %+.1f ms, end %+.1f ms\n", who,
                pauses ? " (paused once)" : "", o.videoStart, o.videoEnd, o.audioStart, o.audioEnd,
                (o.audioStart - o.videoStart) * 1000, (o.audioEnd - o.videoEnd) * 1000);
    std::printf("%s: %zu flashes, %zu tones, %zu paired\n", who, o.flashes.size(), o.tones.size(),
                pairs.size());
    double worst = 0;
    for (const auto& p : pairs) {
        std::printf("  flash at %8.3f s: tone %+6.1f ms\n", p.flash, p.offset * 1000);
        worst = std::max(worst, std::abs(p.offset));
    }
    const std::string prefix = std::string(who) + (pauses ? "_paused" : "");
    state.counters[prefix + "_video_s"] = o.videoEnd - o.videoStart;
    state.counters[prefix + "_audio_s"] = o.audioEnd - o.audioStart;
    state.counters[prefix + "_length_diff_ms"] =
        ((o.audioEnd - o.audioStart) - (o.videoEnd - o.videoStart)) * 1000;
    state.counters[prefix + "_worst_offset_ms"] = worst * 1000;
    state.counters[prefix + "_pairs"] = double(pairs.size());
    if (pairs.size() >= 2) {
        // Drift: the fitted line's change over the recording.
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (const auto& p : pairs) {
            sx += p.flash;
            sy += p.offset;
            sxx += p.flash * p.flash;
            sxy += p.flash * p.offset;
        }
        const double n = double(pairs.size());
        const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
        const double span = pairs.back().flash - pairs.front().flash;
        std::printf("%s: drift %+.1f ms over %.0f s (first %+.1f ms, last %+.1f ms)\n", who,
                    slope * span * 1000, span, pairs.front().offset * 1000,
                    pairs.back().offset * 1000);
        state.counters[prefix + "_drift_ms"] = slope * span * 1000;
    }
}

std::vector<Clock::time_point> instantsFrom(Clock::time_point begin, double skipFrom,
                                            double skipTo) {
    std::vector<Clock::time_point> instants;
    for (double t = 2.0; t < gSeconds - 1.5; t += gToneEvery) {
        // No flash across the pause's edges.
        if (t + kRamp + kFlashHold > skipFrom - 0.2 && t < skipTo + 0.2) continue;
        instants.push_back(
            begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(t)));
    }
    return instants;
}

fs::path outputDir() {
    const fs::path dir =
        gKeep.empty() ? fs::temp_directory_path() / "sx-bench-av-sync" : fs::path(gKeep);
    fs::create_directories(dir);
    return dir;
}

// The stimulus's own timing: a tone it could only start late (the machine
// kept it from writing in time) is no fault of the recorders, and is named
// so that its offset is read for what it is.
void reportStimulus(benchmark::State& state, const sx::test::FlashToneStimulus& stimulus,
                    Clock::time_point begin, const std::vector<Clock::time_point>& instants) {
    std::printf("tone stream latency %.1f ms (mean), tones at most %.1f ms late\n",
                stimulus.meanLatencyMs(), stimulus.maxToneErrorMs());
    const std::vector<double> errors = stimulus.toneErrorsMs();
    int late = 0;
    for (size_t i = 0; i < errors.size() && i < instants.size(); ++i) {
        if (errors[i] <= 5) continue;
        ++late;
        std::printf("  the tone %.0f s after the start began %.1f ms late\n",
                    std::chrono::duration<double>(instants[i] - begin).count(), errors[i]);
    }
    state.counters["stimulus_late_tones"] = late;
    state.counters["tone_latency_ms"] = stimulus.meanLatencyMs();
}

void BM_AvSync(benchmark::State& state) {
    const fs::path dir = outputDir();
    for (auto _ : state) {
        Recording ours{dir / "ours.mov", {}};
        Recording theirs{dir / "ffmpeg.mov", {}};
        const auto begin = Clock::now() + std::chrono::milliseconds(300);
        const std::vector<Clock::time_point> instants = instantsFrom(begin, 1e9, 1e9);
        sx::test::FlashToneStimulus stimulus(gDisplay, kSpeakers, kWidth, kHeight, instants);
        if (!stimulus.start()) {
            state.SkipWithError("no stimulus (see above)");
            break;
        }
        const pid_t ffmpeg = startFfmpeg(theirs.path);
        std::this_thread::sleep_until(begin);
        const double cpu0 = cpuNow();
        const bool ok = recordWithEngine(ours.path, 0, 0);
        const double cpu = cpuNow() - cpu0;
        int status = 0;
        const bool theirsOk = ffmpeg > 0 && waitpid(ffmpeg, &status, 0) == ffmpeg &&
                              WIFEXITED(status) && WEXITSTATUS(status) == 0;
        stimulus.stop();
        reportStimulus(state, stimulus, begin, instants);
        if (!ok || !theirsOk) {
            state.SkipWithError("a recording failed (see above)");
            break;
        }
        state.SetIterationTime(gSeconds);
        ours.onsets = sx::test::findOnsets(ours.path.string(), kRamp);
        theirs.onsets = sx::test::findOnsets(theirs.path.string(), kRamp);
        report(state, "ours", ours, false);
        report(state, "ffmpeg", theirs, false);
        state.counters["ours_cpu_s_per_s_with_stimulus"] = cpu / gSeconds;
    }
}

void BM_AvSyncPaused(benchmark::State& state) {
    const fs::path dir = outputDir();
    // Two seconds paused, between two flashes near the middle.
    const double pauseAt = std::floor(gSeconds / 2 / gToneEvery) * gToneEvery + 2 + kRamp + 0.8;
    const double pauseSeconds = 2;
    for (auto _ : state) {
        Recording ours{dir / "ours-paused.mov", {}};
        const auto begin = Clock::now() + std::chrono::milliseconds(300);
        const std::vector<Clock::time_point> instants =
            instantsFrom(begin, pauseAt, pauseAt + pauseSeconds);
        sx::test::FlashToneStimulus stimulus(gDisplay, kSpeakers, kWidth, kHeight, instants);
        if (!stimulus.start()) {
            state.SkipWithError("no stimulus (see above)");
            break;
        }
        std::this_thread::sleep_until(begin);
        const bool ok = recordWithEngine(ours.path, pauseAt, pauseSeconds);
        stimulus.stop();
        reportStimulus(state, stimulus, begin, instants);
        if (!ok) {
            state.SkipWithError("the recording failed (see above)");
            break;
        }
        state.SetIterationTime(gSeconds);
        ours.onsets = sx::test::findOnsets(ours.path.string(), kRamp);
        report(state, "ours", ours, true);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--sync_seconds=", 15) == 0)
            gSeconds = std::atof(argv[i] + 15);
        else if (std::strncmp(argv[i], "--tone_every=", 13) == 0)
            gToneEvery = std::atof(argv[i] + 13);
        else if (std::strncmp(argv[i], "--keep=", 7) == 0)
            gKeep = argv[i] + 7;
        else
            rest.push_back(argv[i]);
    }
    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    const pid_t xvfb = startXvfb();
    if (xvfb < 0) {
        std::fprintf(stderr, "bench_av_sync: no private X server (Xvfb)\n");
        return 1;
    }
    char folder[] = "/tmp/sx-bench-pulse-XXXXXX";
    const pid_t pulse = mkdtemp(folder) ? startPulse(folder) : -1;
    if (pulse < 0) {
        std::fprintf(stderr, "bench_av_sync: no private PulseAudio server\n");
        end(xvfb);
        return 1;
    }
    benchmark::RegisterBenchmark("AvSync/ours_and_ffmpeg", BM_AvSync)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("AvSync/ours_paused_once", BM_AvSyncPaused)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    end(pulse);
    end(xvfb);
    fs::remove_all(folder);
    if (gKeep.empty()) fs::remove_all(fs::temp_directory_path() / "sx-bench-av-sync");
    return 0;
}
