#pragma once
// Synthesized pointer input: presses, moves, drags and releases of a pen or
// mouse, delivered to the window system as if a device had made them.
//
// Coordinates: an event's location is in screen space (origin at the primary
// screen's bottom-left corner, y up; platform/Screens.h). The injector
// converts to the window system's root coordinates itself, and holds a point
// past the screens at the nearest screen's edge, so that a pen at the edge of
// its board never leaves the desktop.
//
// Presses: a press carries its own location and the pointer is moved there
// BEFORE the button goes down, so a stroke starts where the pen landed and not
// where the pointer happened to be.
//
// Failures: post() answers false when the event did not reach the window
// system, and logs it; the first failure after a success is logged, repeats
// are not, so that a pen stroke of hundreds of events does not flood the log.
//
// Back ends: a uinput tablet (through libevdev) where /dev/uinput is
// writable, which carries pressure and proximity as a real pen would; XTest
// on the X server otherwise, which moves and presses the core pointer and
// drops pressure. makeSystemPointerInjector() chooses and logs its choice.
//
// Main thread only.

#include "platform/Geometry.h"

#include <QPoint>
#include <QRect>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sx {

enum class PointerAction { Move, Press, Drag, Release };
enum class PointerButton { Left, Right };

struct PointerEvent {
    PointerAction action = PointerAction::Move;
    Point location;       // screen space, y up
    double pressure = 0;  // 0..1; back ends without pressure ignore it
    PointerButton button = PointerButton::Left;
    friend bool operator==(const PointerEvent&, const PointerEvent&) = default;
};

class PointerInjector {
public:
    virtual ~PointerInjector() = default;
    // What backs the injector ("uinput", "xtest"), for logs.
    virtual std::string name() const = 0;
    [[nodiscard]] virtual bool post(const PointerEvent& event) = 0;
};

// A screen as the X server lays it out: its Qt geometry (logical pixels in
// the virtual desktop) and how many device pixels a logical one is.
struct RootScreen {
    QRect qtGeometry;
    double devicePixelRatio = 1;
    bool primary = false;
};

// The application's screens now; empty without a GUI application.
std::vector<RootScreen> currentRootScreens();

// A point of screen space in the X root window's pixels, held inside the
// screen that contains it or, past every screen, the nearest one. None when
// there is no screen.
std::optional<QPoint> toRootPoint(Point p, const std::vector<RootScreen>& screens);

// The root window's extent in device pixels: from (0, 0) to the far edges of
// the screens. Empty without a screen.
QRect rootExtent(const std::vector<RootScreen>& screens);

// uinput when the device at `uinputPath` can be written and the tablet made,
// else XTest when the application runs on an X server that has it, else none.
// The choice, and why a back end was passed over, go to the log.
std::unique_ptr<PointerInjector> makeSystemPointerInjector(
    const std::string& uinputPath = "/dev/uinput");

}  // namespace sx
