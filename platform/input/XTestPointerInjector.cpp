/*
 * Posts pointer events to an X server as fake motion and button requests over a connection of its
 * own. create() opens that connection and checks for XTest; post() then maps the location to root
 * coordinates, moves the pointer, adds a press or release if there is one, and flushes. Each
 * failure goes through fail(), which limits the warnings.
 */
#include "platform/input/XTestPointerInjector.h"

#include <QtDebug>

// Xlib's macros (None, Bool, ...) clash with Qt's names: after every Qt
// header.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace sx {

struct XTestPointerInjector::Connection {
    Display* display = nullptr;
    // The display is null when XOpenDisplay() failed, and XCloseDisplay() must not be given null.
    ~Connection() {
        if (display) XCloseDisplay(display);
    }
};

std::unique_ptr<XTestPointerInjector> XTestPointerInjector::create(std::string* error) {
    auto x = std::make_unique<Connection>();
    x->display = XOpenDisplay(nullptr);
    if (!x->display) {
        if (error) *error = "cannot open the display named by DISPLAY";
        return nullptr;
    }
    // The query fills in all four, but only its result matters here.
    int event = 0;
    int err = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(x->display, &event, &err, &major, &minor)) {
        if (error) *error = "the X server has no XTest extension";
        return nullptr;
    }
    return std::unique_ptr<XTestPointerInjector>(new XTestPointerInjector(std::move(x)));
}

XTestPointerInjector::XTestPointerInjector(std::unique_ptr<Connection> connection)
    : x_(std::move(connection)) {}

// Defined here because destroying x_ needs the complete Connection type.
XTestPointerInjector::~XTestPointerInjector() = default;

// Returns false in every case, so post() can warn and leave in one statement.
bool XTestPointerInjector::fail(const char* what) {
    if (!failureLogged_) {
        qWarning("Pointer input (XTest): %s; the event is dropped (repeats are not logged)", what);
        failureLogged_ = true;
    }
    return false;
}

bool XTestPointerInjector::post(const PointerEvent& event) {
    const std::optional<QPoint> root = toRootPoint(event.location, currentRootScreens());
    if (!root) return fail("there is no screen to place the pointer on");
    Display* d = x_->display;
    // Every event first puts the pointer at its own location: a press lands
    // where the pen is, and a release where the stroke ends.
    if (!XTestFakeMotionEvent(d, -1, root->x(), root->y(), CurrentTime))
        return fail("the server refused a pointer move");
    // Core pointer buttons count 1 left, 2 middle, 3 right; anything but Left is sent as 3.
    const unsigned button = event.button == PointerButton::Left ? 1 : 3;
    if (event.action == PointerAction::Press || event.action == PointerAction::Release) {
        const bool press = event.action == PointerAction::Press;
        if (!XTestFakeButtonEvent(d, button, press ? True : False, CurrentTime))
            return fail(press ? "the server refused a button press"
                              : "the server refused a button release");
    }
    // Xlib buffers requests, so without this the event could wait for a later call.
    if (!XFlush(d)) return fail("the events could not be sent to the server");
    failureLogged_ = false;
    return true;
}

}  // namespace sx
