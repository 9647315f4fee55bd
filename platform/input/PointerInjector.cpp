/*
 * Maps screen-space points to root-window pixels and picks the back end that injects pointer
 * events. currentRootScreens() takes a snapshot of Qt's screens, which toRootPoint() and
 * rootExtent() then work on as plain data. Both scale a screen's size with the same rounding, so a
 * caller can relate a point from one to the extent from the other, provided it passes both the
 * same list.
 */
#include "platform/input/PointerInjector.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/Screens.h"
#include "platform/input/UinputPointerInjector.h"
#include "platform/input/XTestPointerInjector.h"

namespace sx {

namespace {

// Half-open, as pixels are: the right and bottom edges belong to the next
// screen.
bool containsPoint(const QRect& r, QPointF p) {
    // Uses left() + width() because QRect::right() is one less: a 1920-wide screen at 0 holds
    // 1919.5 but not 1920.
    return p.x() >= r.left() && p.x() < r.left() + r.width() && p.y() >= r.top() &&
           p.y() < r.top() + r.height();
}

// How far a logical point lies outside a rectangle.
double distanceOutside(QPointF p, const QRect& r) {
    // Each term is zero while the point is within that axis's span. For a 1920x1080 screen at the
    // origin, (1923, 1084) gives dx 3, dy 4 and distance 5.
    const double dx = std::max({double(r.left()) - p.x(), 0.0, p.x() - (r.right() + 1.0)});
    const double dy = std::max({double(r.top()) - p.y(), 0.0, p.y() - (r.bottom() + 1.0)});
    return std::hypot(dx, dy);
}

}  // namespace

std::vector<RootScreen> currentRootScreens() {
    std::vector<RootScreen> list;
    // A plain QCoreApplication has no screens to ask for, so the list stays empty.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return list;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens()) {
        list.push_back({screen->geometry(), screen->devicePixelRatio(), screen == primary});
    }
    return list;
}

std::optional<QPoint> toRootPoint(Point p, const std::vector<RootScreen>& screens) {
    if (screens.empty()) return std::nullopt;
    const auto primary =
        std::find_if(screens.begin(), screens.end(), [](const RootScreen& s) { return s.primary; });
    const QRect primaryGeometry =
        (primary != screens.end() ? *primary : screens.front()).qtGeometry;
    // Screen space is measured from the primary's bottom-left corner.
    const QPointF logical =
        toQtSpace(p, primaryGeometry.height()) + QPointF(primaryGeometry.topLeft());

    // The screen holding the point, else the nearest one.
    const RootScreen* target = nullptr;
    // A containing screen scores -1 so that it beats a neighbour at distance 0: x = 1920 lies on
    // the left screen's edge but belongs to the screen starting there. On a tie the earlier screen
    // wins.
    double nearest = std::numeric_limits<double>::infinity();
    for (const RootScreen& s : screens) {
        const double d =
            containsPoint(s.qtGeometry, logical) ? -1 : distanceOutside(logical, s.qtGeometry);
        if (d < nearest) {
            nearest = d;
            target = &s;
        }
    }
    // Qt keeps each screen's top-left corner where the server has it and
    // scales the screen from there.
    const QRect g = target->qtGeometry;
    const double ratio = target->devicePixelRatio > 0 ? target->devicePixelRatio : 1.0;
    // Only the offset within the screen is scaled: at ratio 2 on a screen starting at 1920,
    // logical x 2020 becomes 1920 + 100 * 2 = 2120.
    const QPointF native = QPointF(g.topLeft()) + (logical - QPointF(g.topLeft())) * ratio;
    // At least one pixel, so that the clamp's upper bound never falls below its lower one.
    const int width = std::max(1, int(std::lround(g.width() * ratio)));
    const int height = std::max(1, int(std::lround(g.height() * ratio)));
    const int x = std::clamp(int(std::floor(native.x())), g.left(), g.left() + width - 1);
    const int y = std::clamp(int(std::floor(native.y())), g.top(), g.top() + height - 1);
    return QPoint(x, y);
}

QRect rootExtent(const std::vector<RootScreen>& screens) {
    int right = 0;
    int bottom = 0;
    for (const RootScreen& s : screens) {
        const double ratio = s.devicePixelRatio > 0 ? s.devicePixelRatio : 1.0;
        // Both edges start from 0, so a screen lying wholly at negative coordinates does not widen
        // the extent.
        right =
            std::max(right, s.qtGeometry.left() + int(std::lround(s.qtGeometry.width() * ratio)));
        bottom =
            std::max(bottom, s.qtGeometry.top() + int(std::lround(s.qtGeometry.height() * ratio)));
    }
    return QRect(0, 0, right, bottom);
}

std::unique_ptr<PointerInjector> makeSystemPointerInjector(const std::string& uinputPath) {
    std::string why;
    if (auto tablet = UinputPointerInjector::create(uinputPath, &why)) {
        qInfo("Pointer input: a uinput tablet (%s)", tablet->devnode().c_str());
        return tablet;
    }
    qInfo("Pointer input: no uinput tablet: %s", why.c_str());
    // The XTest back end is tried only when Qt itself runs on X11.
    if (QGuiApplication::platformName() == "xcb") {
        if (auto xtest = XTestPointerInjector::create(&why)) {
            qInfo("Pointer input: XTest on the X server");
            return xtest;
        }
        qInfo("Pointer input: no XTest: %s", why.c_str());
    } else {
        why = "the application does not run on an X server (platform \"" +
              QGuiApplication::platformName().toStdString() + "\")";
        qInfo("Pointer input: no XTest: %s", why.c_str());
    }
    qWarning(
        "Pointer input: neither uinput nor XTest can be used; synthesized pen input is "
        "dropped");
    // Callers must be ready for a null injector.
    return nullptr;
}

}  // namespace sx
