#include "platform/capture/ScreenGrabber.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <unistd.h>

#include <xcb/composite.h>
#include <xcb/xcb.h>
#include <xcb/xproto.h>

namespace sx {
namespace {

// xcb replies are malloc'd by the library.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> reply(T* r) {
    return Reply<T>(r, &std::free);
}

// Screen space and the X server's pixels, as Qt places its screens: the
// primary's top-left corner stays where the server has it, scaled from there.
struct NativeSpace {
    QPointF origin;     // the primary's top-left corner in the server's pixels
    double height = 0;  // the primary's height in points
    double ratio = 1;   // pixels per point

    static NativeSpace current() {
        QScreen* primary = QGuiApplication::primaryScreen();
        if (!primary) return {};
        return {QPointF(primary->geometry().topLeft()), double(primary->geometry().height()),
                primary->devicePixelRatio()};
    }

    QRect toNative(const Rect& r) const {
        const double left = origin.x() + r.minX() * ratio;
        const double top = origin.y() + (height - r.maxY()) * ratio;
        return QRect(int(std::lround(left)), int(std::lround(top)),
                     int(std::lround(r.width() * ratio)), int(std::lround(r.height() * ratio)));
    }

    Rect fromNative(const QRect& n) const {
        const double w = n.width() / ratio;
        const double h = n.height() / ratio;
        const double x = (n.x() - origin.x()) / ratio;
        const double top = (n.y() - origin.y()) / ratio;
        return Rect(x, height - top - h, w, h);
    }
};

}  // namespace

struct X11ScreenGrabber::Connection {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    bool composite = false;
    bool lsbFirst = true;
    uint8_t rootDepth = 24;
    // Bits per pixel for each depth the server stores pixmaps in.
    std::vector<std::pair<uint8_t, uint8_t>> formats;
    xcb_atom_t pidAtom = 0, netNameAtom = 0, utf8Atom = 0, wmStateAtom = 0, rootPixmapAtom = 0;

    ~Connection() {
        if (!c) return;
        if (composite)
            xcb_composite_unredirect_subwindows(c, root, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        xcb_disconnect(c);
    }

    xcb_atom_t atom(const char* name) {
        auto r = reply(xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
        return r ? r->atom : 0;
    }

    std::optional<std::string> property(xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
        auto r = reply(
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 4096), nullptr));
        if (!r || r->type == XCB_ATOM_NONE || r->format != 8) return std::nullopt;
        return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                           size_t(xcb_get_property_value_length(r.get())));
    }

    long pid(xcb_window_t w) {
        auto r = reply(xcb_get_property_reply(
            c, xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 4) return 0;
        return long(*static_cast<const uint32_t*>(xcb_get_property_value(r.get())));
    }

    bool hasWmState(xcb_window_t w) {
        auto r = reply(xcb_get_property_reply(
            c, xcb_get_property(c, 0, w, wmStateAtom, XCB_ATOM_ANY, 0, 0), nullptr));
        return r && r->type != XCB_ATOM_NONE;
    }

    std::vector<xcb_window_t> children(xcb_window_t w, xcb_window_t* parent = nullptr) {
        auto r = reply(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
        if (!r) return {};
        if (parent) *parent = r->parent;
        const xcb_window_t* list = xcb_query_tree_children(r.get());
        return {list, list + xcb_query_tree_children_length(r.get())};
    }

    // The application's own window inside a top-level: itself without a
    // window manager, else the child of the manager's frame that has WM_STATE.
    xcb_window_t client(xcb_window_t topLevel, int depth = 2) {
        if (hasWmState(topLevel)) return topLevel;
        if (depth > 0) {
            for (xcb_window_t child : children(topLevel))
                if (xcb_window_t found = client(child, depth - 1)) return found;
        }
        return depth == 2 ? topLevel : 0;
    }

    std::string name(xcb_window_t w) {
        if (auto n = property(w, netNameAtom, utf8Atom)) return *n;
        return property(w, XCB_ATOM_WM_NAME, XCB_ATOM_ANY).value_or(std::string());
    }

    // The top-level window (a child of the root) holding w; 0 for none.
    xcb_window_t topLevelOf(xcb_window_t w) {
        for (int hops = 0; w && hops < 32; ++hops) {
            xcb_window_t parent = 0;
            auto r = reply(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
            if (!r) return 0;
            parent = r->parent;
            if (parent == root) return w;
            w = parent;
        }
        return 0;
    }

    int bitsPerPixel(uint8_t depth) const {
        for (auto [d, bpp] : formats)
            if (d == depth) return bpp;
        return 0;
    }

    // A part of a drawable as an image: depth 32 as premultiplied ARGB (the
    // X Render convention), 24 as opaque RGB. Null for other layouts.
    QImage image(xcb_drawable_t drawable, const QRect& part, uint8_t depth) {
        if (bitsPerPixel(depth) != 32 || !lsbFirst || (depth != 24 && depth != 32)) return {};
        auto r = reply(xcb_get_image_reply(
            c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, int16_t(part.x()),
                          int16_t(part.y()), uint16_t(part.width()), uint16_t(part.height()), ~0u),
            nullptr));
        if (!r) return {};
        const size_t stride = size_t(part.width()) * 4;
        if (size_t(xcb_get_image_data_length(r.get())) < stride * size_t(part.height())) return {};
        QImage out(part.size(),
                   depth == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        const uint8_t* data = xcb_get_image_data(r.get());
        for (int y = 0; y < part.height(); ++y) {
            auto* line = reinterpret_cast<uint32_t*>(out.scanLine(y));
            std::memcpy(line, data + size_t(y) * stride, stride);
            // The padding byte of a 24-bit pixel is undefined; Qt wants it full.
            if (depth == 24)
                for (int x = 0; x < part.width(); ++x) line[x] |= 0xff000000u;
        }
        return out;
    }
};

ScreenGrabber::~ScreenGrabber() = default;

X11ScreenGrabber::X11ScreenGrabber() : x_(std::make_unique<Connection>()) {
    int screenNumber = 0;
    x_->c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(x_->c)) {
        qWarning("screen grabber: cannot open the display named by DISPLAY");
        xcb_disconnect(x_->c);
        x_->c = nullptr;
        return;
    }
    const xcb_setup_t* setup = xcb_get_setup(x_->c);
    x_->lsbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        x_->formats.emplace_back(f.data->depth, f.data->bits_per_pixel);
    auto screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    x_->root = screens.data->root;
    x_->rootDepth = screens.data->root_depth;
    x_->pidAtom = x_->atom("_NET_WM_PID");
    x_->netNameAtom = x_->atom("_NET_WM_NAME");
    x_->utf8Atom = x_->atom("UTF8_STRING");
    x_->wmStateAtom = x_->atom("WM_STATE");
    x_->rootPixmapAtom = x_->atom("_XROOTPMAP_ID");

    auto version = reply(xcb_composite_query_version_reply(
        x_->c, xcb_composite_query_version(x_->c, 0, 2), nullptr));
    // Automatic redirection keeps each window's contents in its own pixmap
    // and still shows them as before; it lives alongside a compositing
    // manager's manual redirection.
    if (version && (version->major_version > 0 || version->minor_version >= 2)) {
        xcb_generic_error_t* error =
            xcb_request_check(x_->c, xcb_composite_redirect_subwindows_checked(
                                         x_->c, x_->root, XCB_COMPOSITE_REDIRECT_AUTOMATIC));
        x_->composite = error == nullptr;
        std::free(error);
    }
}

X11ScreenGrabber::~X11ScreenGrabber() = default;

bool X11ScreenGrabber::isOpen() const {
    return x_->c != nullptr;
}

bool X11ScreenGrabber::hasComposite() const {
    return x_->composite;
}

bool X11ScreenGrabber::canRecordScreen() {
    if (!isOpen() || xcb_connection_has_error(x_->c)) return false;
    return reply(xcb_get_input_focus_reply(x_->c, xcb_get_input_focus(x_->c), nullptr)) != nullptr;
}

std::vector<ScreenWindow> X11ScreenGrabber::windows() {
    if (!isOpen()) return {};
    const NativeSpace space = NativeSpace::current();
    std::vector<ScreenWindow> list;
    const std::vector<xcb_window_t> stack = x_->children(x_->root);
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        auto attributes = reply(
            xcb_get_window_attributes_reply(x_->c, xcb_get_window_attributes(x_->c, *it), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        auto geometry = reply(xcb_get_geometry_reply(x_->c, xcb_get_geometry(x_->c, *it), nullptr));
        if (!geometry) continue;  // gone meanwhile
        const xcb_window_t client = x_->client(*it);
        const int border = geometry->border_width;
        list.push_back(
            {*it, x_->pid(client), x_->name(client),
             space.fromNative(QRect(geometry->x, geometry->y, geometry->width + 2 * border,
                                    geometry->height + 2 * border))});
    }
    return list;
}

QImage X11ScreenGrabber::grab(const Rect& rect, uint32_t belowWindow) {
    if (!isOpen()) return {};
    const NativeSpace space = NativeSpace::current();
    const QRect target = space.toNative(rect.insetBy(1, 1));
    if (rect.isEmpty() || target.isEmpty()) return {};
    if (target.width() > 0x7fff || target.height() > 0x7fff) {
        qWarning("screen grabber: %dx%d pixels is more than the X server hands out at once",
                 target.width(), target.height());
        return {};
    }

    std::vector<xcb_window_t> stack = x_->children(x_->root);
    if (belowWindow) {
        const xcb_window_t top = x_->topLevelOf(belowWindow);
        auto at = std::find(stack.begin(), stack.end(), top);
        if (!top || at == stack.end()) {
            qWarning("screen grabber: window 0x%x is not on the screen", belowWindow);
            return {};
        }
        stack.erase(at, stack.end());
    }

    QImage picture;
    if (!x_->composite) {
        if (!warnedNoComposite_) {
            qWarning(
                "screen grabber: the X server has no Composite extension; grabs show the "
                "screen as it is, our own windows included");
            warnedNoComposite_ = true;
        }
        picture = x_->image(x_->root, target, x_->rootDepth);
        if (picture.isNull()) qWarning("screen grabber: the screen could not be read");
        picture.setDevicePixelRatio(space.ratio);
        return picture;
    }

    picture = QImage(target.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::black);
    QPainter painter(&picture);
    painter.translate(-target.topLeft());
    if (x_->rootPixmapAtom) {
        auto r = reply(xcb_get_property_reply(
            x_->c, xcb_get_property(x_->c, 0, x_->root, x_->rootPixmapAtom, XCB_ATOM_PIXMAP, 0, 1),
            nullptr));
        if (r && r->format == 32 && xcb_get_property_value_length(r.get()) >= 4) {
            const auto wallpaper =
                *static_cast<const xcb_pixmap_t*>(xcb_get_property_value(r.get()));
            auto g =
                reply(xcb_get_geometry_reply(x_->c, xcb_get_geometry(x_->c, wallpaper), nullptr));
            const QRect part = g ? target.intersected(QRect(0, 0, g->width, g->height)) : QRect();
            if (!part.isEmpty()) {
                const QImage wall = x_->image(wallpaper, part, g->depth);
                if (!wall.isNull()) painter.drawImage(part.topLeft(), wall);
            }
        }
    }

    const long ownPid = long(getpid());
    for (xcb_window_t window : stack) {
        auto attributes = reply(xcb_get_window_attributes_reply(
            x_->c, xcb_get_window_attributes(x_->c, window), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
            attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        if (!belowWindow && x_->pid(x_->client(window)) == ownPid) continue;
        auto g = reply(xcb_get_geometry_reply(x_->c, xcb_get_geometry(x_->c, window), nullptr));
        if (!g) continue;
        const QRect outer(g->x, g->y, g->width + 2 * g->border_width,
                          g->height + 2 * g->border_width);
        const QRect part = outer.intersected(target);
        if (part.isEmpty()) continue;
        const xcb_pixmap_t pixmap = xcb_generate_id(x_->c);
        xcb_generic_error_t* error = xcb_request_check(
            x_->c, xcb_composite_name_window_pixmap_checked(x_->c, window, pixmap));
        if (error) {
            std::free(error);
            continue;  // unmapped meanwhile
        }
        const QImage contents = x_->image(pixmap, part.translated(-outer.topLeft()), g->depth);
        xcb_free_pixmap(x_->c, pixmap);
        if (contents.isNull()) {
            qWarning("screen grabber: window 0x%x (depth %d) could not be read; left out", window,
                     int(g->depth));
            continue;
        }
        painter.drawImage(part.topLeft(), contents);
    }
    painter.end();
    picture.setDevicePixelRatio(space.ratio);
    return picture;
}

QImage X11ScreenGrabber::grabScreen(uint32_t belowWindow) {
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) return {};
    return grab(Rect(0, 0, primary->geometry().width(), primary->geometry().height()), belowWindow);
}

}  // namespace sx
