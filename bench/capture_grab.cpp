// The capture engine's paths that run per picture: a full-screen grab that
// leaves our own windows out (beside a plain read of the root window through
// the connection), and the hand-off of one camera frame to the main thread.
//
// The grabs need an X server with the Composite extension and Qt on xcb
// (scripts/bench runs this program on its private display); elsewhere they
// skip and say why.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>

#include <cstdlib>

#include "platform/capture/FrameHandOff.h"
#include "platform/capture/ScreenGrabber.h"

#include <xcb/xcb.h>

namespace {

constexpr uint32_t kBackdrop = 0x3060c0;

// A full-screen window of another program, so that the grab has a window's
// contents to copy and not just the background.
class Backdrop {
public:
    Backdrop() {
        c_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c_)) return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        root_ = screen->root;
        const xcb_window_t w = xcb_generate_id(c_);
        const uint32_t values[] = {kBackdrop, 1};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, root_, 0, 0, screen->width_in_pixels,
                          screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                          values);
        xcb_map_window(c_, w);
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }
    ~Backdrop() { xcb_disconnect(c_); }

    // The root window as shown, 1920x1080 from the top-left corner, read
    // through the connection: a plain grab's way, to compare with.
    bool readRoot() {
        auto* r = xcb_get_image_reply(
            c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, 0, 0, 1920, 1080, ~0u),
            nullptr);
        const bool ok = r != nullptr;
        std::free(r);
        return ok;
    }

private:
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
};

bool onX11(benchmark::State& state) {
    if (QGuiApplication::platformName() == "xcb") return true;
    state.SkipWithError("needs an X display and QT_QPA_PLATFORM=xcb");
    return false;
}

void BM_GrabScreenLeavingOurWindowsOut(benchmark::State& state) {
    if (!onX11(state)) return;
    Backdrop backdrop;
    sx::X11ScreenGrabber grabber;
    if (!grabber.hasComposite()) {
        state.SkipWithError("the X server has no Composite extension");
        return;
    }
    for (auto _ : state) {
        QImage picture = grabber.grabScreen();
        if (picture.isNull()) {
            state.SkipWithError("the grab failed");
            return;
        }
        benchmark::DoNotOptimize(picture.constBits());
    }
    // The time counts only if the grab holds the window's pixels.
    const QImage check = grabber.grabScreen();
    if ((check.pixel(check.width() / 2, check.height() / 2) & 0xffffff) != kBackdrop)
        state.SkipWithError("the grab does not show the backdrop window");
    state.SetLabel("1918x1078 (1920x1080 inset by one)");
}
BENCHMARK(BM_GrabScreenLeavingOurWindowsOut)->Unit(benchmark::kMillisecond);

void BM_ReadRootWindow(benchmark::State& state) {
    if (!onX11(state)) return;
    Backdrop backdrop;
    for (auto _ : state) {
        if (!backdrop.readRoot()) {
            state.SkipWithError("the root window could not be read");
            return;
        }
    }
    state.SetLabel("1920x1080 through the connection, no shared memory");
}
BENCHMARK(BM_ReadRootWindow)->Unit(benchmark::kMillisecond);

// One 1280x720 frame offered and delivered on the main thread: the queued
// call and the slot exchange, not the pixels (frames move, never copy).
void BM_FrameHandOffPerFrame(benchmark::State& state) {
    const QImage frame(1280, 720, QImage::Format_RGB32);
    int64_t delivered = 0;
    sx::FrameHandOff handOff([&](const QImage&) { ++delivered; });
    for (auto _ : state) {
        handOff.offer(frame);
        QCoreApplication::sendPostedEvents();
    }
    if (delivered != state.iterations()) state.SkipWithError("frames went missing");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameHandOffPerFrame);

// A main thread that does not keep up: every offer replaces the frame not
// yet taken. This is what the capture thread pays per frame then.
void BM_FrameHandOffReplacing(benchmark::State& state) {
    const QImage frame(1280, 720, QImage::Format_RGB32);
    sx::FrameHandOff handOff([](const QImage&) {});
    handOff.offer(frame);
    for (auto _ : state) handOff.offer(frame);
    state.SetItemsProcessed(state.iterations());
    QCoreApplication::sendPostedEvents();
}
BENCHMARK(BM_FrameHandOffReplacing);

}  // namespace
