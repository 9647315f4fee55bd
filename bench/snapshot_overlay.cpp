// From the screenshot command to the screenshot overlay on screen, on a
// private 1920 by 1080 X server with a compositing manager: the time from
// asking the coordinator for the overlay (the road the toolbar's Screenshot
// takes once it has hidden its buttons) until the root window, read back
// from the server, shows the overlay's dimming over another program's
// window. Beside it, where the time goes: the overlay made and asked to
// show, the server mapping its window, Qt's first paint of it; and, for
// comparison, one full-screen grab that leaves our windows out.
//
// The first overlay of a run pays for what Qt and the program set up once
// (fonts, style, the window's surface); it is reported on its own, and the
// medians are over the runs that follow. Between runs the overlay is closed
// and the screen shown undimmed again.
//
//   bench_snapshot_overlay [--runs=N] [--screenshot=FILE.png] [--trace]
//                          [benchmark flags]
// N defaults to 15. With --screenshot the root window with the overlay up is
// saved there, to be looked at; --trace prints where one run spent its time.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QMetaEnum>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <xcb/xcb.h>

#include "app/capture/VXSnapshotWindowController/VXSnapshotWindowController.h"
#include "app/shell/MainWindowCoordinator/MainWindowCoordinator.h"
#include "app/shell/ProgramWindowFactories/ProgramWindowFactories.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/capture/ScreenGrabber.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kBackdrop = 0x3060c0;
constexpr int kSampleX = 40, kSampleY = 40;  // clear of the hint and the selection tools
constexpr const char* kCompositorSelection = "_NET_WM_CM_S0";
constexpr double kWait = 5;  // seconds for any one step on the server
int gRuns = 15;
std::string gScreenshot;

double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// `stdoutFd` becomes the child's descriptor 3 (Xvfb's -displayfd); with
// `quiet` the child's errors go nowhere.
pid_t spawn(const std::vector<std::string>& args, int stdoutFd = -1, bool quiet = false) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, 3);
    if (quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// A private X server of the benchmark's own; its display name, empty when
// none started.
std::string startXvfb(pid_t* pid) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    *pid = spawn(
        {"Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"},
        fds[1]);
    close(fds[1]);
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    if (*pid < 0 || number.empty()) return {};
    return ":" + number;
}

void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// The benchmark's own view of the server: another program's window filling
// the screen, the map events of the root's children, and the root's pixels
// as the compositing manager has drawn them.
class ServerWatch {
public:
    ServerWatch() {
        c_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c_)) return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        root_ = screen->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        const xcb_window_t w = xcb_generate_id(c_);
        const uint32_t values[] = {kBackdrop, 1};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, root_, 0, 0, screen->width_in_pixels,
                          screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                          values);
        xcb_map_window(c_, w);
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }
    ~ServerWatch() { xcb_disconnect(c_); }
    ServerWatch(const ServerWatch&) = delete;
    ServerWatch& operator=(const ServerWatch&) = delete;

    bool isOpen() const { return c_ && !xcb_connection_has_error(c_); }

    // Whether a compositing manager owns the screen's selection.
    bool hasCompositor() {
        auto* atom = xcb_intern_atom_reply(
            c_,
            xcb_intern_atom(c_, 0, uint16_t(std::strlen(kCompositorSelection)),
                            kCompositorSelection),
            nullptr);
        if (!atom) return false;
        auto* owner =
            xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, atom->atom), nullptr);
        const bool owned = owner && owner->owner != XCB_NONE;
        std::free(owner);
        std::free(atom);
        return owned;
    }

    // When the server mapped `window`, if it has by now.
    std::optional<Clock::time_point> mapped(xcb_window_t window) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
            if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                reinterpret_cast<xcb_map_notify_event_t*>(e)->window == window)
                mapped_ = Clock::now();
            std::free(e);
        }
        return mapped_;
    }
    void forgetMaps() {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) std::free(e);
        mapped_.reset();
    }

    // The colour the screen shows at the sample point.
    uint32_t sample() {
        auto* r = xcb_get_image_reply(
            c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, kSampleX, kSampleY, 1, 1, ~0u),
            nullptr);
        uint32_t rgb = 0xffffffff;
        if (r && xcb_get_image_data_length(r) >= 4) {
            std::memcpy(&rgb, xcb_get_image_data(r), 4);
            rgb &= 0xffffff;
        }
        std::free(r);
        return rgb;
    }

    QImage screen() {
        auto* r = xcb_get_image_reply(
            c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, 0, 0, 1920, 1080, ~0u),
            nullptr);
        QImage image;
        if (r && xcb_get_image_data_length(r) >= 1920 * 1080 * 4)
            image = QImage(xcb_get_image_data(r), 1920, 1080, QImage::Format_RGB32).copy();
        std::free(r);
        return image;
    }

private:
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
    std::optional<Clock::time_point> mapped_;
};

// Notes when Qt first paints a widget and first exposes its window.
class FirstPaint : public QObject {
public:
    std::optional<Clock::time_point> painted, exposed;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !painted) painted = Clock::now();
        if (event->type() == QEvent::Expose && !exposed) exposed = Clock::now();
        return QObject::eventFilter(watched, event);
    }
};

// With --trace, every event Qt delivers from the command until the dimming
// shows, for one run halfway through: the time between one event's delivery
// and the next is mostly the handling of the first, or waiting for the
// server, so the long ones say where the time goes.
class EventTrace : public QObject {
public:
    struct Entry {
        Clock::time_point at;
        QEvent::Type type;
        QString receiver;
    };
    bool recording = false;
    std::vector<Entry> entries;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (recording) {
            QString name = watched->metaObject()->className();
            if (!watched->objectName().isEmpty()) name += "(" + watched->objectName() + ")";
            entries.push_back({Clock::now(), event->type(), name});
        }
        return QObject::eventFilter(watched, event);
    }

    // The deliveries followed by a millisecond or more, and the end.
    void print(Clock::time_point start, Clock::time_point end) const {
        std::printf("trace of one run, ms from the command (events followed by >= 1 ms):\n");
        for (size_t i = 0; i < entries.size(); ++i) {
            const auto next = i + 1 < entries.size() ? entries[i + 1].at : end;
            const double gap = msBetween(entries[i].at, next);
            if (gap < 1) continue;
            const char* type = QMetaEnum::fromType<QEvent::Type>().valueToKey(entries[i].type);
            std::printf("  %8.2f  %-16s to %-40s then %6.2f ms until the next\n",
                        msBetween(start, entries[i].at), type ? type : "(user)",
                        qPrintable(entries[i].receiver), gap);
        }
        std::printf("  %8.2f  dimming on screen\n", msBetween(start, end));
    }
};
bool gTrace = false;

struct Times {
    double made = 0, mapped = 0, exposed = 0, painted = 0, onScreen = 0;
    double constructed = -1;  // only when the steps are taken one by one
};

// How the overlay is asked for: the coordinator's one call, as the toolbar
// makes it, or the same two steps it takes (the factories make the overlay
// for the deepest screen, then it is shown) timed apart.
enum class Road { Coordinator, Steps };

std::optional<Times> openOnce(Road road, sx::MainWindowCoordinator& coordinator,
                              sx::ProgramWindowFactories& factories, ServerWatch& watch,
                              EventTrace* trace, std::string* failure) {
    watch.forgetMaps();
    if (trace) {
        trace->entries.clear();
        trace->recording = true;
    }
    sx::SnapshotWindowDelegate delegate;
    const std::string hint = "Drag to take a screenshot";
    std::optional<Clock::time_point> constructed;
    const auto start = Clock::now();
    std::unique_ptr<sx::CoordinatedWindow> window;
    if (road == Road::Coordinator) {
        window = coordinator.openSnapshotWindowWithDelegate(&delegate, false, hint);
    } else {
        sx::PickerWindowOptions options;
        options.minimumSelection = sx::Size{30, 30};
        options.alertMessage = hint;
        options.frame = sx::Screens::shared().deepestScreen().frame;
        window =
            factories.makePickerWindow(sx::CoordinatedWindowKind::Snapshot, &delegate, options);
        constructed = Clock::now();
        if (window) window->showWindow();
    }
    const auto made = Clock::now();
    auto* overlay = dynamic_cast<sx::VXSnapshotWindowController*>(window.get());
    if (!overlay) {
        *failure = "the coordinator made no screenshot overlay";
        return std::nullopt;
    }
    QWidget* widget = overlay->snapshotWindow();
    FirstPaint probe;
    widget->installEventFilter(&probe);
    if (widget->windowHandle()) widget->windowHandle()->installEventFilter(&probe);
    const auto xid = xcb_window_t(widget->winId());
    std::optional<Clock::time_point> shown;
    sx::waitUntil(
        [&] {
            watch.mapped(xid);
            if (watch.sample() != kBackdrop) shown = Clock::now();
            return shown.has_value();
        },
        kWait, 0.0002);
    if (trace) {
        trace->recording = false;
        if (shown) trace->print(start, *shown);
    }
    const auto mappedAt = watch.mapped(xid);
    if (!shown || !mappedAt || !probe.painted) {
        *failure = !mappedAt ? "the server did not map the overlay"
                   : !shown  ? "the screen did not show the overlay's dimming"
                             : "Qt did not paint the overlay";
        return std::nullopt;
    }
    Times t;
    t.made = msBetween(start, made);
    if (constructed) t.constructed = msBetween(start, *constructed);
    t.mapped = msBetween(start, *mappedAt);
    t.exposed = probe.exposed ? msBetween(start, *probe.exposed) : -1;
    t.painted = msBetween(start, *probe.painted);
    t.onScreen = msBetween(start, *shown);
    if (!gScreenshot.empty()) {
        // The centre hint comes a turn later; let it arrive for the picture.
        sx::waitKeepingLoop(0.5);
        watch.screen().save(QString::fromStdString(gScreenshot));
        gScreenshot.clear();
    }
    widget->removeEventFilter(&probe);
    if (widget->windowHandle()) widget->windowHandle()->removeEventFilter(&probe);
    window->close();
    window.reset();
    if (!sx::waitUntil([&] { return watch.sample() == kBackdrop; }, kWait)) {
        *failure = "the overlay's dimming stayed after it closed";
        return std::nullopt;
    }
    return t;
}

void BM_SnapshotOverlay(benchmark::State& state, Road road) {
    ServerWatch watch;
    if (!watch.isOpen()) {
        state.SkipWithError("no connection to the private X server");
        return;
    }
    if (!sx::waitUntil([&] { return watch.hasCompositor(); }, kWait)) {
        state.SkipWithError("no compositing manager (xcompmgr) on the private X server");
        return;
    }
    if (!sx::waitUntil([&] { return watch.sample() == kBackdrop; }, kWait)) {
        state.SkipWithError("the backdrop window did not show");
        return;
    }
    auto factories = std::make_shared<sx::ProgramWindowFactories>();
    sx::MainWindowCoordinator coordinator(factories);
    for (auto _ : state) {
        std::string failure;
        std::optional<Times> first;
        std::vector<Times> runs;
        for (int run = 0; run <= gRuns && failure.empty(); ++run) {
            EventTrace trace;
            const bool traced = gTrace && run == gRuns / 2;
            if (traced) qApp->installEventFilter(&trace);
            auto t =
                openOnce(road, coordinator, *factories, watch, traced ? &trace : nullptr, &failure);
            if (traced) qApp->removeEventFilter(&trace);
            if (!t) break;
            if (run == 0)
                first = t;
            else
                runs.push_back(*t);
        }
        if (!failure.empty() || runs.empty()) {
            state.SkipWithError(failure.empty() ? "no runs" : failure.c_str());
            break;
        }
        const auto med = [&](double Times::*field) {
            std::vector<double> v;
            for (const Times& t : runs) v.push_back(t.*field);
            return median(v);
        };
        state.SetIterationTime(med(&Times::onScreen) / 1000);
        state.counters["on_screen_ms"] = med(&Times::onScreen);
        state.counters["made_and_shown_ms"] = med(&Times::made);
        state.counters["mapped_ms"] = med(&Times::mapped);
        state.counters["exposed_ms"] = med(&Times::exposed);
        state.counters["first_paint_ms"] = med(&Times::painted);
        state.counters["first_run_on_screen_ms"] = first->onScreen;
        if (road == Road::Steps) {
            state.counters["constructed_ms"] = med(&Times::constructed);
            state.counters["first_run_constructed_ms"] = first->constructed;
        }
        state.counters["runs"] = double(runs.size());
        if (road == Road::Steps)
            std::printf("screenshot overlay by steps: constructed %.2f ms median, first run %.2f\n",
                        med(&Times::constructed), first->constructed);
        std::printf(
            "screenshot overlay (%s), median of %zu runs (first run apart), ms from the command: "
            "made and asked to show %.2f, mapped %.2f, exposed %.2f, first paint begun %.2f, "
            "dimming on screen %.2f; first run: %.2f / %.2f / %.2f / %.2f / %.2f\n",
            road == Road::Steps ? "factories, then shown" : "coordinator", runs.size(),
            med(&Times::made), med(&Times::mapped), med(&Times::exposed), med(&Times::painted),
            med(&Times::onScreen), first->made, first->mapped, first->exposed, first->painted,
            first->onScreen);
    }
}

void BM_GrabScreen(benchmark::State& state) {
    ServerWatch watch;
    sx::X11ScreenGrabber grabber;
    if (!grabber.hasComposite()) {
        state.SkipWithError("the X server has no Composite extension");
        return;
    }
    for (auto _ : state) {
        std::vector<double> ms;
        for (int run = 0; run < gRuns; ++run) {
            const auto start = Clock::now();
            const QImage picture = grabber.grabScreen();
            ms.push_back(msBetween(start, Clock::now()));
            // The grabber leaves out a point at every edge, as its callers
            // expect.
            if (picture.size() != QSize(1918, 1078)) {
                std::fprintf(stderr, "grab: %dx%d\n", picture.width(), picture.height());
                state.SkipWithError("the grab failed or had the wrong size");
                return;
            }
        }
        state.SetIterationTime(median(ms) / 1000);
        state.counters["grab_ms"] = median(ms);
        state.counters["runs"] = double(ms.size());
        std::printf("1920x1080 grab leaving our windows out, median of %zu: %.2f ms\n", ms.size(),
                    median(ms));
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--runs=", 7) == 0)
            gRuns = std::max(1, std::atoi(argv[i] + 7));
        else if (std::strcmp(argv[i], "--trace") == 0)
            gTrace = true;
        else if (std::strncmp(argv[i], "--screenshot=", 13) == 0)
            gScreenshot = argv[i] + 13;
        else
            rest.push_back(argv[i]);
    }
    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;

    pid_t xvfb = -1;
    const std::string display = startXvfb(&xvfb);
    if (display.empty()) {
        std::fprintf(stderr, "bench_snapshot_overlay: no private X server (Xvfb)\n");
        stop(xvfb);
        return 1;
    }
    // The overlay is translucent: without a compositing manager the server
    // would show its mask black.
    setenv("DISPLAY", display.c_str(), 1);
    // It reports every request on a window that went away meanwhile, which
    // closing overlays in quick succession makes many of.
    const pid_t compositor = spawn({"xcompmgr"}, -1, true);
    // Settings the program might write stay out of the user's own.
    const fs::path home =
        fs::temp_directory_path() / ("sx-bench-snapshot-" + std::to_string(getpid()));
    fs::create_directories(home);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    qputenv("QT_QPA_PLATFORM", "xcb");
    int result = 0;
    {
        QApplication app(argc, argv);
        benchmark::RegisterBenchmark("SnapshotOverlay/command_to_dimming_on_screen",
                                     BM_SnapshotOverlay, Road::Coordinator)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("SnapshotOverlay/made_then_shown_to_dimming",
                                     BM_SnapshotOverlay, Road::Steps)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("SnapshotOverlay/grab_screen_1920x1080", BM_GrabScreen)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        result = benchmark::RunSpecifiedBenchmarks() > 0 ? 0 : 1;
        benchmark::Shutdown();
    }
    stop(compositor);
    stop(xvfb);
    std::error_code ec;
    fs::remove_all(home, ec);
    return result;
}
