#include "app/canvas/Layers/BezierPath+Additions.h"

#include <algorithm>
#include <cmath>

namespace sx {
namespace {

// How far a cubic's control points lie along the tangents for a quarter
// ellipse: 4/3 (sqrt(2) - 1).
constexpr double kQuarterControl = 0.5522847498307936;

}  // namespace

BezierPath bezierPathWithRect(const Rect& rect) {
    return bezierPathWithRoundedRect(rect, 0, 0);
}

BezierPath bezierPathWithOvalInRect(const Rect& rect) {
    const Rect r = rect.standardized();
    return bezierPathWithRoundedRect(r, r.width() / 2, r.height() / 2);
}

BezierPath bezierPathWithRoundedRect(const Rect& rect, double xRadius, double yRadius) {
    const Rect r = rect.standardized();
    const double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
    const double rx = std::clamp(std::isnan(xRadius) ? 0.0 : xRadius, 0.0, r.width() / 2);
    const double ry = std::clamp(std::isnan(yRadius) ? 0.0 : yRadius, 0.0, r.height() / 2);
    BezierPath path;
    if (rx <= 0 || ry <= 0) {
        path.moveTo({x0, y0});
        path.lineTo({x1, y0});
        path.lineTo({x1, y1});
        path.lineTo({x0, y1});
        path.closePath();
        return path;
    }
    const double kx = rx * kQuarterControl, ky = ry * kQuarterControl;
    // Counter-clockwise (y up) from the bottom edge, one corner at a time;
    // the straight runs vanish when the radii reach half the sides.
    path.moveTo({x0 + rx, y0});
    if (x1 - rx > x0 + rx) path.lineTo({x1 - rx, y0});
    path.curveTo({x1, y0 + ry}, {x1 - rx + kx, y0}, {x1, y0 + ry - ky});
    if (y1 - ry > y0 + ry) path.lineTo({x1, y1 - ry});
    path.curveTo({x1 - rx, y1}, {x1, y1 - ry + ky}, {x1 - rx + kx, y1});
    if (x0 + rx < x1 - rx) path.lineTo({x0 + rx, y1});
    path.curveTo({x0, y1 - ry}, {x0 + rx - kx, y1}, {x0, y1 - ry + ky});
    if (y0 + ry < y1 - ry) path.lineTo({x0, y0 + ry});
    path.curveTo({x0 + rx, y0}, {x0, y0 + ry - ky}, {x0 + rx - kx, y0});
    path.closePath();
    return path;
}

}  // namespace sx
