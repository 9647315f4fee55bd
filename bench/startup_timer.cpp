// Time from exec to a program's first window mapped on the X display, over
// fresh starts: the figure a user feels as "it started".
//
//   startup_timer [--runs N] [--timeout SECONDS] [--name WINDOW_NAME]
//                 [--label LABEL] -- PROGRAM [ARGS...]
//
// Each run forks, takes the time just before exec, and waits for a MapNotify
// of a top-level window whose _NET_WM_PID is the child's (and, with --name,
// whose name is WINDOW_NAME). The child is then asked to end (SIGTERM, then
// SIGKILL after two seconds). Prints one line per run and the median, and a
// last line "LABEL median_ms=..." that scripts read; a run that maps no window
// within the time-out counts as missing.
//
// Needs DISPLAY; the caller gives the program a settings folder of its own.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    int runs = 20;
    double timeoutSeconds = 10;
    std::string name;
    std::string label = "program";
    std::vector<char*> command;
};

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (i + 1 >= argc) return std::nullopt;
        if (arg == "--runs") {
            options.runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--timeout") {
            options.timeoutSeconds = std::max(0.1, std::atof(argv[++i]));
        } else if (arg == "--name") {
            options.name = argv[++i];
        } else if (arg == "--label") {
            options.label = argv[++i];
        } else {
            return std::nullopt;
        }
    }
    for (; i < argc; ++i) options.command.push_back(argv[i]);
    if (options.command.empty()) return std::nullopt;
    options.command.push_back(nullptr);
    return options;
}

std::optional<long> windowPid(Display* display, Window window, Atom pidAtom) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) != Success) {
        return std::nullopt;
    }
    std::optional<long> pid;
    if (data && type == XA_CARDINAL && format == 32 && count == 1) {
        pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data) XFree(data);
    return pid;
}

std::string windowName(Display* display, Window window) {
    char* name = nullptr;
    std::string result;
    if (XFetchName(display, window, &name) && name) {
        result = name;
        XFree(name);
    }
    return result;
}

void endChild(pid_t child) {
    kill(child, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < deadline) {
        if (waitpid(child, nullptr, WNOHANG) == child) return;
        usleep(10'000);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

// Milliseconds from exec to the map, or none on time-out.
std::optional<double> oneRun(Display* display, const Options& options, Atom pidAtom) {
    // Events of earlier runs are of no interest.
    XSync(display, True);
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return std::nullopt;
    }
    if (child == 0) {
        execvp(options.command[0], options.command.data());
        std::perror("exec");
        _exit(127);
    }
    const auto deadline =
        start + std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>(options.timeoutSeconds));
    std::optional<double> result;
    const int fd = ConnectionNumber(display);
    while (!result && Clock::now() < deadline) {
        while (!result && XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != MapNotify) continue;
            const Window window = event.xmap.window;
            const auto mapped = Clock::now();
            if (windowPid(display, window, pidAtom) != child) continue;
            if (!options.name.empty() && windowName(display, window) != options.name) continue;
            result = std::chrono::duration<double, std::milli>(mapped - start).count();
        }
        if (result) break;
        pollfd waitFor{fd, POLLIN, 0};
        poll(&waitFor, 1, 20);
        if (waitpid(child, nullptr, WNOHANG) == child) {
            std::fprintf(stderr, "%s: the program ended before a window was mapped\n",
                         options.label.c_str());
            return std::nullopt;
        }
    }
    endChild(child);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = parse(argc, argv);
    if (!options) {
        std::fprintf(stderr,
                     "usage: startup_timer [--runs N] [--timeout S] [--name NAME] [--label L] "
                     "-- PROGRAM [ARGS...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "startup_timer: no X display\n");
        return 2;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);

    std::vector<double> times;
    int missing = 0;
    for (int run = 0; run < options->runs; ++run) {
        const auto ms = oneRun(display, *options, pidAtom);
        if (ms) {
            times.push_back(*ms);
            std::printf("%s run %d: %.1f ms\n", options->label.c_str(), run + 1, *ms);
        } else {
            ++missing;
            std::printf("%s run %d: no window within %.1f s\n", options->label.c_str(), run + 1,
                        options->timeoutSeconds);
        }
        std::fflush(stdout);
    }
    XCloseDisplay(display);
    if (times.empty()) {
        std::printf("%s median_ms=none runs=%d missing=%d\n", options->label.c_str(),
                    options->runs, missing);
        return 1;
    }
    std::sort(times.begin(), times.end());
    const size_t n = times.size();
    const double median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    std::printf("%s median_ms=%.1f min_ms=%.1f max_ms=%.1f runs=%zu missing=%d\n",
                options->label.c_str(), median, times.front(), times.back(), n, missing);
    return 0;
}
