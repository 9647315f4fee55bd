#pragma once
// Pictures of the screen for the other subsystems, the X server's window
// list, and whether the screen can be recorded at all.
//
// Rectangles and bounds are in screen space (y up, origin at the bottom-left
// corner of the primary screen; platform/Screens.h). A grab of a rectangle
// is inset by one point on every side, as the callers expect: a 100 by 50
// point rectangle gives a 98 by 48 point image (in pixels times the screen's
// scale, which the image carries as its device pixel ratio).
//
// What a grab is made of: each top-level window's own contents, painted from
// the bottom of the stack to the top over the desktop's background (the
// root's wallpaper pixmap when one is set, else black), so that a window can
// be left out even though it lies on top:
//  - grab(rect) leaves out every window of this process (by _NET_WM_PID),
//    so that our toolbar and overlays are not in the picture;
//  - grab(rect, window) takes only the windows below that window, whoever
//    owns them.
// This needs the X server's Composite extension, which keeps every window's
// contents in a pixmap of its own. Without it, the grab is the root window as
// shown, our own windows included, and a warning says so once per grabber:
// hiding our windows for the grab would make them flicker and would still
// race the screen's repaint.
//
// The window list is the viewable top-level windows that show something
// (input-only windows do not), front to back, each with
// the id of its top-level (the window manager's frame where there is one),
// the owner's process id (_NET_WM_PID, 0 when the window does not say), its
// name (_NET_WM_NAME, else WM_NAME) and its bounds in screen space.
//
// While a grabber lives, the X server keeps every top-level window's
// contents in a pixmap of its own (automatic redirection), which costs it
// the memory of those windows once more.
//
// A grabber has its own connection to the X server. Main thread only (it
// reads Qt's screens for the conversion to screen space).

#include "platform/Geometry.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sx {

struct ScreenWindowInfo {
    uint32_t id = 0;
    long pid = 0;
    std::string name;
    Rect bounds;

    bool operator==(const ScreenWindowInfo&) const = default;
};

class ScreenGrabber {
public:
    virtual ~ScreenGrabber();

    // Whether the screen can be recorded: on X11, whether the display answers.
    virtual bool canRecordScreen() = 0;
    virtual std::vector<ScreenWindowInfo> windows() = 0;
    // With belowWindow 0, every window but this process's; otherwise the
    // windows below that one (an unknown window gives a null image and a
    // warning). A null image when the screen cannot be read.
    virtual QImage grab(const Rect& rect, uint32_t belowWindow = 0) = 0;
    // grab() of the primary screen's frame.
    virtual QImage grabScreen(uint32_t belowWindow = 0) = 0;
};

// The X server named by DISPLAY.
class X11ScreenGrabber final : public ScreenGrabber {
public:
    // Pixels travel through shared memory with the X server where it offers
    // it (a local server), else through the connection; tests may ask for
    // the connection to compare.
    explicit X11ScreenGrabber(bool sharedMemory = true);
    ~X11ScreenGrabber() override;
    X11ScreenGrabber(const X11ScreenGrabber&) = delete;
    X11ScreenGrabber& operator=(const X11ScreenGrabber&) = delete;

    // False when the display could not be opened (a warning said why).
    bool isOpen() const;
    // Whether grabs can leave windows out (see above).
    bool hasComposite() const;

    bool canRecordScreen() override;
    std::vector<ScreenWindowInfo> windows() override;
    QImage grab(const Rect& rect, uint32_t belowWindow = 0) override;
    QImage grabScreen(uint32_t belowWindow = 0) override;

private:
    struct Connection;
    std::unique_ptr<Connection> x_;
    bool warnedNoComposite_ = false;
};

}  // namespace sx
