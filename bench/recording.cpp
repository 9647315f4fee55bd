// Recording a 1920 by 1080 screen at 30 frames a second into QuickTime,
// H.264 at crf 23 with the engine's preset: the CPU seconds each recorded
// second costs the engine and the ffmpeg program (x11grab, libx264), on the
// same private X server in the same run, for a still screen and for a
// full-screen pattern that moves every frame (drawn by a second process, so
// that neither recorder pays for it). Also the frames the engine dropped.
//
//   bench_recording [--recording_seconds=N] [--keep=DIR] [benchmark flags]
// N defaults to 10; 60 is the long run for dropped frames. With --keep the
// recordings stay in DIR to be looked at.

#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/recording/ScreenRecorder.h"

// Handed to posix_spawnp, so that the child programs inherit this process's environment.
extern char** environ;

namespace {

// The same size is written out as text in the Xvfb and ffmpeg arguments and chosen by the engine's
// preset option, so all of them must change together.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr const char* kPreset = "veryfast";  // the engine's (platform/recording/MovieWriter.cpp)
// These four are set before the benchmarks run: gDisplay by startXvfb, the others by main. An
// empty gKeep means that the recordings are deleted afterwards.
double gSeconds = 10;
std::string gDisplay;
std::string gSelf;
std::string gKeep;

// Counts the CPU time of all threads of this process, user and system together, so the engine's
// worker threads are included and child processes are not.
double cpuNow() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Starts a program found on the PATH and returns its pid, or -1 when it could not be started. A
// descriptor given as stdoutFd becomes number 3 in the child, the number that Xvfb is told to
// write its display to. The caller has to wait for the child.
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

// A private X server of the benchmark's own; its display name.
pid_t startXvfb() {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = spawn(
        {"Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"},
        fds[1]);
    // This process must give up its own write end, or the read below would wait for ever if the
    // server died without writing a number.
    close(fds[1]);
    // The server writes the number and then a newline; the pipe stays open
    // for as long as the server runs, so that neither write fails.
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    // An empty number means that the server never came up. Otherwise a number such as 99 becomes
    // the display name ":99".
    if (pid < 0 || number.empty()) return -1;
    gDisplay = ":" + number;
    return pid;
}

// The moving pattern: coloured bands and blocks that slide a few pixels
// each frame across the whole screen, drawn 30 times a second.
int animate(const char* display) {
    Display* dpy = XOpenDisplay(display);
    if (!dpy) return 1;
    const int screen = DefaultScreen(dpy);
    XSetWindowAttributes attrs{};
    // Keeps a window manager from moving or framing the window, so it covers the screen exactly.
    attrs.override_redirect = True;
    Window w = XCreateWindow(dpy, RootWindow(dpy, screen), 0, 0, kWidth, kHeight, 0, CopyFromParent,
                             InputOutput, CopyFromParent, CWOverrideRedirect, &attrs);
    XMapRaised(dpy, w);
    XShmSegmentInfo shm{};
    XImage* img =
        XShmCreateImage(dpy, DefaultVisual(dpy, screen), unsigned(DefaultDepth(dpy, screen)),
                        ZPixmap, nullptr, &shm, kWidth, kHeight);
    // The segment can be sized only now, because the length of a row is known once the image has
    // been created.
    shm.shmid = shmget(IPC_PRIVATE, size_t(img->bytes_per_line) * kHeight, IPC_CREAT | 0600);
    shm.shmaddr = img->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
    // Marks the segment for removal as soon as the last process lets go of it. The loop below ends
    // only by a signal, so no later clean-up would run. Linux still lets the server attach by the
    // id while this process holds the segment.
    shmctl(shm.shmid, IPC_RMID, nullptr);
    XShmAttach(dpy, &shm);
    GC gc = XCreateGC(dpy, w, 0, nullptr);
    auto next = std::chrono::steady_clock::now();
    for (int frame = 0;; ++frame) {
        auto* px = reinterpret_cast<uint32_t*>(img->data);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                // Adding the frame number slides the pattern 4 pixels left and 2 up each frame, so
                // nearly the whole picture changes.
                const int u = x + frame * 4, v = y + frame * 2;
                // A horizontal ramp plus 90 on alternate 64-pixel blocks. In frame 0, the pixel at
                // x 64, y 0 gets 8 + 90 = 98, and the one at x 64, y 64 gets 8.
                const uint32_t r =
                    uint32_t((u * 255 / kWidth + ((u / 64 + v / 64) & 1) * 90) & 255);
                const uint32_t g = uint32_t((v * 255 / kHeight + (u >> 3)) & 255);
                const uint32_t b = uint32_t(((u ^ v) >> 2) & 255);
                px[size_t(y) * size_t(kWidth) + size_t(x)] = (r << 16) | (g << 8) | b;
            }
        }
        XShmPutImage(dpy, w, gc, img, 0, 0, 0, 0, kWidth, kHeight, False);
        // Waits until the server has dealt with the image; without it the next frame could
        // overwrite the shared memory while it is being read.
        XSync(dpy, False);
        // Steps from the planned time and not from now, so the time spent drawing does not lower
        // the frame rate.
        next += std::chrono::microseconds(1000000 / 30);
        std::this_thread::sleep_until(next);
    }
}

// Keeps the pattern process running for as long as the object lives; with false it does nothing.
struct Moving {
    pid_t pid = -1;
    explicit Moving(bool on) {
        if (on) pid = spawn({gSelf, "--animate", gDisplay});
        // Gives the new process half a second to open its window and start drawing before a
        // recording begins.
        if (on) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    ~Moving() {
        // The check matters: kill with a pid of -1 would signal every process this user may
        // signal.
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// The defaults describe a failed run, so an early return of an empty value already reads as not
// ok.
struct EngineRun {
    double cpuPerSecond = 0;
    long dropped = 0;
    long written = 0;
    bool ok = false;
};

EngineRun recordWithEngine(const std::string& path) {
    auto recorder = sx::makeX11ScreenRecorder(gDisplay);
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    sx::RecordingReport report;
    // The report is stored before done is set, both under the lock, so the waiting side never sees
    // half a report.
    recorder->setFinishHandler([&](const sx::RecordingReport& r) {
        std::lock_guard lock(m);
        report = r;
        done = true;
        cv.notify_all();
    });
    sx::RecordingOptions options;
    options.filePath = path;
    options.preset = sx::RecordingPreset::Size1920x1080;
    options.capturesCursor = true;
    // Read before start, so that the engine's setting up is charged to it, as ffmpeg's start is
    // charged to ffmpeg.
    const double cpu0 = cpuNow();
    if (auto error = recorder->start(options)) {
        std::fprintf(stderr, "engine refused: %s\n", error->failureReason().c_str());
        return {};
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(gSeconds));
    recorder->stop();
    std::unique_lock lock(m);
    // Because done is checked first, a handler that ran before this wait is not missed. After 60
    // seconds without a report the run counts as failed.
    if (!cv.wait_for(lock, std::chrono::seconds(60), [&] { return done; })) return {};
    EngineRun run;
    // Read once the finish report is in, so the work of completing the file is included. 5 CPU
    // seconds over a 10-second recording give 0.5.
    run.cpuPerSecond = (cpuNow() - cpu0) / gSeconds;
    run.dropped = long(report.framesDropped);
    run.written = long(report.framesWritten);
    run.ok = !report.error;
    return run;
}

// Records the same screen for the same length and returns ffmpeg's CPU seconds per recorded
// second, or -1 if it could not start or did not exit with 0.
double recordWithFfmpeg(const std::string& path) {
    const std::string seconds = std::to_string(gSeconds);
    const pid_t pid = spawn({"ffmpeg",      "-hide_banner", "-loglevel", "error",      "-nostdin",
                             "-y",          "-f",           "x11grab",   "-framerate", "30",
                             "-video_size", "1920x1080",    "-i",        gDisplay,     "-t",
                             seconds,       "-c:v",         "libx264",   "-preset",    kPreset,
                             "-crf",        "23",           "-pix_fmt",  "yuv420p",    path});
    if (pid < 0) return -1;
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, so the X server and the pattern process are left
    // out.
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    const double cpu = double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6 +
                       double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
    return cpu / gSeconds;
}

void BM_Recording(benchmark::State& state, bool moving) {
    // Kept recordings go into a folder for each case, since both cases use the same two file
    // names.
    const std::filesystem::path dir =
        gKeep.empty() ? std::filesystem::temp_directory_path() / "sx-bench-recording"
                      : std::filesystem::path(gKeep) / (moving ? "moving" : "still");
    std::filesystem::create_directories(dir);
    // Lives across both recordings, so the engine and ffmpeg face the same moving screen, one
    // after the other.
    Moving pattern(moving);
    for (auto _ : state) {
        const EngineRun ours = recordWithEngine((dir / "ours.mov").string());
        const double theirs = recordWithFfmpeg((dir / "ffmpeg.mov").string());
        if (!ours.ok || theirs <= 0) {
            // Leaves the loop but not the function, so the temporary folder is still removed.
            state.SkipWithError("a recording failed (see above)");
            break;
        }
        // The benchmark's own time is just the recorded length, as manual timing needs a value;
        // the results are in the counters.
        state.SetIterationTime(gSeconds);
        state.counters["ours_cpu_s_per_s"] = ours.cpuPerSecond;
        state.counters["ffmpeg_cpu_s_per_s"] = theirs;
        state.counters["ratio"] = ours.cpuPerSecond / theirs;
        state.counters["dropped_frames"] = double(ours.dropped);
        state.counters["frames"] = double(ours.written);
        state.counters["seconds"] = gSeconds;
    }
    if (gKeep.empty()) std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
    // Must come first: the pattern process is this same program, and it must not start a server or
    // benchmarks of its own.
    if (argc == 3 && std::strcmp(argv[1], "--animate") == 0) return animate(argv[2]);
    gSelf = std::filesystem::canonical("/proc/self/exe").string();
    std::vector<char*> rest;
    // Starts at 0 so that the program's name stays first in the list, where the benchmark library
    // expects it. The options taken out here are ones the library does not know.
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--recording_seconds=", 20) == 0)
            gSeconds = std::atof(argv[i] + 20);
        else if (std::strncmp(argv[i], "--keep=", 7) == 0)
            gKeep = argv[i] + 7;
        else
            rest.push_back(argv[i]);
    }
    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    // The server has to be up before any benchmark runs, because both recorders and the pattern
    // read gDisplay.
    const pid_t xvfb = startXvfb();
    if (xvfb < 0) {
        std::fprintf(stderr, "bench_recording: no private X server (Xvfb)\n");
        return 1;
    }
    benchmark::RegisterBenchmark("Recording/still_screen", BM_Recording, false)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("Recording/moving_pattern", BM_Recording, true)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    return 0;
}
