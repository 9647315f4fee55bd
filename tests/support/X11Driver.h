#pragma once
// Drives the X server the way a person would, for end-to-end tests under the
// private display that scripts/test starts (Xvfb with a compositing manager):
// the pointer, its buttons and the keyboard through XTest, and pictures of
// the screen as the X server holds it.
//
// Points are in screen space (y up, origin at the bottom-left corner of the
// primary screen; see platform/Screens.h). The driver has a connection of its
// own; each call is flushed and synced, so the X server has acted on it when
// the call returns. The program under test still has to read the events it
// caused: wait for what they do with sx::waitUntil, never with a sleep.
//
// Main thread only, with the application running on the xcb platform. A
// test program linking this runs offscreen when DISPLAY is unset, so that
// its tests can skip (x11Unavailable) instead of the platform failing to
// start. ClickRecorderWindow.h has the plain window to click at.

#include <QColor>
#include <QImage>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Geometry.h"

class QWidget;

namespace sx::test {

// Why end-to-end X tests cannot run here (no DISPLAY, another Qt platform),
// or nothing when they can. Tests skip with this text.
std::optional<std::string> x11Unavailable();

class X11Driver {
public:
    X11Driver();
    ~X11Driver();
    X11Driver(const X11Driver&) = delete;
    X11Driver& operator=(const X11Driver&) = delete;

    // False when the display or its XTest extension could not be opened;
    // error() says which. Every other call then does nothing and fails.
    bool isOpen() const;
    const std::string& error() const { return error_; }

    // Buttons: 1 left, 2 middle, 3 right.
    bool movePointer(Point p);
    bool pressButton(int button);
    bool releaseButton(int button);
    bool click(Point p, int button = 1);
    // Presses at the first point, moves through the others in `steps` equal
    // moves each, and releases at the last. Fewer than two points is refused.
    bool drag(const std::vector<Point>& path, int button = 1, int steps = 4);

    // Keys by keysym (XK_Shift_L from X11/keysym.h is 0xffe1).
    bool pressKey(unsigned long keysym);
    bool releaseKey(unsigned long keysym);

    // Where the X server has the pointer, in screen space.
    std::optional<Point> pointerPosition();

    // The whole root window as the X server holds it: with a compositing
    // manager, translucent windows blended over what lies beneath. Null when
    // it cannot be read.
    QImage grabRootWindow();
    // The colour at a point of screen space in such a picture.
    static QColor colorAt(const QImage& root, Point p);

    // The frame, in screen space, of a mapped top-level window of the
    // process `pid` (its _NET_WM_PID) named `name`; none while there is none.
    std::optional<Rect> findWindow(long pid, const std::string& name);

    // Whether a click at `p` would be taken by the client window `client`'s
    // place on the screen: by its own input area on a bare display, by its
    // frame's under a window manager, which copies the client's input area
    // to the frame when it gets round to it. For waiting on that.
    bool takesInputAt(unsigned long client, Point p);

    // Every mapped top-level window of the process `pid`, bottom to top.
    struct TopLevel {
        std::string name;
        Rect frame;
        bool dialog = false;  // its window type is _NET_WM_WINDOW_TYPE_DIALOG
        unsigned long id = 0;  // the client window, inside a window manager's frame or not
    };
    std::vector<TopLevel> windowsOf(long pid);

private:
    struct Connection;
    bool fakeButton(int button, bool press);
    bool fakeKey(unsigned long keysym, bool press);
    bool sync();

    std::unique_ptr<Connection> x_;
    std::string error_;
};

// Shows the window and waits until the X server maps it and it is exposed,
// at most `timeoutSeconds`.
bool showAndWaitExposed(QWidget* window, double timeoutSeconds = 5);

}  // namespace sx::test
