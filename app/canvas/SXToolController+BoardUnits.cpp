/*
 * Maps points between board units and canvas coordinates, and measures, pads and scales sets of
 * strokes. Placing ink runs in two passes: the first copies each stroke and carries its points
 * through a rectangle and from one layer into another while tracking their extent, and the second
 * shifts the finished copies by an offset taken from that extent. The frame measurement is the
 * base that the size, the padded frame and the scaling build on. Nothing is kept between calls.
 */
#include "app/canvas/SXToolController+BoardUnits.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/layers/Layer.h"

namespace sx {

namespace {

using Units = SXToolControllerBoardUnits;

// Starts inside out, with the minimum at the largest double and the maximum at the lowest, so the
// first point added sets all four bounds. Until then the bounds mean nothing, so read them only
// when any is true.
struct Extent {
    double minX = std::numeric_limits<double>::max();
    double minY = std::numeric_limits<double>::max();
    double maxX = std::numeric_limits<double>::lowest();
    double maxY = std::numeric_limits<double>::lowest();
    bool any = false;

    void add(Point p) {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
        any = true;
    }
};

// Null strokes and strokes without points add nothing, so an empty list and a list of nulls both
// come back with any false.
Extent extentOf(const StrokeModelList& strokes) {
    Extent e;
    for (const auto& stroke : strokes) {
        if (!stroke) continue;
        for (const Point& p : stroke->strokePoints) e.add(p);
    }
    return e;
}

// Halves away from zero, as the stored notes were written.
double roundUnit(float v) {
    return double(std::round(v));
}

}  // namespace

// Example: (21000, 7400) on 800 by 600 gives x 400 and y 150, or y 450 upside down. Points beyond
// the board are not clamped and land outside the rectangle.
Point Units::pointFromBoardPoint(Point board, Size bounds, bool upsideDown) {
    const double y = board.y / kBoardUnitsHigh;
    return {board.x / kBoardUnitsWide * bounds.width, (upsideDown ? 1 - y : y) * bounds.height};
}

Point Units::boardPointFromPoint(Point content, Size contentSize) {
    // Written as a negated test so that a NaN size is caught along with zero and negative ones.
    if (!(contentSize.width > 0) || !(contentSize.height > 0)) return {};
    // Every operand is narrowed to float before the division. Computing in double and narrowing at
    // the end could round to a different unit. Example: (400, 150) in 800 by 600 gives (21000,
    // 22200).
    const float x = float(content.x) / float(contentSize.width) * float(kBoardUnitsWide);
    const float y = (1.0f - float(content.y) / float(contentSize.height)) * float(kBoardUnitsHigh);
    return {roundUnit(x), roundUnit(y)};
}

StrokeModelList Units::fetchCurStrokeModels(const StrokeModelList& strokes, const Layer& from,
                                            const Rect& fromBounds, const Layer& to,
                                            const StrokeEdgeInsets& insets, Point shift,
                                            bool upsideDown,
                                            const std::function<void(double, double)>& completion) {
    StrokeModelList out;
    out.reserve(strokes.size());
    Extent e;
    for (const auto& stroke : strokes) {
        // Skipped nulls make the result shorter than the input, so indexes into the two lists need
        // not match.
        if (!stroke) continue;
        auto copy = stroke->copyStrokeModel();
        for (Point& p : copy->strokePoints) {
            p = to.convertPointFrom(pointFromBoardPoint(p, fromBounds.size, upsideDown), &from);
            // The extent is gathered after the conversion because the offset below is measured in
            // the target layer's coordinates.
            e.add(p);
        }
        out.push_back(std::move(copy));
    }
    // No point at all: nothing to move, and the translation is zero.
    const Point d =
        e.any ? Point{e.minX - shift.x - insets.left, e.minY - shift.y - insets.top} : Point{};
    // Example: with the smallest corner at (130, 90), shift (10, 20) and left and top insets of 5,
    // d is (115, 65) and the corner lands at (15, 25).
    for (const auto& stroke : out)
        for (Point& p : stroke->strokePoints) p = {p.x - d.x, p.y - d.y};
    // Runs even when there was no point, and then receives two zeros.
    if (completion) completion(d.x, d.y);
    return out;
}

StrokeModelList Units::fetchCurStrokeModels(const StrokeModelList& strokes, const Layer& from,
                                            const Rect& fromBounds, const Layer& to,
                                            const StrokeEdgeInsets& insets, Point shift) {
    return fetchCurStrokeModels(strokes, from, fromBounds, to, insets, shift, true);
}

StrokeModelList Units::fetchSVGCurStrokeModels(const StrokeModelList& strokes, const Layer& from,
                                               const Rect& fromBounds, const Layer& to,
                                               const StrokeEdgeInsets& insets, Point shift) {
    return fetchCurStrokeModels(strokes, from, fromBounds, to, insets, shift, false);
}

Rect Units::estimateStrokeFrameFromStrokeModels(const StrokeModelList& strokes) {
    const Extent e = extentOf(strokes);
    // Without this return, the untouched starting bounds would produce an infinite negative size.
    if (!e.any) return {};
    return {e.minX, e.minY, e.maxX - e.minX, e.maxY - e.minY};
}

Size Units::estimateStrokeSizeFromStrokeModels(const StrokeModelList& strokes) {
    return estimateStrokeFrameFromStrokeModels(strokes).size;
}

// Only the size of the stroke frame counts; where the strokes lie is ignored. Example: a 4200 by
// 2960 frame on bounds of 840 by 592 with insets of 4 gives 92 by 67.2. Without points the result
// is just the insets, centred.
Rect Units::estimateStrokeFrameFromStrokeModels(const StrokeModelList& strokes, const Rect& bounds,
                                                const StrokeEdgeInsets& insets) {
    const Rect f = estimateStrokeFrameFromStrokeModels(strokes);
    const double w = bounds.width() * f.width() / kBoardUnitsWide + insets.left + insets.right;
    const double h = bounds.height() * f.height() / kBoardUnitsHigh + insets.top + insets.bottom;
    return {bounds.midX() - w / 2, bounds.midY() - h / 2, w, h};
}

StrokeModelList Units::scaleStrokeModels(const StrokeModelList& strokes, double scaleX,
                                         double scaleY, Point origin) {
    // Taken once from the unscaled input, so all strokes share one reference corner and keep their
    // places relative to each other. Example: x from 100 to 300 at scale 0.5 with origin 20
    // becomes 20 to 120.
    const Point m = estimateStrokeFrameFromStrokeModels(strokes).origin;
    StrokeModelList out;
    out.reserve(strokes.size());
    for (const auto& stroke : strokes) {
        if (!stroke) continue;
        auto copy = stroke->copyStrokeModel();
        for (Point& p : copy->strokePoints)
            p = {(p.x - m.x) * scaleX + origin.x, (p.y - m.y) * scaleY + origin.y};
        out.push_back(std::move(copy));
    }
    return out;
}

void Units::scaleRatioForDx(double& dx, double& dy, double width, double height,
                            uint64_t indexOfHitPoint) {
    if (!(width > 0) || !(height > 0)) return;
    // Corners 0 and 2 lie on the diagonal that rises to the right: a step
    // along it changes x and y with the same sign.
    const double sign = (indexOfHitPoint == 0 || indexOfHitPoint == 2) ? 1 : -1;
    // The smaller step is overwritten, sign included. Example: 200 by 100, corner 1, step (10, 4):
    // dx drives and dy becomes -5. At corner 0 a step of (4, 10) makes dx 20.
    if (std::abs(dy) > std::abs(dx)) {
        dx = sign * dy * width / height;
    } else {
        dy = sign * dx * height / width;
    }
}

double Units::scaleFactor(double now, double reference) {
    // A value of now that is not finite also gives 1, so infinities and NaN do not spread into the
    // caller's scaling. Negative values pass through with their sign.
    if (!std::isfinite(now) || !std::isfinite(reference) || reference == 0) return 1;
    return now / reference;
}

}  // namespace sx
