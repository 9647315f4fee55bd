/*
 * Feeds pointer, button and key input to the X server through XTest and reads back what the server
 * holds: the pointer's place, top-level windows, input shapes and the root picture. Points pass
 * through toNative() on the way in and fromNative() on the way out, which flip the y axis about
 * the primary screen and apply a screen's scale, so both need Qt's screen list. The constructor
 * leaves either an open display that has XTest or a null one with an error text, and calls that
 * use the connection test for that first. Input calls end in sync(), so the steps of a click or
 * drag reach the server in the order made.
 */
#include "tests/support/X11Driver.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/MainLoop.h"
#include "platform/Screens.h"

// Xlib's macros (None, Bool, KeyPress...) clash with Qt's names: after every
// Qt header.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>

namespace sx::test {
namespace {

QRect primaryGeometry() {
    QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry() : QRect();
}

// Screen space to the X server's pixels, as Qt places its screens: each
// screen's top-left corner stays where the server has it and the screen is
// scaled from there.
QPoint toNative(Point p) {
    // Example with a 1920x1080 primary at (0, 0): p = (10, 10) becomes logical (10, 1070), which
    // is also the pixel at scale 1. At scale 2 the pixel is (20, 2140).
    const QRect primary = primaryGeometry();
    const QPointF logical(primary.x() + p.x, double(primary.y()) + primary.height() - p.y);
    QScreen* screen = QGuiApplication::screenAt(logical.toPoint());
    // A point in no screen is scaled as if it were on the primary one. p.y = 0 can end up here: it
    // maps to logical y = 1080 on a 1080-high screen, one past the last row.
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return logical.toPoint();
    const QPointF origin = screen->geometry().topLeft();
    const QPointF native = origin + (logical - origin) * screen->devicePixelRatio();
    // Floor rather than a plain cast, which rounds towards zero: -0.5 must land in pixel -1, not
    // share pixel 0 with 0.5.
    return QPoint(int(std::floor(native.x())), int(std::floor(native.y())));
}

// The inverse of toNative(), without rounding. Where no screen is found the ratio is 1 and the
// origin zero, so pixels count as logical units.
Point fromNative(QPoint native) {
    QScreen* screen = QGuiApplication::screenAt(native);
    const double ratio = screen ? screen->devicePixelRatio() : 1.0;
    const QPointF origin = screen ? QPointF(screen->geometry().topLeft()) : QPointF();
    const QPointF logical = origin + (QPointF(native) - origin) / ratio;
    const QRect primary = primaryGeometry();
    return {logical.x() - primary.x(), double(primary.y()) + primary.height() - logical.y()};
}

// Widens one colour channel to 0..255, whatever its place and width in the pixel. With mask 0xf800
// the shift is 11 and max is 31, so a stored 31 gives 255 and 16 gives 131. The mask's bits must
// be contiguous for max to be the channel's largest value.
uint32_t channel(unsigned long value, unsigned long mask) {
    // An empty mask has no set bit, so the search for the lowest one below would never end.
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const unsigned long max = mask >> shift;
    return uint32_t(((value & mask) >> shift) * 255 / max);
}

// Without a display the xcb platform cannot start, and Qt would end the
// process before any test could skip: such a run goes offscreen instead, and
// x11Unavailable() tells each test why it skips. This runs before main makes
// the application.
[[maybe_unused]] const bool kOffscreenWithoutDisplay = [] {
    const char* display = std::getenv("DISPLAY");
    // An empty DISPLAY counts as unset. The last argument overwrites a QT_QPA_PLATFORM that is
    // already in the environment.
    if (!display || !*display) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return true;
}();

}  // namespace

// DISPLAY is looked at before the platform, because a run without it has been switched to
// offscreen and would otherwise blame the platform instead of the missing display.
std::optional<std::string> x11Unavailable() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return std::string(
            "DISPLAY is not set: the test needs the X server that scripts/test "
            "starts");
    const QString platform = QGuiApplication::platformName();
    if (platform != "xcb")
        return "the Qt platform is \"" + platform.toStdString() +
               "\", not xcb (set QT_QPA_PLATFORM=xcb)";
    return std::nullopt;
}

// Owns the Xlib connection. Keeping it in this file spares users of the header Xlib's macros.
struct X11Driver::Connection {
    Display* display = nullptr;
    ~Connection() {
        if (display) XCloseDisplay(display);
    }
};

X11Driver::X11Driver() : x_(std::make_unique<Connection>()) {
    // A null name makes Xlib read DISPLAY itself.
    x_->display = XOpenDisplay(nullptr);
    if (!x_->display) {
        error_ = "cannot open the display named by DISPLAY";
        return;
    }
    int event = 0;
    int err = 0;
    int major = 0;
    int minor = 0;
    // Only the presence of the extension matters; the call needs somewhere to put the numbers, but
    // they are not used.
    if (!XTestQueryExtension(x_->display, &event, &err, &major, &minor)) {
        error_ = "the X server has no XTest extension";
        XCloseDisplay(x_->display);
        // isOpen() reads this pointer, and ~Connection would close the display a second time if it
        // stayed set.
        x_->display = nullptr;
    }
}

// Defined here because unique_ptr can delete a Connection only where that type is complete.
X11Driver::~X11Driver() = default;

bool X11Driver::isOpen() const {
    return x_->display != nullptr;
}

// Flushes the queued requests and waits until the server has processed them; False keeps events
// already received in the queue. The display must be open, so callers test isOpen() first. The
// result is constant and lets them end with `return sync()`.
bool X11Driver::sync() {
    XSync(x_->display, False);
    return true;
}

bool X11Driver::movePointer(Point p) {
    if (!isOpen()) return false;
    const QPoint native = toNative(p);
    // Screen -1 means the one the pointer is on. The last argument is a delay, and CurrentTime is
    // 0, so the event is not held back.
    XTestFakeMotionEvent(x_->display, -1, native.x(), native.y(), CurrentTime);
    return sync();
}

bool X11Driver::fakeButton(int button, bool press) {
    if (!isOpen() || button < 1 || button > 5) return false;
    XTestFakeButtonEvent(x_->display, unsigned(button), press ? True : False, CurrentTime);
    return sync();
}

bool X11Driver::pressButton(int button) {
    return fakeButton(button, true);
}

bool X11Driver::releaseButton(int button) {
    return fakeButton(button, false);
}

// Stops at the first step that fails: a failed move presses nothing, while a refused button leaves
// the pointer already moved.
bool X11Driver::click(Point p, int button) {
    return movePointer(p) && pressButton(button) && releaseButton(button);
}

// The button goes down only after the pointer has reached the first point. Each move is synced on
// its own, so the server sees separate positions rather than one jump.
bool X11Driver::drag(const std::vector<Point>& path, int button, int steps) {
    if (path.size() < 2 || steps < 1) return false;
    if (!movePointer(path.front()) || !pressButton(button)) return false;
    for (size_t i = 1; i < path.size(); ++i) {
        const Point from = path[i - 1];
        const Point to = path[i];
        for (int s = 1; s <= steps; ++s) {
            // t runs from 1/steps to 1, leaving out 0 because the pointer is already at `from`.
            // From x = 0 to 100 in 4 steps the moves go to 25, 50, 75 and 100.
            const double t = double(s) / steps;
            if (!movePointer({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t})) {
                // Without this a failed drag would leave the button held down in the server for
                // whatever comes next.
                releaseButton(button);
                return false;
            }
        }
    }
    return releaseButton(button);
}

bool X11Driver::fakeKey(unsigned long keysym, bool press) {
    if (!isOpen() || keysym == NoSymbol) return false;
    // XTest takes key codes, not symbols. Only the key itself is pressed: a symbol that needs
    // Shift requires the caller to hold Shift as well. The code is 0 when no key produces the
    // symbol.
    const KeyCode code = XKeysymToKeycode(x_->display, KeySym(keysym));
    if (code == 0) return false;
    XTestFakeKeyEvent(x_->display, code, press ? True : False, CurrentTime);
    return sync();
}

bool X11Driver::pressKey(unsigned long keysym) {
    return fakeKey(keysym, true);
}

bool X11Driver::releaseKey(unsigned long keysym) {
    return fakeKey(keysym, false);
}

std::optional<Point> X11Driver::pointerPosition() {
    if (!isOpen()) return std::nullopt;
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int winX = 0;
    int winY = 0;
    unsigned mask = 0;
    // Fails when the pointer is on another X screen than this root window; the position would then
    // mean nothing here.
    if (!XQueryPointer(x_->display, DefaultRootWindow(x_->display), &root, &child, &rootX, &rootY,
                       &winX, &winY, &mask))
        return std::nullopt;
    return fromNative(QPoint(rootX, rootY));
}

namespace {

// A window's 32-bit property `name` of `type`, when it has one.
std::optional<unsigned long> cardinalProperty(Display* d, Window window, Atom name, Atom type) {
    Atom actualType = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<unsigned long> value;
    // Asks for one 32-bit item from the start, so of a longer list only the first entry is read
    // and `items` is still 1. A property of another type comes back with its real type and no
    // items, which the checks turn into no value.
    if (XGetWindowProperty(d, window, name, 0, 1, False, type, &actualType, &format, &items, &after,
                           &data) == Success &&
        data && actualType == type && format == 32 && items == 1) {
        // Xlib hands out format 32 items as C longs, even where a long has 64 bits, so reading a
        // uint32_t here would depend on the byte order.
        value = *reinterpret_cast<unsigned long*>(data);
    }
    if (data) XFree(data);
    return value;
}

// The client window a top-level window stands for: itself on a bare display;
// under a window manager, the one in the manager's frame that carries
// WM_STATE (a frame may nest it a level or two down).
Window clientOf(Display* d, Window window, Atom wmState, int depth = 0) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Reads zero bytes: only whether the property exists matters, and a type of None means it does
    // not.
    const bool managed = XGetWindowProperty(d, window, wmState, 0, 0, False, AnyPropertyType,
                                            &type, &format, &items, &after, &data) == Success &&
                         type != None;
    if (data) XFree(data);
    // The search looks at the starting window and up to three levels below it, then gives up with
    // None. This bounds the queries made for a deep widget tree.
    if (managed || depth == 3) return managed ? window : None;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window client = None;
    if (XQueryTree(d, window, &root, &parent, &children, &count)) {
        // Depth first, ending at the first client found.
        for (unsigned i = 0; i < count && client == None; ++i)
            client = clientOf(d, children[i], wmState, depth + 1);
    }
    if (children) XFree(children);
    return client;
}

}  // namespace

std::vector<X11Driver::TopLevel> X11Driver::windowsOf(long pid) {
    std::vector<TopLevel> found;
    if (!isOpen()) return found;
    Display* d = x_->display;
    // False creates an atom the server does not know yet, so the comparisons below work even when
    // nobody has used the name before.
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    const Atom typeAtom = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
    const Atom dialogAtom = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    const Atom wmState = XInternAtom(d, "WM_STATE", False);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return found;
    // The root's children come bottom to top, frames of a window manager
    // included; each stands for the client inside it.
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        // Unmapped windows, and those with an unmapped ancestor, are left out.
        if (!XGetWindowAttributes(d, children[i], &attributes) ||
            attributes.map_state != IsViewable) {
            continue;
        }
        Window window = children[i];
        std::optional<unsigned long> windowPid = cardinalProperty(d, window, pidAtom, XA_CARDINAL);
        // A root child that carries the pid is taken as it is. Otherwise it may be a frame, so the
        // pid is looked for on the client inside it, and the attributes are read again because
        // size and position must be the client's, not the frame's.
        if (!windowPid) {
            const Window client = clientOf(d, window, wmState);
            if (client == None) continue;
            window = client;
            windowPid = cardinalProperty(d, window, pidAtom, XA_CARDINAL);
            if (!XGetWindowAttributes(d, window, &attributes)) continue;
        }
        if (!windowPid || long(*windowPid) != pid) continue;
        TopLevel top;
        top.id = window;
        char* windowName = nullptr;
        if (XFetchName(d, window, &windowName) && windowName) top.name = windowName;
        if (windowName) XFree(windowName);
        // Without a type property `dialog` keeps its default of false.
        if (const auto type = cardinalProperty(d, window, typeAtom, XA_ATOM))
            top.dialog = Atom(*type) == dialogAtom;
        // Where the client is on the screen, inside a frame or not.
        int x = attributes.x;
        int y = attributes.y;
        Window child = 0;
        // The attributes give a position relative to the parent, which inside a frame is not the
        // root; this replaces it with the root position of the client's top-left corner.
        XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
        // Screen space is y up: the frame's origin is its bottom-left corner.
        const Point topLeft = fromNative(QPoint(x, y));
        // Example at scale 1 on a 1080-high primary: pixels (200, 540) with size 320x240 give
        // topLeft (200, 540) and bottomRight (520, 300), so the frame is origin (200, 300), size
        // 320x240.
        const Point bottomRight = fromNative(QPoint(x + attributes.width, y + attributes.height));
        top.frame = Rect{{topLeft.x, bottomRight.y},
                         {bottomRight.x - topLeft.x, topLeft.y - bottomRight.y}};
        found.push_back(std::move(top));
    }
    if (children) XFree(children);
    return found;
}

// Looks only at the input shape of the client's own top-level window. Windows stacked above it are
// not considered, so true does not prove that a click would arrive there.
bool X11Driver::takesInputAt(unsigned long client, Point p) {
    if (!isOpen()) return false;
    Display* d = x_->display;
    // The root's child that holds the client: a frame or the client itself.
    Window top = Window(client);
    for (;;) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d, top, &root, &parent, &children, &count)) return false;
        // Only the parent is needed, but Xlib allocates the list of children on each round.
        if (children) XFree(children);
        // The parent is None when `top` is the root itself.
        if (parent == root || parent == None) break;
        top = parent;
    }
    int x = 0;
    int y = 0;
    Window child = 0;
    const QPoint native = toNative(p);
    // Shape rectangles are relative to the window's own corner, so the point has to be as well.
    XTranslateCoordinates(d, DefaultRootWindow(d), top, native.x(), native.y(), &x, &y, &child);
    int count = 0;
    int ordering = 0;
    // A window that lets all input through has an empty input shape: the count is 0 and the answer
    // false.
    XRectangle* rectangles = XShapeGetRectangles(d, top, ShapeInput, &count, &ordering);
    bool inside = false;
    for (int i = 0; i < count && !inside; ++i) {
        const XRectangle& r = rectangles[i];
        // The right and bottom edges are outside: a 320-wide rectangle at 0 takes x = 319 but not
        // 320.
        inside = x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
    }
    if (rectangles) XFree(rectangles);
    return inside;
}

std::optional<Rect> X11Driver::findWindow(long pid, const std::string& name) {
    // The list runs bottom to top, so of several windows with the same name the lowest one is
    // returned.
    for (const TopLevel& window : windowsOf(pid)) {
        if (window.name == name) return window.frame;
    }
    return std::nullopt;
}

QImage X11Driver::grabRootWindow() {
    if (!isOpen()) return {};
    Display* d = x_->display;
    const Window root = DefaultRootWindow(d);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d, root, &attributes)) return {};
    XImage* image = XGetImage(d, root, 0, 0, unsigned(attributes.width),
                              unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!image) return {};
    QImage picture(attributes.width, attributes.height, QImage::Format_RGB32);
    // True when the server's pixels already have QRgb's layout in memory, so whole rows can be
    // copied. Other layouts go pixel by pixel through XGetPixel, which handles depth and byte
    // order.
    const bool plain = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                       image->red_mask == 0xff0000 && image->green_mask == 0xff00 &&
                       image->blue_mask == 0xff && QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    for (int y = 0; y < attributes.height; ++y) {
        auto* out = reinterpret_cast<QRgb*>(picture.scanLine(y));
        if (plain) {
            // Copied by row, because the two images may pad their rows differently.
            std::memcpy(out, image->data + size_t(y) * size_t(image->bytes_per_line),
                        size_t(attributes.width) * 4);
            // The server need not fill the fourth byte, while Format_RGB32 expects 0xff there.
            for (int x = 0; x < attributes.width; ++x) out[x] |= 0xff000000u;
            continue;
        }
        for (int x = 0; x < attributes.width; ++x) {
            const unsigned long v = XGetPixel(image, x, y);
            out[x] = qRgb(int(channel(v, image->red_mask)), int(channel(v, image->green_mask)),
                          int(channel(v, image->blue_mask)));
        }
    }
    XDestroyImage(image);
    return picture;
}

QColor X11Driver::colorAt(const QImage& root, Point p) {
    // The picture starts at the root's (0, 0), so native pixels index it directly. A point outside
    // it, or a null picture, gives an invalid colour.
    const QPoint native = toNative(p);
    if (!root.valid(native)) return {};
    return root.pixelColor(native);
}

bool showAndWaitExposed(QWidget* window, double timeoutSeconds) {
    window->show();
    // show() returns before the window is exposed, and the handle is null until the native window
    // exists, so both are tested on each try.
    return waitUntil(
        [window] { return window->windowHandle() && window->windowHandle()->isExposed(); },
        timeoutSeconds);
}

}  // namespace sx::test
