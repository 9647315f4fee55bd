/*
 * Builds a picture of a screen rectangle by asking the X server for the contents of single
 * top-level windows and painting them bottom to top into one QImage, and lists those windows. Both
 * paths start from NativeSpace::current(), which relates points with y up to server pixels with y
 * down, and then work through Connection, which owns the xcb connection, the atoms and one
 * reusable shared memory segment. Requests are answered one round trip after another, so a window
 * can vanish between two of them and is then skipped. The constructor has to settle pixel formats,
 * atoms and extensions first, since paint() and grab() choose their route by them.
 */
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

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <xcb/composite.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xproto.h>

namespace sx {
namespace {

// xcb replies are malloc'd by the library.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Takes ownership of a raw reply, so that it is freed on every way out of the caller. The callers
// pass null for xcb's error, so a failed request shows only as a null reply, which they test
// before reading.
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

    // Read afresh for each grab or list, since the screens can change in between. Without a
    // primary screen the defaults remain: origin 0, height 0, ratio 1.
    static NativeSpace current() {
        QScreen* primary = QGuiApplication::primaryScreen();
        if (!primary) return {};
        return {QPointF(primary->geometry().topLeft()), double(primary->geometry().height()),
                primary->devicePixelRatio()};
    }

    // The top edge comes from maxY, because y runs up in points and down in pixels. With origin
    // (0, 0), height 1080 and ratio 2, a 100 by 50 rectangle at x 10, y 20 has maxY 70 and becomes
    // left 20, top (1080 - 70) * 2 = 2020, 200 by 100 pixels.
    QRect toNative(const Rect& r) const {
        const double left = origin.x() + r.minX() * ratio;
        const double top = origin.y() + (height - r.maxY()) * ratio;
        return QRect(int(std::lround(left)), int(std::lround(top)),
                     int(std::lround(r.width() * ratio)), int(std::lround(r.height() * ratio)));
    }

    // Undoes toNative() up to its rounding: with the same screen, 200 by 100 pixels at (20, 2020)
    // give w 100, h 50, top 1010 and so y = 1080 - 1010 - 50 = 20.
    Rect fromNative(const QRect& n) const {
        const double w = n.width() / ratio;
        const double h = n.height() / ratio;
        const double x = (n.x() - origin.x()) / ratio;
        const double top = (n.y() - origin.y()) / ratio;
        return Rect(x, height - top - h, w, h);
    }
};

}  // namespace

// One X connection and what was learnt from it at the start. c stays null when the display could
// not be opened; the methods that talk to the server check isOpen() before they use anything else
// here.
struct X11ScreenGrabber::Connection {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    // Set once the server has accepted the automatic redirection; the destructor then has to undo
    // it, and grab() may read windows from their own pixmaps.
    bool composite = false;
    // Byte order of the server's image data. paint() reads pixels as whole 32-bit words and
    // refuses the other order.
    bool lsbFirst = true;
    uint8_t rootDepth = 24;
    // Bits per pixel for each depth the server stores pixmaps in.
    std::vector<std::pair<uint8_t, uint8_t>> formats;
    // An atom stays 0 when the server did not answer its lookup.
    xcb_atom_t pidAtom = 0, netNameAtom = 0, utf8Atom = 0, wmStateAtom = 0, rootPixmapAtom = 0;

    // Detaching the segment and undoing the redirection both need the connection, so
    // xcb_disconnect comes last. With a null c there is nothing to undo, as the constructor
    // returned before it set anything up.
    ~Connection() {
        if (!c) return;
        releaseShared();
        if (composite)
            xcb_composite_unredirect_subwindows(c, root, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        xcb_disconnect(c);
    }

    // The 0 stands for "only if it exists" being off: the server creates a name it does not know
    // yet, so an atom comes back even when no window uses it.
    xcb_atom_t atom(const char* name) {
        auto r = reply(xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
        return r ? r->atom : 0;
    }

    // Text only: a property that is missing or not made of 8-bit units gives nothing. The length
    // 4096 counts 32-bit units, so at most 16384 bytes are read and longer text is cut there.
    std::optional<std::string> property(xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
        auto r = reply(
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 4096), nullptr));
        if (!r || r->type == XCB_ATOM_NONE || r->format != 8) return std::nullopt;
        return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                           size_t(xcb_get_property_value_length(r.get())));
    }

    // Asks for a single 32-bit unit. Another format or fewer than 4 bytes counts as a window that
    // does not say, which gives 0.
    long pid(xcb_window_t w) {
        auto r = reply(xcb_get_property_reply(
            c, xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 4) return 0;
        return long(*static_cast<const uint32_t*>(xcb_get_property_value(r.get())));
    }

    // Length 0 asks for no data, as the type in the reply already tells whether the property is
    // there.
    bool hasWmState(xcb_window_t w) {
        auto r = reply(xcb_get_property_reply(
            c, xcb_get_property(c, 0, w, wmStateAtom, XCB_ATOM_ANY, 0, 0), nullptr));
        return r && r->type != XCB_ATOM_NONE;
    }

    // The server lists children from the bottom of the stack to the top; grab() paints in that
    // order and windows() walks it backwards. For a window that has gone the list is empty and
    // *parent is left untouched.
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
        // Goes at most two levels down, to the children of the frame and their children, and stops
        // at the first window with WM_STATE.
        if (depth > 0) {
            for (xcb_window_t child : children(topLevel))
                if (xcb_window_t found = client(child, depth - 1)) return found;
        }
        // Only the outermost call, with depth 2, falls back to the top-level itself. The inner
        // calls give 0, so that the loop above goes on to the next child.
        return depth == 2 ? topLevel : 0;
    }

    // WM_NAME is accepted in whatever text type it has, and its bytes are returned unconverted. A
    // window without either name gives an empty string.
    std::string name(xcb_window_t w) {
        if (auto n = property(w, netNameAtom, utf8Atom)) return *n;
        return property(w, XCB_ATOM_WM_NAME, XCB_ATOM_ANY).value_or(std::string());
    }

    // The top-level window (a child of the root) holding w; 0 for none.
    xcb_window_t topLevelOf(xcb_window_t w) {
        // Climbs one parent per round trip, with 32 hops as a bound. The root has no parent, so
        // asking for the root itself makes w 0 and ends the loop.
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

    // A depth the server did not list gives 0, which paint() refuses like any layout other than 32
    // bits.
    int bitsPerPixel(uint8_t depth) const {
        for (auto [d, bpp] : formats)
            if (d == depth) return bpp;
        return 0;
    }

    // Pixels come through a shared memory segment when the server offers
    // one: no copy through the socket and no fresh buffer per grab, which is
    // most of a full-screen grab's time otherwise.
    struct Shared {
        // The server knows the memory by segment; data is where the same memory is mapped in this
        // process.
        xcb_shm_seg_t segment = 0;
        uint8_t* data = nullptr;
        size_t size = 0;
    };
    // Kept from one grab to the next and replaced only when a larger one is needed.
    std::optional<Shared> shared;
    // Cleared when an attach fails, so that later grabs go straight to the connection instead of
    // trying again.
    bool shmAvailable = false;

    void releaseShared() {
        if (!shared) return;
        xcb_shm_detach(c, shared->segment);
        shmdt(shared->data);
        shared.reset();
    }

    // A segment of at least `size` bytes; nothing when the server refuses.
    uint8_t* sharedBuffer(size_t size) {
        if (!shmAvailable) return nullptr;
        if (shared && shared->size >= size) return shared->data;
        // The smaller segment goes before the larger one is made, so at most one is held. A 1920
        // by 1080 read needs 1920 * 4 * 1080 = 8294400 bytes, and smaller windows after it fit
        // into the same segment.
        releaseShared();
        const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (id < 0) return nullptr;
        void* data = shmat(id, nullptr, 0);
        const xcb_shm_seg_t segment = xcb_generate_id(c);
        // The checked attach waits for the server's answer, so the server holds the segment before
        // the id is marked for removal below. An unchecked request might still be on its way then.
        xcb_generic_error_t* error =
            data == reinterpret_cast<void*>(-1)
                ? nullptr
                : xcb_request_check(c, xcb_shm_attach_checked(c, segment, uint32_t(id), 0));
        // Marked for removal at once: it goes when both sides have let go,
        // even if this process dies.
        shmctl(id, IPC_RMID, nullptr);
        // shmat reports failure as (void*)-1, not null. In that case no attach was sent and error
        // is null, which free() accepts.
        if (data == reinterpret_cast<void*>(-1) || error) {
            std::free(error);
            if (data != reinterpret_cast<void*>(-1)) shmdt(data);
            qWarning(
                "screen grabber: shared memory with the X server failed; grabs go "
                "through the connection");
            shmAvailable = false;
            return nullptr;
        }
        shared = Shared{segment, static_cast<uint8_t*>(data), size};
        return shared->data;
    }

    // Paints a part of a drawable (in its own coordinates) into the picture
    // at `at`: depth 32 blended as premultiplied ARGB (the X Render
    // convention), depth 24 copied as opaque RGB. False for other layouts or
    // when the server could not read it.
    bool paint(xcb_drawable_t drawable, const QRect& part, uint8_t depth, QImage& picture,
               QPoint at) {
        if (bitsPerPixel(depth) != 32 || !lsbFirst || (depth != 24 && depth != 32)) return false;
        // Rows of 32-bit pixels need no padding, so the stride is exactly four bytes per pixel.
        // The server refuses an image request that reaches outside the drawable as a whole, which
        // is why grab() cuts windows and wallpaper to their overlap with the target first.
        const size_t stride = size_t(part.width()) * 4;
        const size_t bytes = stride * size_t(part.height());
        const uint8_t* data = nullptr;
        // Declared out here because data may point into this reply until the painting is done.
        Reply<xcb_get_image_reply_t> plain(nullptr, &std::free);
        if (uint8_t* buffer = sharedBuffer(bytes)) {
            auto r = reply(xcb_shm_get_image_reply(
                c,
                xcb_shm_get_image(c, drawable, int16_t(part.x()), int16_t(part.y()),
                                  uint16_t(part.width()), uint16_t(part.height()), ~0u,
                                  XCB_IMAGE_FORMAT_Z_PIXMAP, shared->segment, 0),
                nullptr));
            // A refused or short shared read leaves data null, and the plain request below is
            // tried instead.
            if (r && r->size >= bytes) data = buffer;
        }
        if (!data) {
            plain = reply(xcb_get_image_reply(
                c,
                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, int16_t(part.x()),
                              int16_t(part.y()), uint16_t(part.width()), uint16_t(part.height()),
                              ~0u),
                nullptr));
            if (!plain || size_t(xcb_get_image_data_length(plain.get())) < bytes) return false;
            data = xcb_get_image_data(plain.get());
        }
        if (depth == 32) {
            // Over the data where it lies: no copy of its own.
            const QImage over(data, part.width(), part.height(), qsizetype(stride),
                              QImage::Format_ARGB32_Premultiplied);
            QPainter painter(&picture);
            painter.drawImage(at, over);
            return true;
        }
        // Rows and columns are cut to the picture and the source start moves along. With `at` at x
        // -3, into.left() is 0 and each row is read from byte (0 + 3) * 4 = 12.
        const QRect into = QRect(at, part.size()).intersected(picture.rect());
        for (int y = into.top(); y <= into.bottom(); ++y) {
            const auto* from = reinterpret_cast<const uint32_t*>(
                data + size_t(y - at.y()) * stride + size_t(into.left() - at.x()) * 4);
            auto* to = reinterpret_cast<uint32_t*>(picture.scanLine(y)) + into.left();
            // The padding byte of a 24-bit pixel is undefined; Qt wants it full.
            for (int x = 0; x < into.width(); ++x) to[x] = from[x] | 0xff000000u;
        }
        return true;
    }
};

ScreenGrabber::~ScreenGrabber() = default;

X11ScreenGrabber::X11ScreenGrabber(bool sharedMemory) : x_(std::make_unique<Connection>()) {
    int screenNumber = 0;
    x_->c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(x_->c)) {
        qWarning("screen grabber: cannot open the display named by DISPLAY");
        // xcb_connect gives an object even when it fails, and that has to be released as well.
        // Clearing c afterwards makes isOpen() false and keeps the destructor from disconnecting
        // twice.
        xcb_disconnect(x_->c);
        x_->c = nullptr;
        return;
    }
    const xcb_setup_t* setup = xcb_get_setup(x_->c);
    x_->lsbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        x_->formats.emplace_back(f.data->depth, f.data->bits_per_pixel);
    auto screens = xcb_setup_roots_iterator(setup);
    // The iterator can only be stepped. screenNumber is the screen DISPLAY names, so 1 means one
    // step past the first.
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    x_->root = screens.data->root;
    x_->rootDepth = screens.data->root_depth;
    x_->pidAtom = x_->atom("_NET_WM_PID");
    x_->netNameAtom = x_->atom("_NET_WM_NAME");
    x_->utf8Atom = x_->atom("UTF8_STRING");
    x_->wmStateAtom = x_->atom("WM_STATE");
    x_->rootPixmapAtom = x_->atom("_XROOTPMAP_ID");

    // Asking an extension the server lacks closes xcb's connection for good:
    // each one is looked up first.
    auto present = [&](xcb_extension_t* extension) {
        const xcb_query_extension_reply_t* data = xcb_get_extension_data(x_->c, extension);
        return data && data->present;
    };
    if (sharedMemory && present(&xcb_shm_id)) {
        // An answer of any version will do; only a missing one turns shared memory off.
        auto shm = reply(xcb_shm_query_version_reply(x_->c, xcb_shm_query_version(x_->c), nullptr));
        x_->shmAvailable = shm != nullptr;
    }

    // Version 0.2 brought the named window pixmaps that grab() reads, hence the test for at least
    // that below. The query also tells the server which version this client speaks.
    auto version = present(&xcb_composite_id)
                       ? reply(xcb_composite_query_version_reply(
                             x_->c, xcb_composite_query_version(x_->c, 0, 2), nullptr))
                       : Reply<xcb_composite_query_version_reply_t>(nullptr, &std::free);
    // Automatic redirection keeps each window's contents in its own pixmap
    // and still shows them as before; it lives alongside a compositing
    // manager's manual redirection.
    if (version && (version->major_version > 0 || version->minor_version >= 2)) {
        // Checked, since the server may refuse; composite then stays false and grab() reads the
        // root instead.
        xcb_generic_error_t* error =
            xcb_request_check(x_->c, xcb_composite_redirect_subwindows_checked(
                                         x_->c, x_->root, XCB_COMPOSITE_REDIRECT_AUTOMATIC));
        x_->composite = error == nullptr;
        std::free(error);
    }
}

// Defined here, where Connection is a complete type, as unique_ptr needs that to delete it.
X11ScreenGrabber::~X11ScreenGrabber() = default;

bool X11ScreenGrabber::isOpen() const {
    return x_->c != nullptr;
}

bool X11ScreenGrabber::hasComposite() const {
    return x_->composite;
}

// The focus itself is of no interest: it is a small request that needs an answer. The error flag
// alone would only show a break that xcb has already noticed.
bool X11ScreenGrabber::canRecordScreen() {
    if (!isOpen() || xcb_connection_has_error(x_->c)) return false;
    return reply(xcb_get_input_focus_reply(x_->c, xcb_get_input_focus(x_->c), nullptr)) != nullptr;
}

std::vector<ScreenWindowInfo> X11ScreenGrabber::windows() {
    if (!isOpen()) return {};
    const NativeSpace space = NativeSpace::current();
    std::vector<ScreenWindowInfo> list;
    const std::vector<xcb_window_t> stack = x_->children(x_->root);
    // Backwards through the stack, so that the front window comes first.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        auto attributes = reply(
            xcb_get_window_attributes_reply(x_->c, xcb_get_window_attributes(x_->c, *it), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
            attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;  // input-only windows show nothing
        auto geometry = reply(xcb_get_geometry_reply(x_->c, xcb_get_geometry(x_->c, *it), nullptr));
        if (!geometry) continue;  // gone meanwhile
        // Process id and name are set on the application's window, while the id and bounds in the
        // list are those of the top-level around it.
        const xcb_window_t client = x_->client(*it);
        // X leaves the border out of width and height, while x and y are its outer corner: a
        // window 100 wide with a border of 2 covers 104 pixels.
        const int border = geometry->border_width;
        list.push_back(
            {*it, x_->pid(client), x_->name(client),
             space.fromNative(QRect(geometry->x, geometry->y, geometry->width + 2 * border,
                                    geometry->height + 2 * border))});
    }
    return list;
}

// Converts the rectangle, cuts the stack to the windows wanted, then paints either the root alone
// or background and windows. What spoils the whole picture gives a null image; a single window
// that cannot be read is left out and the rest kept.
QImage X11ScreenGrabber::grab(const Rect& rect, uint32_t belowWindow) {
    if (!isOpen()) return {};
    const NativeSpace space = NativeSpace::current();
    // The inset is made in points, before scaling: at ratio 2, 100 by 50 points become 98 by 48
    // points and 196 by 96 pixels. Little rectangles can shrink to nothing, so target is tested as
    // well as rect.
    const QRect target = space.toNative(rect.insetBy(1, 1));
    if (rect.isEmpty() || target.isEmpty()) return {};
    // 0x7fff is 32767, the largest signed 16-bit value; sizes up to it survive the narrowing casts
    // in paint().
    if (target.width() > 0x7fff || target.height() > 0x7fff) {
        qWarning("screen grabber: %dx%d pixels is more than the X server hands out at once",
                 target.width(), target.height());
        return {};
    }

    std::vector<xcb_window_t> stack = x_->children(x_->root);
    if (belowWindow) {
        // belowWindow may be an application's window inside a manager's frame, but the stack holds
        // only top-levels, so its top-level is looked up first.
        const xcb_window_t top = x_->topLevelOf(belowWindow);
        auto at = std::find(stack.begin(), stack.end(), top);
        if (!top || at == stack.end()) {
            qWarning("screen grabber: window 0x%x is not on the screen", belowWindow);
            return {};
        }
        // The window itself goes too: from a stack A, B, C, D with C given, A and B remain.
        stack.erase(at, stack.end());
    }

    QImage picture(target.size(), QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull()) {
        qWarning("screen grabber: no memory for a %dx%d picture", target.width(), target.height());
        return {};
    }
    picture.setDevicePixelRatio(space.ratio);
    if (!x_->composite) {
        if (!warnedNoComposite_) {
            qWarning(
                "screen grabber: the X server has no Composite extension; grabs show the "
                "screen as it is, our own windows included");
            warnedNoComposite_ = true;
        }
        if (x_->paint(x_->root, target, x_->rootDepth, picture, QPoint(0, 0))) return picture;
        qWarning("screen grabber: the screen could not be read");
        return {};
    }

    // A new QImage has undefined pixels. This gives translucent windows a defined ground and shows
    // wherever neither wallpaper nor window covers the target.
    picture.fill(Qt::black);
    if (x_->rootPixmapAtom) {
        auto r = reply(xcb_get_property_reply(
            x_->c, xcb_get_property(x_->c, 0, x_->root, x_->rootPixmapAtom, XCB_ATOM_PIXMAP, 0, 1),
            nullptr));
        if (r && r->format == 32 && xcb_get_property_value_length(r.get()) >= 4) {
            const auto wallpaper =
                *static_cast<const xcb_pixmap_t*>(xcb_get_property_value(r.get()));
            // The property can outlast the pixmap it names. The geometry request then fails, part
            // stays empty and the background remains black; otherwise it supplies the size and
            // depth for paint().
            auto g =
                reply(xcb_get_geometry_reply(x_->c, xcb_get_geometry(x_->c, wallpaper), nullptr));
            const QRect part = g ? target.intersected(QRect(0, 0, g->width, g->height)) : QRect();
            if (!part.isEmpty())
                x_->paint(wallpaper, part, g->depth, picture, part.topLeft() - target.topLeft());
        }
    }

    const long ownPid = long(getpid());
    for (xcb_window_t window : stack) {
        auto attributes = reply(xcb_get_window_attributes_reply(
            x_->c, xcb_get_window_attributes(x_->c, window), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
            attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        // Only the full grab looks at owners. With belowWindow the cut stack alone decides, and
        // the round trips for the process id are saved.
        if (!belowWindow && x_->pid(x_->client(window)) == ownPid) continue;
        auto g = reply(xcb_get_geometry_reply(x_->c, xcb_get_geometry(x_->c, window), nullptr));
        if (!g) continue;
        // A window's named pixmap includes its border, so the bounds have to include it as well
        // for the offsets below to fit.
        const QRect outer(g->x, g->y, g->width + 2 * g->border_width,
                          g->height + 2 * g->border_width);
        const QRect part = outer.intersected(target);
        if (part.isEmpty()) continue;
        // Named anew for each grab, because the server gives a window a new pixmap when it is
        // resized or mapped again, and an old name would keep the old contents.
        const xcb_pixmap_t pixmap = xcb_generate_id(x_->c);
        xcb_generic_error_t* error = xcb_request_check(
            x_->c, xcb_composite_name_window_pixmap_checked(x_->c, window, pixmap));
        if (error) {
            std::free(error);
            continue;  // unmapped meanwhile
        }
        // The same part in two coordinate systems: for a window at (100, 100) and a target
        // starting at (150, 120), part starts at (150, 120), which is (50, 20) in the pixmap and
        // (0, 0) in the picture.
        const bool painted = x_->paint(pixmap, part.translated(-outer.topLeft()), g->depth, picture,
                                       part.topLeft() - target.topLeft());
        // Drops only this name for the pixmap; the window keeps its contents. It has to happen
        // whether or not the painting worked, or each grab would leave one behind.
        xcb_free_pixmap(x_->c, pixmap);
        if (!painted)
            qWarning("screen grabber: window 0x%x (depth %d) could not be read; left out", window,
                     int(g->depth));
    }
    return picture;
}

// Screen space starts at the primary's bottom-left corner, so its frame lies at (0, 0). The inset
// in grab() applies here too: 1920 by 1080 points give 1918 by 1078.
QImage X11ScreenGrabber::grabScreen(uint32_t belowWindow) {
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) return {};
    return grab(Rect(0, 0, primary->geometry().width(), primary->geometry().height()), belowWindow);
}

}  // namespace sx
