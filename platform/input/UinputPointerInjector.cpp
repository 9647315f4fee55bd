/*
 * Creates a virtual pen tablet through libevdev and writes each pointer event to it as one report.
 * create() describes the device, registers it with the kernel and wraps the handles in Device.
 * post() converts the location to root pixels, scales it to the axes and sends position, pressure
 * and button through write(), which passes errors to fail(). inProximity_ and failureLogged_ carry
 * state from one event to the next, and both change on success only after the whole report went
 * through.
 */
#include "platform/input/UinputPointerInjector.h"

#include <QtDebug>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <linux/input.h>
#include <unistd.h>

namespace sx {

// Owns the three handles, any of which may be unset if create() stops halfway. The uinput device
// is destroyed before its descriptor is closed, because libevdev leaves closing a descriptor it
// was handed to the caller.
struct UinputPointerInjector::Device {
    int fd = -1;
    libevdev* dev = nullptr;
    libevdev_uinput* uinput = nullptr;
    ~Device() {
        if (uinput) libevdev_uinput_destroy(uinput);
        if (dev) libevdev_free(dev);
        if (fd >= 0) ::close(fd);
    }
};

namespace {

std::string errnoText(int error) {
    // open() leaves a positive errno while libevdev returns negative ones; both are accepted.
    return std::strerror(error < 0 ? -error : error);
}

void enableAxis(libevdev* dev, unsigned code, int maximum, int resolution) {
    input_absinfo info{};
    info.minimum = 0;
    info.maximum = maximum;
    info.resolution = resolution;
    libevdev_enable_event_code(dev, EV_ABS, code, &info);
}

}  // namespace

std::unique_ptr<UinputPointerInjector> UinputPointerInjector::create(const std::string& uinputPath,
                                                                     std::string* error) {
    auto d = std::make_unique<Device>();
    d->fd = ::open(uinputPath.c_str(), O_RDWR | O_CLOEXEC);
    if (d->fd < 0) {
        if (error) *error = "cannot open " + uinputPath + " for writing: " + errnoText(errno);
        return nullptr;
    }
    d->dev = libevdev_new();
    if (!d->dev) {
        if (error) *error = "libevdev could not make a device description";
        return nullptr;
    }
    // The description must be complete before the uinput device is created from it, as the kernel
    // fixes the device's capabilities then.
    libevdev_set_name(d->dev, kDeviceName);
    libevdev_set_id_bustype(d->dev, BUS_VIRTUAL);
    libevdev_enable_event_type(d->dev, EV_ABS);
    // Resolution in units per millimetre only has to be plausible: the axes
    // are mapped onto the screens, not measured.
    enableAxis(d->dev, ABS_X, kAxisMax, 100);
    enableAxis(d->dev, ABS_Y, kAxisMax, 100);
    // A resolution of 0 means none is stated.
    enableAxis(d->dev, ABS_PRESSURE, kPressureMax, 0);
    libevdev_enable_event_type(d->dev, EV_KEY);
    // The kernel drops events whose codes were not enabled, so every key that post() writes has to
    // be listed here.
    for (unsigned code : {BTN_TOOL_PEN, BTN_TOUCH, BTN_STYLUS})
        libevdev_enable_event_code(d->dev, EV_KEY, code, nullptr);
    libevdev_enable_event_type(d->dev, EV_SYN);
    // Marks the tablet as one that moves an on-screen pointer, not a screen touched directly.
    libevdev_enable_property(d->dev, INPUT_PROP_POINTER);

    const int rc = libevdev_uinput_create_from_device(d->dev, d->fd, &d->uinput);
    if (rc != 0) {
        if (error) *error = uinputPath + " refused the tablet: " + errnoText(rc);
        return nullptr;
    }
    return std::unique_ptr<UinputPointerInjector>(new UinputPointerInjector(std::move(d)));
}

UinputPointerInjector::UinputPointerInjector(std::unique_ptr<Device> device)
    : d_(std::move(device)) {}

UinputPointerInjector::~UinputPointerInjector() {
    // The pen leaves the tablet before the tablet goes, so that nothing stays
    // pressed or in proximity.
    if (inProximity_) {
        // Both buttons are released without tracking which is down, since the kernel ignores a
        // release of a key that is not pressed. The device still exists here because d_ is
        // destroyed after this body.
        write(EV_KEY, BTN_TOUCH, 0);
        write(EV_KEY, BTN_STYLUS, 0);
        write(EV_KEY, BTN_TOOL_PEN, 0);
        write(EV_SYN, SYN_REPORT, 0);
    }
}

std::string UinputPointerInjector::devnode() const {
    const char* node = libevdev_uinput_get_devnode(d_->uinput);
    return node ? node : "";
}

bool UinputPointerInjector::fail(const char* what, int error) {
    // The flag is shared with the no-screen case in post() and cleared by the next event that
    // succeeds.
    if (!failureLogged_) {
        qWarning("Pointer input (uinput): %s: %s; the event is dropped (repeats are not logged)",
                 what, errnoText(error).c_str());
        failureLogged_ = true;
    }
    return false;
}

bool UinputPointerInjector::write(unsigned type, unsigned code, int value) {
    const int rc = libevdev_uinput_write_event(d_->uinput, type, code, value);
    return rc == 0 || fail("a tablet event was refused", rc);
}

bool UinputPointerInjector::post(const PointerEvent& event) {
    const std::vector<RootScreen> screens = currentRootScreens();
    const std::optional<QPoint> root = toRootPoint(event.location, screens);
    const QRect extent = rootExtent(screens);
    if (!root || extent.isEmpty()) {
        if (!failureLogged_) {
            qWarning(
                "Pointer input (uinput): there is no screen to place the pen on; the event "
                "is dropped (repeats are not logged)");
            failureLogged_ = true;
        }
        return false;
    }
    // The axes span the root window: its first pixel is 0, its last kAxisMax.
    auto axis = [](int pixel, int size) {
        // On a 1920-pixel width, pixel 0 gives 0, 960 gives 16392 and 1919 gives 32767. A size of
        // 1 would divide by zero.
        return size <= 1 ? 0 : int(std::lround(double(pixel) * kAxisMax / (size - 1)));
    };
    const bool touching =
        event.action == PointerAction::Press || event.action == PointerAction::Drag;
    // A press with pressure 0 is raised to 0.05, which is sent as 410 of 8191; moves and releases
    // send 0.
    const double pressure = touching ? std::clamp(event.pressure, kMinTouchPressure, 1.0) : 0.0;
    const unsigned buttonCode = event.button == PointerButton::Left ? BTN_TOUCH : BTN_STYLUS;

    bool ok = true;
    // write() stands before && so that it runs even after an earlier failure, and the closing
    // SYN_REPORT is still attempted.
    if (!inProximity_) ok = write(EV_KEY, BTN_TOOL_PEN, 1) && ok;
    ok = write(EV_ABS, ABS_X, axis(root->x(), extent.width())) && ok;
    ok = write(EV_ABS, ABS_Y, axis(root->y(), extent.height())) && ok;
    ok = write(EV_ABS, ABS_PRESSURE, int(std::lround(pressure * kPressureMax))) && ok;
    if (event.action == PointerAction::Press) ok = write(EV_KEY, buttonCode, 1) && ok;
    if (event.action == PointerAction::Release) ok = write(EV_KEY, buttonCode, 0) && ok;
    // Readers apply everything up to SYN_REPORT as one change, so the press takes effect at the
    // new position.
    ok = write(EV_SYN, SYN_REPORT, 0) && ok;
    // If the first report fails, inProximity_ stays false and the next event announces the pen
    // tool again.
    if (!ok) return false;
    inProximity_ = true;
    failureLogged_ = false;
    return true;
}

}  // namespace sx
