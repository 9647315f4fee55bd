/*
 * Keeps one picture of a rectangle of the X root window current, asking the server for pixels
 * again only when that rectangle may have changed. open() settles the rectangle, the way of
 * grabbing and the extensions in use; a missing damage, cursor or input extension costs its
 * feature and a warning, not the start. Each update() then drains the event queue, grabs if the
 * picture is stale, refreshes the cursor and draws the overlays. These share one buffer with the
 * grab, so the pixels they covered must be put back before they are drawn anew.
 */
#include "platform/recording/RecordingFrameGrabber.h"

#include "platform/Screens.h"

#include <QPainter>
#include <QRect>
#include <QtGlobal>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>

#include <cstring>
#include <vector>

namespace sx {

namespace {

constexpr const char* kDomain = "RecordingFrameGrabber";
// How long a ring stays after its press, so that a quick click still shows
// in a few frames.
constexpr auto kRingLife = std::chrono::milliseconds(400);
constexpr int kRingRadius = 18;

// The primary output's rectangle in X coordinates; the root window when the
// server names no primary (Xvfb without outputs, for one).
QRect primaryGeometry(Display* dpy, Window root) {
    int width = DisplayWidth(dpy, DefaultScreen(dpy));
    int height = DisplayHeight(dpy, DefaultScreen(dpy));
    QRect result(0, 0, width, height);
    int eventBase = 0, errorBase = 0;
    if (!XRRQueryExtension(dpy, &eventBase, &errorBase)) return result;
    // Answers from what the server already knows, without probing the outputs again, which can be
    // slow.
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(dpy, root);
    if (!res) return result;
    RROutput primary = XRRGetOutputPrimary(dpy, root);
    RRCrtc crtc = 0;
    if (primary) {
        if (XRROutputInfo* out = XRRGetOutputInfo(dpy, res, primary)) {
            crtc = out->crtc;
            XRRFreeOutputInfo(out);
        }
    }
    // An output that is switched off has no CRTC, and there may be no primary at all; the first
    // CRTC stands in then. If that one is off too, its size is zero and the whole root rectangle
    // remains the answer.
    if (!crtc && res->ncrtc > 0) crtc = res->crtcs[0];
    if (crtc) {
        if (XRRCrtcInfo* info = XRRGetCrtcInfo(dpy, res, crtc)) {
            if (info->width > 0 && info->height > 0)
                result = QRect(info->x, info->y, int(info->width), int(info->height));
            XRRFreeCrtcInfo(info);
        }
    }
    XRRFreeScreenResources(res);
    return result;
}

// A ring stays where the button went down, even when the pointer moves on. Its time is the `now`
// of the update that read the event, not the server's timestamp.
struct Ring {
    QPoint at;  // in the grab's pixels
    std::chrono::steady_clock::time_point pressed;
};

}  // namespace

// Owns the X connection and what is created on it. open() fills it step by step and drops it on an
// error, so the destructor must cope with one that is only partly filled.
struct RecordingFrameGrabber::State {
    Display* dpy = nullptr;
    Window root = 0;
    QRect area;  // X coordinates
    bool drawCursor = false;
    bool drawClicks = false;

    // The grab: shared memory when the server offers it, else plain images.
    XShmSegmentInfo shm{};
    // Null when grabbing goes through XGetImage; otherwise its pixels are the shared segment,
    // which `grabbed` wraps without a copy.
    XImage* image = nullptr;
    bool useShm = false;
    // Over the XImage's pixels; the cursor and rings are drawn into it, and
    // what they cover is kept aside, so that moving them needs no new grab
    // and no copy of the whole picture.
    QImage grabbed;
    QImage under;
    QRect underRect;
    long grabs = 0;

    bool hasDamage = false;
    int damageEventBase = 0;
    Damage damage = 0;
    XserverRegion damageRegion = 0;
    bool dirty = true;  // the first update grabs

    bool hasFixes = false;
    unsigned long cursorSerial = 0;
    QImage cursorImage;
    QPoint cursorHot;
    // Starts far outside the screen, so that the first position read counts as a move.
    QPoint cursorAt{-100000, -100000};  // X coordinates

    // Stays -1 when clicks are not asked for, which matches no extension's events.
    int xiOpcode = -1;
    std::vector<Ring> rings;
    // While this is above zero no ring fades or expires.
    int buttonsDown = 0;
    bool ringsShown = false;

    ~State() {
        if (!dpy) return;
        if (damageRegion) XFixesDestroyRegion(dpy, damageRegion);
        if (damage) XDamageDestroy(dpy, damage);
        if (image) {
            // The server lets go first, and the sync waits until it has. The data pointer is
            // cleared because XDestroyImage would otherwise pass the shared memory to free();
            // shmdt() is what releases it.
            if (useShm) XShmDetach(dpy, &shm);
            XSync(dpy, False);
            if (useShm) {
                image->data = nullptr;
                XDestroyImage(image);
                shmdt(shm.shmaddr);
            } else {
                XDestroyImage(image);
            }
        }
        XCloseDisplay(dpy);
    }

    bool grab() {
        ++grabs;
        // The pixels land straight in the memory behind `grabbed`, overwriting any cursor or ring
        // drawn there.
        if (useShm) {
            return XShmGetImage(dpy, root, image, area.x(), area.y(), AllPlanes) != 0;
        }
        XImage* fresh = XGetImage(dpy, root, area.x(), area.y(), unsigned(area.width()),
                                  unsigned(area.height()), AllPlanes, ZPixmap);
        if (!fresh) return false;
        // Row by row, since the server's rows may be padded differently from the QImage's. Four
        // bytes a pixel are copied.
        for (int y = 0; y < area.height(); ++y)
            std::memcpy(grabbed.scanLine(y),
                        fresh->data + size_t(y) * size_t(fresh->bytes_per_line),
                        size_t(area.width()) * 4);
        XDestroyImage(fresh);
        return true;
    }

    // Reads what the server has queued: damage inside the area, presses.
    void drainEvents(std::chrono::steady_clock::time_point now) {
        bool damaged = false;
        while (XPending(dpy) > 0) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (hasDamage && ev.type == damageEventBase + XDamageNotify) {
                damaged = true;
            } else if (ev.type == GenericEvent && ev.xcookie.extension == xiOpcode &&
                       XGetEventData(dpy, &ev.xcookie)) {
                const auto* raw = static_cast<const XIRawEvent*>(ev.xcookie.data);
                // Buttons 4 to 7 are the wheel: no ring for scrolling.
                const bool realButton = raw->detail < 4 || raw->detail > 7;
                if (realButton && ev.xcookie.evtype == XI_RawButtonPress) {
                    ++buttonsDown;
                    // A raw event carries no screen position, so the pointer is asked for when the
                    // event is read. The ring sits in picture pixels: a press at (500, 300) with
                    // the area starting at (100, 50) gives (400, 250).
                    rings.push_back({pointer() - area.topLeft(), now});
                } else if (realButton && ev.xcookie.evtype == XI_RawButtonRelease) {
                    // A button that was already down when the events were selected sends a release
                    // without a counted press; the count must not go below zero.
                    buttonsDown = std::max(0, buttonsDown - 1);
                }
                XFreeEventData(dpy, &ev.xcookie);
            }
        }
        // Without damage reports nothing tells a still screen from a changed one, so every update
        // grabs.
        if (!hasDamage) {
            dirty = true;
        } else if (damaged) {
            // Takes the damage away before grabbing, so that drawing during
            // the grab is reported again.
            XDamageSubtract(dpy, damage, 0, damageRegion);
            int count = 0;
            XRectangle* rects = XFixesFetchRegion(dpy, damageRegion, &count);
            // Damage covers the whole root window, so only a rectangle that touches the area
            // counts. One hit is enough, and a picture still stale from a failed grab stays stale.
            for (int i = 0; i < count && !dirty; ++i) {
                const QRect r(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
                dirty = r.intersects(area);
            }
            if (rects) XFree(rects);
        }
    }

    QPoint pointer() {
        Window r = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        // Fails when the pointer is on another screen of the display; the last known cursor
        // position is used then.
        if (XQueryPointer(dpy, root, &r, &child, &rx, &ry, &wx, &wy, &mask)) return {rx, ry};
        return cursorAt;
    }

    // True when the cursor moved or changed shape.
    bool updateCursor() {
        XFixesCursorImage* cur = XFixesGetCursorImage(dpy);
        // Without an answer the last shape and position stay in use.
        if (!cur) return false;
        bool changed = false;
        // The serial changes with the shape, so the pixels are converted once per shape rather
        // than on every update.
        if (cur->cursor_serial != cursorSerial || cursorImage.isNull()) {
            cursorSerial = cur->cursor_serial;
            QImage img(cur->width, cur->height, QImage::Format_ARGB32_Premultiplied);
            // XFixes hands out premultiplied ARGB in longs, whatever their width.
            for (int y = 0; y < cur->height; ++y) {
                auto* line = reinterpret_cast<quint32*>(img.scanLine(y));
                for (int x = 0; x < cur->width; ++x)
                    line[x] = quint32(cur->pixels[size_t(y) * cur->width + size_t(x)]);
            }
            cursorImage = img;
            cursorHot = QPoint(cur->xhot, cur->yhot);
            changed = true;
        }
        // This is the position of the hot spot, not of the image's corner; drawOverlays() takes
        // the hot spot off again.
        const QPoint at(cur->x, cur->y);
        if (at != cursorAt) {
            cursorAt = at;
            changed = true;
        }
        XFree(cur);
        return changed;
    }

    // Draws the cursor and rings over the picture; a fresh grab has none of
    // the old ones, any other picture gets back what they covered first.
    void drawOverlays(std::chrono::steady_clock::time_point now, bool freshGrab) {
        // After a fresh grab the saved pixels are older than the picture and would paint a stale
        // patch into it. Source mode copies them back instead of blending.
        if (!freshGrab && !under.isNull()) {
            QPainter restore(&grabbed);
            restore.setCompositionMode(QPainter::CompositionMode_Source);
            restore.drawImage(underRect.topLeft(), under);
        }
        // Cleared even if nothing is drawn below; otherwise a later call would put back pixels
        // from before the latest grab.
        under = QImage();
        QRect bounds;
        const bool showCursor = drawCursor && !cursorImage.isNull();
        const QPoint cursorTopLeft = cursorAt - area.topLeft() - cursorHot;
        if (showCursor) bounds = QRect(cursorTopLeft, cursorImage.size());
        // The pen is 3 wide, so the ring reaches 19.5 pixels from its centre, and antialiasing
        // blurs a little further. With 21 the saved square is 43 pixels a side; anything drawn
        // outside it would never be erased.
        const int reach = kRingRadius + 3;
        if (drawClicks)
            for (const Ring& ring : rings)
                bounds |=
                    QRect(ring.at - QPoint(reach, reach), QSize(2 * reach + 1, 2 * reach + 1));
        bounds &= grabbed.rect();
        if (bounds.isEmpty()) return;
        // Must come before the painter touches the picture. One rectangle spans the cursor and all
        // rings, clipped to the picture.
        under = grabbed.copy(bounds);
        underRect = bounds;
        QPainter p(&grabbed);
        if (drawClicks && !rings.empty()) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(Qt::NoBrush);
            for (const Ring& ring : rings) {
                const double age = std::chrono::duration<double>(now - ring.pressed) /
                                   std::chrono::duration<double>(kRingLife);
                // Full strength while a button is held, then fading with age: 100 ms after the
                // press the age is 0.25 and alpha 150, and from 400 ms on it is 0.
                const int alpha = buttonsDown > 0 ? 200 : int(200 * std::max(0.0, 1.0 - age));
                p.setPen(QPen(QColor(255, 200, 0, alpha), 3));
                p.drawEllipse(ring.at, kRingRadius, kRingRadius);
            }
        }
        // Last, so that the cursor lies over the rings.
        if (showCursor) p.drawImage(cursorTopLeft, cursorImage);
    }
};

RecordingFrameGrabber::RecordingFrameGrabber(std::unique_ptr<State> state) : d_(std::move(state)) {}
RecordingFrameGrabber::~RecordingFrameGrabber() = default;

std::unique_ptr<RecordingFrameGrabber> RecordingFrameGrabber::open(const Options& options,
                                                                   Error* error) {
    auto d = std::make_unique<State>();
    d->dpy = XOpenDisplay(options.displayName.empty() ? nullptr : options.displayName.c_str());
    if (!d->dpy) {
        setError(error, Error(kDomain, 1,
                              "cannot open the X display \"" +
                                  (options.displayName.empty() ? std::string(qgetenv("DISPLAY"))
                                                               : options.displayName) +
                                  "\""));
        return nullptr;
    }
    Display* dpy = d->dpy;
    const int screen = DefaultScreen(dpy);
    d->root = RootWindow(dpy, screen);
    const QRect rootRect(0, 0, DisplayWidth(dpy, screen), DisplayHeight(dpy, screen));
    const QRect primary = primaryGeometry(dpy, d->root);
    const Rect crop = options.crop;
    // Both sides of the crop must be positive for it to count; otherwise the primary screen is
    // taken.
    QRect area = crop.width() > 0 && crop.height() > 0 ? toQtSpace(crop, primary) : primary;
    area = area.intersected(rootRect);
    // Clearing the lowest bit makes 1367 into 1366 and 1 into 0, which is why the size is checked
    // only afterwards.
    area.setWidth(area.width() & ~1);
    area.setHeight(area.height() & ~1);
    if (area.width() < 2 || area.height() < 2) {
        setError(error, Error(kDomain, 2, "the recording rectangle lies off the screen"));
        return nullptr;
    }
    d->area = area;
    d->drawCursor = options.cursor;
    d->drawClicks = options.clicks;

    Visual* visual = DefaultVisual(dpy, screen);
    const int depth = DefaultDepth(dpy, screen);
    d->useShm = XShmQueryExtension(dpy);
    if (d->useShm) {
        d->image = XShmCreateImage(dpy, visual, unsigned(depth), ZPixmap, nullptr, &d->shm,
                                   unsigned(area.width()), unsigned(area.height()));
        if (d->image) {
            d->shm.shmid =
                shmget(IPC_PRIVATE, size_t(d->image->bytes_per_line) * size_t(area.height()),
                       IPC_CREAT | 0600);
            d->shm.shmaddr = d->shm.shmid >= 0 ? static_cast<char*>(shmat(d->shm.shmid, nullptr, 0))
                                               : reinterpret_cast<char*>(-1);
            // Marked for removal as soon as it is attached here: the segment lives until its last
            // user detaches, so it goes even if the program dies. Linux still lets the server
            // attach to it by id meanwhile.
            if (d->shm.shmid >= 0) shmctl(d->shm.shmid, IPC_RMID, nullptr);
            if (d->shm.shmaddr == reinterpret_cast<char*>(-1)) {
                XDestroyImage(d->image);
                d->image = nullptr;
            } else {
                d->image->data = d->shm.shmaddr;
                d->shm.readOnly = False;
                XShmAttach(dpy, &d->shm);
                // Has the server handle the attach before the first grab relies on it.
                XSync(dpy, False);
            }
        }
        if (!d->image) {
            qWarning("RecordingFrameGrabber: shared memory refused; grabbing through the socket");
            d->useShm = false;
        }
    }
    if (d->useShm) {
        if (d->image->bits_per_pixel != 32) {
            setError(error, Error(kDomain, 3, "the screen is not 32 bits a pixel"));
            return nullptr;
        }
        // Takes the server's row length, which may be longer than the width times four.
        d->grabbed = QImage(reinterpret_cast<uchar*>(d->image->data), area.width(), area.height(),
                            d->image->bytes_per_line, QImage::Format_RGB32);
    } else {
        d->grabbed = QImage(area.width(), area.height(), QImage::Format_RGB32);
    }
    if (depth < 24) {
        setError(error, Error(kDomain, 3, "the screen is not 24 or 32 bits deep"));
        return nullptr;
    }

    int errorBase = 0;
    d->hasDamage = XDamageQueryExtension(dpy, &d->damageEventBase, &errorBase);
    int fixesEvent = 0;
    d->hasFixes = XFixesQueryExtension(dpy, &fixesEvent, &errorBase);
    // Both are needed, because the damaged parts are read through an XFixes region. The server
    // reports only when damage goes from none to some, so drainEvents() must subtract it to hear
    // of more.
    if (d->hasDamage && d->hasFixes) {
        d->damage = XDamageCreate(dpy, d->root, XDamageReportNonEmpty);
        d->damageRegion = XFixesCreateRegion(dpy, nullptr, 0);
    } else {
        d->hasDamage = false;
        qWarning("RecordingFrameGrabber: no damage extension; grabbing every frame");
    }
    if (d->drawCursor && !d->hasFixes) {
        qWarning("RecordingFrameGrabber: no XFixes extension; the cursor is not recorded");
        d->drawCursor = false;
    }
    if (d->drawClicks) {
        // From version 2.1 on, raw events reach every client that asks, also
        // while another client holds the pointer grabbed (as a press does).
        int event = 0, err = 0, major = 2, minor = 2;
        // The query lowers the version to what the server has: 2.0 fails the test, 2.1 passes.
        if (XQueryExtension(dpy, "XInputExtension", &d->xiOpcode, &event, &err) &&
            XIQueryVersion(dpy, &major, &minor) == Success && (major > 2 || minor >= 1)) {
            unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
            XISetMask(bits, XI_RawButtonPress);
            XISetMask(bits, XI_RawButtonRelease);
            XIEventMask mask{XIAllMasterDevices, sizeof(bits), bits};
            // Raw events are delivered on root windows only, hence the root and not a window of
            // our own.
            XISelectEvents(dpy, d->root, &mask, 1);
        } else {
            qWarning("RecordingFrameGrabber: no XInput 2; clicks are not recorded");
            d->drawClicks = false;
        }
    }
    XSync(dpy, False);
    return std::unique_ptr<RecordingFrameGrabber>(new RecordingFrameGrabber(std::move(d)));
}

int RecordingFrameGrabber::width() const {
    return d_->area.width();
}
int RecordingFrameGrabber::height() const {
    return d_->area.height();
}
long RecordingFrameGrabber::grabCount() const {
    return d_->grabs;
}

const QImage& RecordingFrameGrabber::picture() const {
    return d_->grabbed;
}

// The order matters: events decide whether to grab, and the overlays go on after the grab, which
// would wipe them. A failed grab leaves `dirty` set, so the next call tries again.
bool RecordingFrameGrabber::update(std::chrono::steady_clock::time_point now, Error* error) {
    State& d = *d_;
    d.drainEvents(now);
    bool changed = false;
    if (d.dirty) {
        if (!d.grab()) {
            setError(error, Error(kDomain, 4, "the X server refused the grab of the screen"));
            return false;
        }
        d.dirty = false;
        changed = true;
    }
    if (!d.drawCursor && !d.drawClicks) return changed;

    bool overlays = false;
    if (d.drawCursor) overlays = d.updateCursor();
    if (d.drawClicks) {
        // A ring held longer than its life, as in a drag, goes at the first update after the last
        // button is released.
        if (d.buttonsDown == 0)
            std::erase_if(d.rings, [&](const Ring& r) { return now - r.pressed > kRingLife; });
        const bool shown = !d.rings.empty();
        // Rings fade, so every frame with one differs, and the frame after
        // the last one must clear it.
        overlays = overlays || shown || d.ringsShown;
        d.ringsShown = shown;
    }
    // A fresh grab needs the overlays drawn again even if neither cursor nor rings changed.
    if (changed || overlays) {
        d.drawOverlays(now, changed);
        changed = true;
    }
    return changed;
}

}  // namespace sx
