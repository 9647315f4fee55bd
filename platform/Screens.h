#pragma once
// The screens, in screen space: origin at the bottom-left corner of the
// primary screen, y growing upward. This file and the layer host are the
// places that convert to and from Qt's top-left coordinates.
//
// Screens is a main-thread object.

#include "platform/Geometry.h"

#include <QObject>
#include <QPointF>
#include <QRect>

#include <optional>
#include <string>
#include <vector>

class QScreen;

namespace sx {

struct ScreenInfo {
    std::string name;
    Rect frame;
    Rect visibleFrame;  // without panels and docks
    int depth = 0;      // bits per pixel
    double scale = 1;   // device pixels per point
    bool primary = false;
};

// Conversions for a primary screen at Qt's origin, of the given height:
// y_screen = primaryHeight - (y_qt + height).
Rect toScreenSpace(const QRect& qtRect, double primaryHeight);
QRect toQtSpace(const Rect& rect, double primaryHeight);
Point toScreenSpace(const QPointF& qtPoint, double primaryHeight);
QPointF toQtSpace(Point point, double primaryHeight);

// The same for a primary screen anywhere in Qt's virtual desktop (on X11 the
// primary need not sit at the desktop's top-left corner).
Rect toScreenSpace(const QRect& qtRect, const QRect& primaryQtGeometry);
QRect toQtSpace(const Rect& rect, const QRect& primaryQtGeometry);

class Screens : public QObject {
    Q_OBJECT
public:
    static Screens& shared();

    // Primary first, then the others in the system's order.
    std::vector<ScreenInfo> screens() const;
    // The primary screen; an empty info when there is no screen at all.
    ScreenInfo mainScreen() const;
    // The screen of greatest colour depth, the primary on a tie.
    ScreenInfo deepestScreen() const;
    std::optional<ScreenInfo> screenContaining(Point p) const;

    // Replaces the system's screens with the given list until cleared, and
    // announces the change as a real one would be.
    void setScreensForTesting(std::vector<ScreenInfo> screens);
    void clearScreensForTesting();

signals:
    // Screens were added or removed, or one changed geometry or resolution.
    void screensChanged();

private:
    Screens();
    void watchScreen(QScreen* screen);
    std::vector<ScreenInfo> systemScreens() const;

    std::optional<std::vector<ScreenInfo>> fake_;
};

}  // namespace sx
