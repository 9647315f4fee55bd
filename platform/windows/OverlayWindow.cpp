#include "platform/windows/OverlayWindow.h"

#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QtGlobal>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "platform/Screens.h"

// Xlib's headers define macros (None, Bool, Status...) that clash with Qt's
// names; they come after every Qt header.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <xcb/xcb.h>

namespace sx {
namespace {

// The X11 connection of the xcb platform. Other platforms may answer the
// same interface (offscreen does, for its GLX support) without being on
// the screen the user sees.
QNativeInterface::QX11Application* x11() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x = app->nativeInterface<QNativeInterface::QX11Application>();
    return x && x->connection() ? x : nullptr;
}

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

// The screen the program's connection opened by default: Xlib knows it; a
// connection without Xlib leaves the display name to read ("host:0.1").
int defaultScreenNumber(QNativeInterface::QX11Application* x) {
    if (Display* display = x->display()) return XDefaultScreen(display);
    const char* name = std::getenv("DISPLAY");
    if (!name) return 0;
    const char* colon = std::strrchr(name, ':');
    const char* dot = colon ? std::strchr(colon, '.') : nullptr;
    return dot ? std::atoi(dot + 1) : 0;
}

xcb_screen_t* xcbScreen(xcb_connection_t* c, int number) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; it.rem; ++i, xcb_screen_next(&it))
        if (i == number) return it.data;
    return nullptr;
}

QRect primaryQtGeometry() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return {};
    if (QScreen* primary = QGuiApplication::primaryScreen()) return primary->geometry();
    return {};
}

// --- Reading the root window's pixels -----------------------------------------

struct PixelLayout {
    int bitsPerPixel = 0;
    bool msbFirst = false;
    uint32_t masks[3] = {};  // red, green, blue
};

std::optional<PixelLayout> pixelLayout(xcb_connection_t* c, const xcb_screen_t* screen,
                                       uint8_t depth, xcb_visualid_t visual) {
    PixelLayout layout;
    const xcb_setup_t* setup = xcb_get_setup(c);
    layout.msbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == depth) layout.bitsPerPixel = f.data->bits_per_pixel;
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
            if (v.data->visual_id != visual) continue;
            if (v.data->_class != XCB_VISUAL_CLASS_TRUE_COLOR &&
                v.data->_class != XCB_VISUAL_CLASS_DIRECT_COLOR)
                return std::nullopt;
            layout.masks[0] = v.data->red_mask;
            layout.masks[1] = v.data->green_mask;
            layout.masks[2] = v.data->blue_mask;
        }
    }
    const bool known =
        layout.bitsPerPixel == 16 || layout.bitsPerPixel == 24 || layout.bitsPerPixel == 32;
    if (!known || !layout.masks[0] || !layout.masks[1] || !layout.masks[2]) return std::nullopt;
    return layout;
}

// The mask's bits of the value, spread to 0...255.
uint32_t channel(uint32_t value, uint32_t mask) {
    const int shift = std::countr_zero(mask);
    const uint32_t max = mask >> shift;
    return ((value & mask) >> shift) * 255u / max;
}

// Copies the rows of a Z-format image into `target` at `at`.
void copyPixels(const uint8_t* data, int stride, QSize size, const PixelLayout& layout,
                QImage& target, QPoint at) {
    const int bytes = layout.bitsPerPixel / 8;
    const bool plain = layout.bitsPerPixel == 32 && !layout.msbFirst &&
                       layout.masks[0] == 0xff0000 && layout.masks[1] == 0xff00 &&
                       layout.masks[2] == 0xff && QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    for (int y = 0; y < size.height(); ++y) {
        const uint8_t* row = data + size_t(y) * size_t(stride);
        auto* out = reinterpret_cast<QRgb*>(target.scanLine(at.y() + y)) + at.x();
        if (plain) {
            std::memcpy(out, row, size_t(size.width()) * 4);
            for (int x = 0; x < size.width(); ++x) out[x] |= 0xff000000u;
            continue;
        }
        for (int x = 0; x < size.width(); ++x) {
            const uint8_t* p = row + size_t(x) * size_t(bytes);
            uint32_t v = 0;
            for (int i = 0; i < bytes; ++i) {
                const int byte = layout.msbFirst ? i : bytes - 1 - i;
                v = (v << 8) | p[byte];
            }
            out[x] = qRgb(int(channel(v, layout.masks[0])), int(channel(v, layout.masks[1])),
                          int(channel(v, layout.masks[2])));
        }
    }
}

QImage grabRootOnX11(QNativeInterface::QX11Application* x, const QRect& qtRect) {
    xcb_connection_t* c = x->connection();
    xcb_screen_t* screen = xcbScreen(c, defaultScreenNumber(x));
    if (!screen) {
        qWarning("grabDesktop: the X server has no default screen");
        return {};
    }
    // Qt keeps each screen's top-left corner where the window system has it
    // and scales from there.
    QScreen* qtScreen = QGuiApplication::screenAt(qtRect.center());
    if (!qtScreen) qtScreen = QGuiApplication::primaryScreen();
    const double ratio = qtScreen ? qtScreen->devicePixelRatio() : 1.0;
    const QPoint origin = qtScreen ? qtScreen->geometry().topLeft() : QPoint();
    const QRect native(origin + (qtRect.topLeft() - origin) * ratio, qtRect.size() * ratio);
    if (native.isEmpty() || qint64(native.width()) * native.height() > (qint64(1) << 28)) {
        qWarning("grabDesktop: %dx%d device pixels cannot be grabbed", native.width(),
                 native.height());
        return {};
    }

    xcb_generic_error_t* error = nullptr;
    const XcbReply<xcb_get_geometry_reply_t> root(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, screen->root), &error));
    if (!root) {
        qWarning("grabDesktop: the root window's size is unknown (X error %d)",
                 error ? error->error_code : 0);
        std::free(error);
        return {};
    }
    QImage picture(native.size(), QImage::Format_RGB32);
    picture.fill(Qt::black);
    picture.setDevicePixelRatio(ratio);
    const QRect onScreen = native & QRect(0, 0, root->width, root->height);
    if (onScreen.isEmpty()) return picture;

    const XcbReply<xcb_get_image_reply_t> image(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, int16_t(onScreen.x()),
                      int16_t(onScreen.y()), uint16_t(onScreen.width()),
                      uint16_t(onScreen.height()), ~0u),
        &error));
    if (!image) {
        qWarning("grabDesktop: the X server refused the picture (X error %d)",
                 error ? error->error_code : 0);
        std::free(error);
        return {};
    }
    const auto layout = pixelLayout(c, screen, image->depth, image->visual);
    if (!layout) {
        qWarning("grabDesktop: the screen's pixels (depth %d) are in a form not read here",
                 image->depth);
        return {};
    }
    const int length = xcb_get_image_data_length(image.get());
    const int stride = length / onScreen.height();
    if (stride * 8 < onScreen.width() * layout->bitsPerPixel) {
        qWarning("grabDesktop: the X server sent %d bytes for %dx%d pixels", length,
                 onScreen.width(), onScreen.height());
        return {};
    }
    copyPixels(xcb_get_image_data(image.get()), stride, onScreen.size(), *layout, picture,
               onScreen.topLeft() - native.topLeft());
    return picture;
}

QImage grabWithQt(const QRect& qtRect) {
    QScreen* screen = QGuiApplication::screenAt(qtRect.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) {
        qWarning("grabDesktop: there is no screen to grab");
        return {};
    }
    const QRect geometry = screen->geometry();
    const QImage picture = screen
                               ->grabWindow(0, qtRect.x() - geometry.x(), qtRect.y() - geometry.y(),
                                            qtRect.width(), qtRect.height())
                               .toImage();
    if (picture.isNull()) qWarning("grabDesktop: the window system gave no picture");
    return picture;
}

// Qt sets the input area back to the window's size at the moment it takes
// input again, and never grows it; a board resized later to a larger screen
// would let clicks through the area it gained. No input shape at all means the
// whole window, whatever its size.
void restoreWholeInputArea(QWindow* handle) {
    QNativeInterface::QX11Application* x = x11();
    if (!x) return;
    Display* display = x->display();
    if (!display) {
        qWarning(
            "setTransparentForInput: no Xlib display; the window takes input only within "
            "its present size");
        return;
    }
    int eventBase = 0;
    int errorBase = 0;
    if (!XShapeQueryExtension(display, &eventBase, &errorBase)) {
        qWarning("setTransparentForInput: the X server has no shape extension");
        return;
    }
    XShapeCombineMask(display, Window(handle->winId()), ShapeInput, 0, 0, None, ShapeSet);
    XFlush(display);
}

// Qt offers no public way to give a made widget a new surface; its own
// protected destroy() is what it uses itself when a window must be made
// again, and the next show makes the new one.
struct WidgetSurface : QWidget {
    static void remake(QWidget* window) {
        const auto destroy = &WidgetSurface::destroy;
        (window->*destroy)(true, true);
    }
};

}  // namespace

void makeOverlayWindow(QWidget* window) {
    if (!window || !window->isWindow()) {
        qWarning("makeOverlayWindow: %s",
                 window ? "the widget is not a top-level window" : "no window");
        return;
    }
    const bool wasVisible = window->isVisible();
    window->setAttribute(Qt::WA_TranslucentBackground);
    Qt::WindowFlags flags = window->windowFlags();
    flags |= Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
             Qt::NoDropShadowWindowHint;
    // An overlay takes the keyboard, which a window the window manager does
    // not manage cannot get.
    flags &= ~(Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint);
    window->setWindowFlags(flags);
    // A window made before has a surface without alpha, which new flags do
    // not replace; it is made again, surface and all.
    if (const QWindow* made = window->windowHandle();
        made && made->requestedFormat().alphaBufferSize() < 8)
        WidgetSurface::remake(window);
    if (wasVisible) window->show();
    static bool toldNoCompositing = false;
    if (x11() && !toldNoCompositing && !hasCompositingManager()) {
        toldNoCompositing = true;
        qWarning(
            "makeOverlayWindow: no compositing manager runs; the transparent areas of "
            "overlay windows show black");
    }
}

void setTransparentForInput(QWidget* window, bool transparent) {
    if (!window) {
        qWarning("setTransparentForInput: no window");
        return;
    }
    QWidget* top = window->window();
    // The widget's own copy of the flags follows without telling the window
    // system: setWindowFlags would hide and re-create the window.
    top->overrideWindowFlags(
        top->windowFlags().setFlag(Qt::WindowTransparentForInput, transparent));
    QWindow* handle = top->windowHandle();
    if (!handle) return;  // the flags above reach the window when it is made
    handle->setFlag(Qt::WindowTransparentForInput, transparent);
    if (!transparent && handle->handle()) restoreWholeInputArea(handle);
}

bool isTransparentForInput(const QWidget* window) {
    if (!window) return false;
    const QWidget* top = window->window();
    if (const QWindow* handle = top->windowHandle())
        return handle->flags().testFlag(Qt::WindowTransparentForInput);
    return top->windowFlags().testFlag(Qt::WindowTransparentForInput);
}

bool hasCompositingManager() {
    QNativeInterface::QX11Application* x = x11();
    if (!x) return false;
    xcb_connection_t* c = x->connection();
    const std::string name = "_NET_WM_CM_S" + std::to_string(defaultScreenNumber(x));
    // Only an existing atom can name an owned selection.
    const XcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 1, uint16_t(name.size()), name.data()), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE) return false;
    const XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

QImage grabDesktop(const Rect& screenRect) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        qWarning("grabDesktop: no QGuiApplication");
        return {};
    }
    const Rect r = screenRect.standardized();
    if (r.isEmpty()) {
        qWarning("grabDesktop: the rectangle %s is empty", toString(screenRect).c_str());
        return {};
    }
    const QRect qtRect = toQtSpace(r, primaryQtGeometry());
    if (qtRect.isEmpty()) {
        qWarning("grabDesktop: the rectangle %s holds no whole pixel", toString(r).c_str());
        return {};
    }
    if (QNativeInterface::QX11Application* x = x11()) return grabRootOnX11(x, qtRect);
    return grabWithQt(qtRect);
}

void setWindowFrameInScreenSpace(QWidget* window, const Rect& frame) {
    if (!window) {
        qWarning("setWindowFrameInScreenSpace: no window");
        return;
    }
    const QRect qt = toQtSpace(frame, primaryQtGeometry());
    const QRect decorated = window->frameGeometry();
    const QRect content = window->geometry();
    const int extraWidth = decorated.width() - content.width();
    const int extraHeight = decorated.height() - content.height();
    window->resize(std::max(0, qt.width() - extraWidth), std::max(0, qt.height() - extraHeight));
    window->move(qt.topLeft());
}

Rect windowFrameInScreenSpace(const QWidget* window) {
    if (!window) return {};
    return toScreenSpace(window->frameGeometry(), primaryQtGeometry());
}

QCursor cursorFromImage(const QImage& image, Point hotSpotTopLeft) {
    if (image.isNull()) {
        qWarning("cursorFromImage: no image; the arrow cursor stands in");
        return QCursor(Qt::ArrowCursor);
    }
    const QSizeF points = image.deviceIndependentSize();
    // A negative hot spot would make Qt centre it.
    const int x =
        int(std::clamp(std::floor(hotSpotTopLeft.x), 0.0, std::max(0.0, points.width() - 1)));
    const int y =
        int(std::clamp(std::floor(hotSpotTopLeft.y), 0.0, std::max(0.0, points.height() - 1)));
    return QCursor(QPixmap::fromImage(image), x, y);
}

}  // namespace sx
