/*
 * Keeps a path in two forms at once: a list of elements, used for bounds, export and description,
 * and a QPainterPath, used for hit tests and stroking. The drawing calls moveTo, lineTo, curveTo
 * and closePath update both, and the other ways of building a path go through these four so that
 * the two forms agree. A list that is not empty starts with a MoveTo, and quadratic curves are
 * stored as cubics. Strokes are made by Qt from the painter path and read back into a new
 * BezierPath.
 */
#include "platform/layers/BezierPath.h"

#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sx {
namespace {

QPointF qp(Point p) {
    return {p.x, p.y};
}

// Running min/max over points.
struct Extent {
    // Tells "no points yet" from a real point at the origin; without it, every extent would take
    // in (0, 0).
    bool any = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    void add(Point p) {
        if (!any) {
            x0 = x1 = p.x;
            y0 = y1 = p.y;
            any = true;
            return;
        }
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    Rect rect() const { return any ? Rect(x0, y0, x1 - x0, y1 - y0) : Rect(0, 0, 0, 0); }
};

// The cubic in Bernstein form, for one coordinate.
double cubicAt(double p0, double p1, double p2, double p3, double t) {
    const double u = 1 - t;
    return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}

// Parameters in (0, 1) where one coordinate of a cubic has a turning point.
int cubicExtrema(double p0, double p1, double p2, double p3, double out[2]) {
    // The derivative divided by 3 is a*t*t + b*t + c. For 0, 1, 1, 0 this gives a = 0, b = -2, c =
    // 1, so the turning point is at t = 0.5, where the cubic is 0.75.
    const double a = p3 - 3 * p2 + 3 * p1 - p0;
    const double b = 2 * (p2 - 2 * p1 + p0);
    const double c = p1 - p0;
    int n = 0;
    auto keep = [&](double t) {
        // The ends are left out because bounds() adds the end points itself. At most two values
        // are kept, which is the size of `out`.
        if (t > 0 && t < 1) out[n++] = t;
    };
    // Dividing by an `a` near 0 would blow up, so the equation is solved as linear. If b is near 0
    // as well, the slope is constant and there is no single turning point.
    if (std::abs(a) < 1e-12) {
        if (std::abs(b) > 1e-12) keep(-c / b);
        return n;
    }
    const double disc = b * b - 4 * a * c;
    // No real root: the coordinate runs in one direction over the whole curve.
    if (disc < 0) return 0;
    const double r = std::sqrt(disc);
    keep((-b + r) / (2 * a));
    keep((-b - r) / (2 * a));
    return n;
}

std::string fmt6(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", v);
    return buf;
}

}  // namespace

Qt::PenCapStyle toQtCap(LineCapStyle c) {
    switch (c) {
        case LineCapStyle::Round:
            return Qt::RoundCap;
        case LineCapStyle::Square:
            return Qt::SquareCap;
        // Butt leaves the switch and shares the final return with any value outside the enum.
        case LineCapStyle::Butt:
            break;
    }
    return Qt::FlatCap;
}

Qt::PenJoinStyle toQtJoin(LineJoinStyle j) {
    switch (j) {
        case LineJoinStyle::Round:
            return Qt::RoundJoin;
        case LineJoinStyle::Bevel:
            return Qt::BevelJoin;
        case LineJoinStyle::Miter:
            break;
    }
    // With this join, Qt turns a corner past the miter limit into a bevel; its plain MiterJoin
    // cuts the tip off at the limit instead.
    return Qt::SvgMiterJoin;
}

Qt::FillRule toQtFillRule(WindingRule r) {
    return r == WindingRule::EvenOdd ? Qt::OddEvenFill : Qt::WindingFill;
}

// Stores an element and widens the control point box by its first pointCount points. A ClosePath
// passes 0 and leaves the box alone.
void BezierPath::push(const PathElement& e, int pointCount) {
    for (int i = 0; i < pointCount; ++i) {
        const Point& p = e.points[static_cast<size_t>(i)];
        // The very first point starts the box afresh, which also replaces values left from before
        // removeAllPoints().
        if (elements_.empty() && i == 0) {
            cx0_ = cx1_ = p.x;
            cy0_ = cy1_ = p.y;
        } else {
            cx0_ = std::min(cx0_, p.x);
            cx1_ = std::max(cx1_, p.x);
            cy0_ = std::min(cy0_, p.y);
            cy1_ = std::max(cy1_, p.y);
        }
    }
    elements_.push_back(e);
}

void BezierPath::moveTo(Point p) {
    push({PathElementType::MoveTo, {p}}, 1);
    qpath_.moveTo(qp(p));
    hasCurrent_ = true;
    closed_ = false;
    current_ = subpathStart_ = p;
}

// A segment drawn after a close begins a new subpath at the old start, and that start is stored as
// a MoveTo of its own. M(0,0) L(10,0) close L(5,5) is kept as M(0,0) L(10,0) close M(0,0) L(5,5),
// so readers of the list need no special case.
void BezierPath::reopenAfterClose() {
    if (closed_) moveTo(subpathStart_);
}

void BezierPath::lineTo(Point p) {
    // Without a current point there is nothing to draw from, so the end point only starts the
    // path.
    if (!hasCurrent_) return moveTo(p);
    reopenAfterClose();
    push({PathElementType::LineTo, {p}}, 1);
    qpath_.lineTo(qp(p));
    current_ = p;
}

void BezierPath::curveTo(Point end, Point control1, Point control2) {
    if (!hasCurrent_) return moveTo(end);
    reopenAfterClose();
    // Points are stored with the controls first and the end last, while the parameters have the
    // end first. Code that replays elements has to swap them back.
    push({PathElementType::CurveTo, {control1, control2, end}}, 3);
    qpath_.cubicTo(qp(control1), qp(control2), qp(end));
    current_ = end;
}

void BezierPath::quadTo(Point end, Point control) {
    if (!hasCurrent_) return moveTo(end);
    const auto [c1, c2] = cubicControlsOfQuad(closed_ ? subpathStart_ : current_, control, end);
    curveTo(end, c1, c2);
}

// Raises the degree without changing the shape: each cubic control lies two thirds of the way from
// an end point to the quadratic control. From (0,0) with control (3,3) to (6,0), the controls are
// (2,2) and (4,2).
std::array<Point, 2> BezierPath::cubicControlsOfQuad(Point from, Point control, Point end) {
    return {
        Point{from.x + 2.0 / 3.0 * (control.x - from.x), from.y + 2.0 / 3.0 * (control.y - from.y)},
        Point{end.x + 2.0 / 3.0 * (control.x - end.x), end.y + 2.0 / 3.0 * (control.y - end.y)}};
}

void BezierPath::closePath() {
    if (!hasCurrent_) return;
    push({PathElementType::ClosePath, {}}, 0);
    qpath_.closeSubpath();
    closed_ = true;
    // Closing moves the current point back to the start of the subpath, though hasCurrent_ stays
    // set and drawing can go on from there.
    current_ = subpathStart_;
}

// Replays the other path's elements through the drawing calls, which keeps the box, the painter
// path and the current point right. The other path's winding rule and line settings are not taken
// over.
void BezierPath::appendPath(const BezierPath& other) {
    for (const PathElement& e : other.elements_) {
        switch (e.type) {
            case PathElementType::MoveTo:
                moveTo(e.points[0]);
                break;
            case PathElementType::LineTo:
                lineTo(e.points[0]);
                break;
            case PathElementType::QuadCurveTo:
                quadTo(e.points[1], e.points[0]);
                break;
            case PathElementType::CurveTo:
                curveTo(e.points[2], e.points[0], e.points[1]);
                break;
            case PathElementType::ClosePath:
                closePath();
                break;
        }
    }
}

void BezierPath::removeAllPoints() {
    elements_.clear();
    qpath_ = QPainterPath();
    // A new QPainterPath starts with Qt's odd-even rule, so the path's own rule has to be set
    // again.
    qpath_.setFillRule(toQtFillRule(winding_));
    hasCurrent_ = closed_ = false;
    current_ = subpathStart_ = Point{};
}

void BezierPath::setWindingRule(WindingRule r) {
    winding_ = r;
    qpath_.setFillRule(toQtFillRule(r));
}

std::optional<Point> BezierPath::currentPoint() const {
    if (!hasCurrent_) return std::nullopt;
    return current_;
}

// The tight box around the curve itself. For (0,0), controls (0,10) and (10,10), end (10,0), it is
// 10 wide and 7.5 high, while controlPointBounds() gives a height of 10. Lone MoveTo points count
// too.
Rect BezierPath::bounds() const {
    Extent ext;
    Point cur;
    for (const PathElement& e : elements_) {
        switch (e.type) {
            case PathElementType::MoveTo:
            case PathElementType::LineTo:
                ext.add(e.points[0]);
                cur = e.points[0];
                break;
            case PathElementType::QuadCurveTo:  // never stored; kept for completeness
                ext.add(e.points[1]);
                cur = e.points[1];
                break;
            case PathElementType::CurveTo: {
                const Point &c1 = e.points[0], &c2 = e.points[1], &end = e.points[2];
                ext.add(end);
                double ts[2];
                // A curve can bulge past its end points only where x or y turns, so those places
                // are added as points, first for x and then for y.
                int n = cubicExtrema(cur.x, c1.x, c2.x, end.x, ts);
                for (int i = 0; i < n; ++i) {
                    ext.add({cubicAt(cur.x, c1.x, c2.x, end.x, ts[i]),
                             cubicAt(cur.y, c1.y, c2.y, end.y, ts[i])});
                }
                n = cubicExtrema(cur.y, c1.y, c2.y, end.y, ts);
                for (int i = 0; i < n; ++i) {
                    ext.add({cubicAt(cur.x, c1.x, c2.x, end.x, ts[i]),
                             cubicAt(cur.y, c1.y, c2.y, end.y, ts[i])});
                }
                cur = end;
                break;
            }
            case PathElementType::ClosePath:
                // The closing line joins two points that are already counted. `cur` can stay as it
                // is, since a MoveTo comes before any later segment.
                break;
        }
    }
    return ext.rect();
}

Rect BezierPath::controlPointBounds() const {
    // The stored box holds no meaningful values until a point has been pushed.
    if (elements_.empty()) return Rect(0, 0, 0, 0);
    return Rect(cx0_, cy0_, cx1_ - cx0_, cy1_ - cy0_);
}

// Returns a copy of the elements, with a ClosePath added if a segment comes after the last close.
// M L L gets one and M L Z does not. At most one is added, at the end; earlier open subpaths stay
// open.
QuartzPath BezierPath::quartzPath() const {
    QuartzPath out(elements_);
    bool segmentsAfterClose = false;
    for (const PathElement& e : elements_) {
        if (e.type == PathElementType::ClosePath) {
            segmentsAfterClose = false;
        } else if (e.type != PathElementType::MoveTo) {
            segmentsAfterClose = true;
        }
    }
    if (segmentsAfterClose) out.push_back({PathElementType::ClosePath, {}});
    return out;
}

BezierPath BezierPath::fromQuartzPath(const QuartzPath& path) {
    BezierPath out;
    for (const PathElement& e : path) {
        switch (e.type) {
            case PathElementType::MoveTo:
                out.moveTo(e.points[0]);
                break;
            case PathElementType::LineTo:
                out.lineTo(e.points[0]);
                break;
            case PathElementType::QuadCurveTo:
                out.quadTo(e.points[1], e.points[0]);
                break;
            case PathElementType::CurveTo:
                out.curveTo(e.points[2], e.points[0], e.points[1]);
                break;
            case PathElementType::ClosePath:
                out.closePath();
                break;
        }
    }
    return out;
}

void BezierPath::enumerateElements(const std::function<void(const PathElement&)>& visit) const {
    // Visits the copy made by quartzPath(), so the visitor also sees the added ClosePath.
    for (const PathElement& e : quartzPath()) visit(e);
}

bool BezierPath::contains(Point p, WindingRule rule) const {
    if (elements_.empty()) return false;
    // The stored path can be asked directly if its rule matches. Otherwise the rule is changed on
    // a copy, because this method must leave the path's own rule as it is.
    if (qpath_.fillRule() == toQtFillRule(rule)) return qpath_.contains(qp(p));
    QPainterPath copy = qpath_;
    copy.setFillRule(toQtFillRule(rule));
    return copy.contains(qp(p));
}

BezierPath BezierPath::strokeOutline() const {
    // Written as a negation so that a width of NaN gives an empty path as well as zero and
    // negative widths.
    if (elements_.empty() || !(lineWidth_ > 0)) return {};
    QPainterPathStroker stroker;
    stroker.setWidth(lineWidth_);
    stroker.setCapStyle(toQtCap(cap_));
    stroker.setJoinStyle(toQtJoin(join_));
    stroker.setMiterLimit(miterLimit_);
    return fromPainterPath(stroker.createStroke(qpath_));
}

BezierPath BezierPath::quartzStrokeOutline() const {
    if (elements_.empty()) return {};
    // Goes through quartzPath() so that an open last subpath is stroked as a closed one. The new
    // path has default line settings, so the width is carried over, while round caps and joins
    // replace the path's own.
    BezierPath closed = fromQuartzPath(quartzPath());
    closed.setLineWidth(lineWidth_);
    closed.setLineCapStyle(LineCapStyle::Round);
    closed.setLineJoinStyle(LineJoinStyle::Round);
    closed.setMiterLimit(0);
    return closed.strokeOutline();
}

BezierPath BezierPath::fromPainterPath(const QPainterPath& path) {
    BezierPath out;
    // The stroker's fill rule is kept, because the outline may overlap itself and would fill
    // differently under the other rule.
    out.setWindingRule(path.fillRule() == Qt::OddEvenFill ? WindingRule::EvenOdd
                                                          : WindingRule::NonZero);
    const int n = path.elementCount();
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
            case QPainterPath::MoveToElement:
                out.moveTo({e.x, e.y});
                break;
            case QPainterPath::LineToElement:
                out.lineTo({e.x, e.y});
                break;
            case QPainterPath::CurveToElement:
                // Qt spreads a cubic over three elements: the first control here, then the second
                // control and the end as data elements. The index skips those two, and a curve cut
                // short at the end of the list is ignored.
                if (i + 2 < n) {
                    const QPainterPath::Element c2 = path.elementAt(i + 1);
                    const QPainterPath::Element end = path.elementAt(i + 2);
                    out.curveTo({end.x, end.y}, {e.x, e.y}, {c2.x, c2.y});
                    i += 2;
                }
                break;
            case QPainterPath::CurveToDataElement:
                break;  // consumed with its curve
        }
    }
    // QPainterPath has no close element; a closed subpath shows as a line back to its start, so
    // the result holds no ClosePath.
    return out;
}

std::string BezierPath::objDescriptionForPathElement(const PathElement& e) {
    // Coordinates have six decimals, so a line to (0, 10) reads "0.000000 10.000000 lineto".
    auto pt = [](Point p) { return fmt6(p.x) + " " + fmt6(p.y); };
    switch (e.type) {
        case PathElementType::MoveTo:
            return pt(e.points[0]) + " moveto";
        case PathElementType::LineTo:
            return pt(e.points[0]) + " lineto";
        case PathElementType::QuadCurveTo:
            return pt(e.points[0]) + " " + pt(e.points[1]) + " quadcurveto";
        case PathElementType::CurveTo:
            return pt(e.points[0]) + " " + pt(e.points[1]) + " " + pt(e.points[2]) + " curveto";
        case PathElementType::ClosePath:
            return "closepath";
    }
    return {};
}

std::string BezierPath::objDescription() const {
    char head[64];
    std::snprintf(head, sizeof head, "BezierPath <%p>\n", static_cast<const void*>(this));
    std::string out = head;
    out += "  Bounds: " + toString(bounds()) + "\n";
    out += "  Control Point Bounds: " + toString(controlPointBounds()) + "\n";
    // The list comes from enumerateElements(), so it can end in a closepath that the path itself
    // does not store.
    enumerateElements(
        [&](const PathElement& e) { out += "    " + objDescriptionForPathElement(e) + "\n"; });
    return out;
}

}  // namespace sx
