/*
 * Works out which display area a tablet maps to and how raw pen pressure is shaped.
 * UpdateMappingRect picks the target rectangle and FitActiveArea then trims ActiveRect to its
 * aspect, so they belong in that order. Pressure takes a separate path: RebuildPressureTable
 * samples PressureCurve once per raw value, and ShapePressure looks the result up. Both paths keep
 * their results in the CTabletDevice.
 */
#include "tabletservice/device/TabletMapping.h"

#include <algorithm>
#include <cmath>

TabletRect AspectFit(const TabletRect& r, int32_t w, int32_t h) {
    if (w <= 0 || h <= 0) return r;
    const int64_t rw = int64_t(r.right) - r.left;
    const int64_t rh = int64_t(r.bottom) - r.top;
    int64_t width = rw;
    int64_t height = rh;
    // Cross-multiplying compares the aspects without dividing, in 64 bits because the products can
    // exceed 32. Fitting 200 x 100 to 1:1 compares 200 with 100, so the width becomes 100 and the
    // result runs from 50 to 150.
    if (rw * h > rh * w)
        width = rh * w / h;
    else
        height = rw * h / w;
    TabletRect out;
    out.left = int32_t((int64_t(r.left) + r.right - width) / 2);
    out.top = int32_t((int64_t(r.top) + r.bottom - height) / 2);
    out.right = int32_t(out.left + width);
    out.bottom = int32_t(out.top + height);
    return out;
}

void ClampToRect(const TabletRect& r, int32_t& x, int32_t& y) {
    // std::clamp needs its lower bound no higher than its upper one, so an empty side is answered
    // apart.
    x = r.right > r.left ? std::clamp(x, r.left, r.right - 1) : r.left;
    y = r.bottom > r.top ? std::clamp(y, r.top, r.bottom - 1) : r.top;
}

void UpdateMappingRect(CTabletDevice& tablet) {
    if (!tablet.displays) return;
    const TabletDisplays& displays = *tablet.displays;
    if (tablet.ScreenMappingType == 1) {
        tablet.mappingRect = tablet.ScreenMappingRect;
    } else if (tablet.ScreenMappingType >= 2 &&
               size_t(tablet.ScreenMappingType - 2) < displays.bounds.size()) {
        // The >= 2 test keeps the subtraction from going negative before the cast; type 2 is
        // bounds[0].
        tablet.mappingRect = displays.bounds[size_t(tablet.ScreenMappingType - 2)];
    } else {
        tablet.mappingRect = displays.displayUnion;
    }
}

void FitActiveArea(CTabletDevice& tablet) {
    const TabletRect& m = tablet.mappingRect;
    if (m.width() <= 0 || m.height() <= 0) {
        tablet.fitPending = 1;
        return;
    }
    tablet.fitPending = 0;
    tablet.ActiveRect = AspectFit(tablet.ActiveRect, m.width(), m.height());
}

namespace {

struct FPoint {
    float x;
    float y;
};

FPoint toF(const ControlPoint& p) {
    return {float(p.x), float(p.y)};
}

// One quadratic segment at x, solved for its parameter from x.
float evaluateSegment(FPoint s, FPoint c, FPoint e, float x) {
    // Measured from s.x, x(t) = 2at + (b - 2a)t*t. With s.x = 0, c.x = 1, e.x = 4 and x = 1.5, u
    // is 0.375, r is 2 and t is 0.5.
    const float a = c.x - s.x;
    const float b = e.x - s.x;
    if (b == 0) return e.y;  // a vertical segment: its end answers
    const float u = (x - s.x) / b;
    float t = u;
    // With the control halfway, the squared term vanishes and t is u; the formula below would
    // divide by zero.
    if (2 * a != b) {
        const float d = b - a;
        const float r = std::sqrt(std::max(0.0f, d * u * d + (1 - u) * a * a));
        t = b > 0 ? (r - a) / (b - 2 * a) : (r + a) / (b - 2 * a);
    }
    return s.y + 2 * t * (1 - t) * (c.y - s.y) + t * t * (e.y - s.y);
}

}  // namespace

float PressureCurve(std::span<const ControlPoint> points, int32_t input) {
    const size_t n = points.size();
    if (n < 2) return -1;
    const float x = float(input);
    if (x < float(points.front().x)) return float(points.front().y);
    if (x > float(points.back().x)) return float(points.back().y);
    if (n == 2) {
        const FPoint p0 = toF(points[0]);
        const FPoint p1 = toF(points[1]);
        if (p1.x == p0.x) return p1.y;
        return p0.y + (x - p0.x) * (p1.y - p0.y) / (p1.x - p0.x);
    }
    FPoint start = toF(points[0]);
    // Interior points are controls and segments join at the midpoints between them, so the curve
    // is pulled towards those points without having to pass through them. With three points the
    // loop body never runs.
    for (size_t i = 1; i + 2 < n; ++i) {
        const FPoint control = toF(points[i]);
        const FPoint next = toF(points[i + 1]);
        const FPoint mid{(control.x + next.x) * 0.5f, (control.y + next.y) * 0.5f};
        if (x <= mid.x) return evaluateSegment(start, control, mid, x);
        start = mid;
    }
    return evaluateSegment(start, toF(points[n - 2]), toF(points[n - 1]), x);
}

void RebuildPressureTable(CTabletDevice& tablet) {
    tablet.tableDirty = 0;
    if (tablet.MaxPressure < 1) {
        tablet.pressureTable.clear();
        return;
    }
    const int32_t count = std::clamp(tablet.NumberOfControlPoints, 0, kMaxControlPoints);
    const std::span<const ControlPoint> points(tablet.ControlPoints.data(), size_t(count));
    tablet.pressureTable.resize(size_t(tablet.MaxPressure) + 1);
    for (int32_t i = 0; i <= tablet.MaxPressure; ++i) {
        // A curve that cannot be evaluated leaves the pressure as it came.
        const double out = count >= 2 ? double(PressureCurve(points, i)) + 0.5 : double(i);
        // The 0.5 added above makes the cast round to nearest: 100.6 becomes 101.1 and is stored
        // as 101.
        const double clamped = std::clamp(out, 0.0, double(tablet.MaxPressure));
        tablet.pressureTable[size_t(i)] = uint16_t(clamped);
    }
}

int32_t ShapePressure(CTabletDevice& tablet, int32_t raw) {
    const int32_t pressure = std::clamp(raw, 0, std::max(tablet.MaxPressure, 0));
    // Tested before the dirty flag, so the first table has to come from a direct
    // RebuildPressureTable call.
    if (tablet.pressureTable.empty()) return pressure;
    if (tablet.tableDirty) RebuildPressureTable(tablet);
    // The rebuild may just have emptied the table.
    if (size_t(pressure) >= tablet.pressureTable.size()) return pressure;
    return tablet.pressureTable[size_t(pressure)];
}
