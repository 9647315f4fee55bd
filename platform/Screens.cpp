/*
 * Lists the screens and converts rectangles and points between Qt's downward y axis and a space
 * that grows upward from the primary screen's bottom-left corner. Each query builds its list
 * afresh from Qt, or copies the list set for testing, so no screen data is cached and callers own
 * what they get. Both sources put the primary first, and the queries for the main and deepest
 * screen rely on that. Qt's screen signals are merged into one change signal, after which
 * listeners ask again.
 */
#include "platform/Screens.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace sx {
namespace {

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
int roundToInt(double v) {
    return static_cast<int>(std::lround(v));
}

// The partition is stable so that the other screens keep their order behind the primary.
void putPrimaryFirst(std::vector<ScreenInfo>& list) {
    std::stable_partition(list.begin(), list.end(), [](const ScreenInfo& s) { return s.primary; });
}

}  // namespace

// With the primary at (100, 0) sized 1920x1080, a Qt rectangle at (2020, 200) sized 800x600 gets x
// = 2020 - 100 = 1920 and y = 1080 - (200 + 600) = 280.
Rect toScreenSpace(const QRect& qtRect, const QRect& primaryQtGeometry) {
    const double x = qtRect.x() - primaryQtGeometry.x();
    // Adds the height because QRect::bottom() lies one less than y + height, which would shift
    // every result by a point.
    const double primaryBottom = double(primaryQtGeometry.y()) + primaryQtGeometry.height();
    const double y = primaryBottom - (double(qtRect.y()) + qtRect.height());
    return Rect(x, y, qtRect.width(), qtRect.height());
}

QRect toQtSpace(const Rect& rect, const QRect& primaryQtGeometry) {
    // A rectangle of negative size is normalised first, as the flip needs the true lower edge and
    // height.
    const Rect r = rect.standardized();
    const double primaryBottom = double(primaryQtGeometry.y()) + primaryQtGeometry.height();
    const double qtY = primaryBottom - (r.minY() + r.height());
    // Position and size are rounded separately, so an edge can move: x 0.5 with width 1.5 becomes
    // x 1 with width 2, ending at 3 rather than 2.
    return QRect(roundToInt(r.minX() + primaryQtGeometry.x()), roundToInt(qtY),
                 roundToInt(r.width()), roundToInt(r.height()));
}

Rect toScreenSpace(const QRect& qtRect, double primaryHeight) {
    const double y = primaryHeight - (double(qtRect.y()) + qtRect.height());
    return Rect(qtRect.x(), y, qtRect.width(), qtRect.height());
}

QRect toQtSpace(const Rect& rect, double primaryHeight) {
    const Rect r = rect.standardized();
    const double qtY = primaryHeight - (r.minY() + r.height());
    return QRect(roundToInt(r.minX()), roundToInt(qtY), roundToInt(r.width()),
                 roundToInt(r.height()));
}

// A point has no height to subtract, so the flip is its own inverse: with a height of 1080, y 30
// becomes 1050 and back.
Point toScreenSpace(const QPointF& qtPoint, double primaryHeight) {
    return {qtPoint.x(), primaryHeight - qtPoint.y()};
}

QPointF toQtSpace(Point point, double primaryHeight) {
    return {point.x, primaryHeight - point.y};
}

Screens& Screens::shared() {
    static Screens instance;
    return instance;
}

Screens::Screens() {
    // The instance is built on the first call of shared(), so the application object must exist by
    // then; otherwise no Qt signal is ever connected.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) {
        qWarning("Screens: no QGuiApplication; only screens set for testing are known");
        return;
    }
    connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watchScreen(screen);
        emit screensChanged();
    });
    connect(app, &QGuiApplication::screenRemoved, this, &Screens::screensChanged);
    connect(app, &QGuiApplication::primaryScreenChanged, this, &Screens::screensChanged);
    // Screens already present send no screenAdded, so they are watched from here.
    for (QScreen* screen : QGuiApplication::screens()) watchScreen(screen);
}

void Screens::watchScreen(QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, &Screens::screensChanged);
    connect(screen, &QScreen::availableGeometryChanged, this, &Screens::screensChanged);
    connect(screen, &QScreen::logicalDotsPerInchChanged, this, &Screens::screensChanged);
    connect(screen, &QScreen::physicalDotsPerInchChanged, this, &Screens::screensChanged);
}

std::vector<ScreenInfo> Screens::systemScreens() const {
    std::vector<ScreenInfo> list;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return list;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) return list;
    const QRect primaryGeometry = primary->geometry();
    for (QScreen* screen : QGuiApplication::screens()) {
        ScreenInfo info;
        info.name = screen->name().toStdString();
        info.frame = toScreenSpace(screen->geometry(), primaryGeometry);
        // Both frames are flipped about the primary's geometry, not the screen's own, so that all
        // screens share one space.
        info.visibleFrame = toScreenSpace(screen->availableGeometry(), primaryGeometry);
        info.depth = screen->depth();
        info.scale = screen->devicePixelRatio();
        info.primary = screen == primary;
        list.push_back(std::move(info));
    }
    putPrimaryFirst(list);
    return list;
}

std::vector<ScreenInfo> Screens::screens() const {
    // An empty test list still counts as set, which allows a system without screens to be
    // simulated.
    return fake_ ? *fake_ : systemScreens();
}

ScreenInfo Screens::mainScreen() const {
    const auto list = screens();
    return list.empty() ? ScreenInfo{} : list.front();
}

ScreenInfo Screens::deepestScreen() const {
    const auto list = screens();
    if (list.empty()) return {};
    // The list starts with the primary, so a strict comparison keeps it on a tie.
    auto deepest = list.begin();
    // Depths of 24, 30 and 30 select the second screen.
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->depth > deepest->depth) deepest = it;
    return *deepest;
}

std::optional<ScreenInfo> Screens::screenContaining(Point p) const {
    // Where frames overlap, as on mirrored screens, the first match wins, so the primary is
    // preferred.
    for (const auto& s : screens())
        if (s.frame.contains(p)) return s;
    return std::nullopt;
}

void Screens::setScreensForTesting(std::vector<ScreenInfo> list) {
    putPrimaryFirst(list);
    // Stored before the signal, so that slots asking for the screens already see the new list.
    fake_ = std::move(list);
    emit screensChanged();
}

void Screens::clearScreensForTesting() {
    fake_.reset();
    emit screensChanged();
}

}  // namespace sx
