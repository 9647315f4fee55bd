#pragma once
// A Bézier path in layer coordinates (y up): move, line, cubic curve and
// close elements with the stroke attributes drawn with it.
//
// QPainterPath cannot hold a bare close element, so the path keeps its own
// element list as the truth and a QPainterPath beside it for drawing and
// hit testing; both are extended together, so appending a segment costs the
// segment only.
//
// The "quartz" form is the element list that other code hands around as a
// plain path: quartzPath() closes a final subpath that has lines or curves
// after its last close, fromQuartzPath() turns quadratic elements into cubic
// ones. The element walk and the description go through that form.

#include "platform/Geometry.h"

#include <QPainterPath>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sx {

enum class PathElementType { MoveTo, LineTo, QuadCurveTo, CurveTo, ClosePath };

// Points as a path element carries them: move and line the end point; a
// quadratic curve the control point then the end point; a cubic curve both
// control points then the end point; close none.
struct PathElement {
    PathElementType type = PathElementType::MoveTo;
    std::array<Point, 3> points{};
    friend bool operator==(const PathElement&, const PathElement&) = default;
};

using QuartzPath = std::vector<PathElement>;

enum class LineCapStyle { Butt, Round, Square };
enum class LineJoinStyle { Miter, Round, Bevel };
enum class WindingRule { NonZero, EvenOdd };

class BezierPath {
public:
    BezierPath() { qpath_.setFillRule(Qt::WindingFill); }

    // Construction. A line or curve without a current point starts the path
    // at its end point instead of inventing a line from the origin; a close
    // without a current point is ignored. A line or curve after a close
    // starts a new subpath at the closed subpath's start, with an explicit
    // move element.
    void moveTo(Point p);
    void lineTo(Point p);
    void curveTo(Point end, Point control1, Point control2);
    // Kept as the equivalent cubic: controls p + 2/3 (c - p) and e + 2/3 (c - e).
    void quadTo(Point end, Point control);
    // Those two controls, for a quadratic curve from `from`.
    static std::array<Point, 2> cubicControlsOfQuad(Point from, Point control, Point end);
    void closePath();
    void appendPath(const BezierPath& other);
    void removeAllPoints();

    // Stroke attributes (defaults: width 1, butt caps, miter joins, limit 10,
    // non-zero winding).
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double w) { lineWidth_ = w; }
    LineCapStyle lineCapStyle() const { return cap_; }
    void setLineCapStyle(LineCapStyle c) { cap_ = c; }
    LineJoinStyle lineJoinStyle() const { return join_; }
    void setLineJoinStyle(LineJoinStyle j) { join_ = j; }
    double miterLimit() const { return miterLimit_; }
    void setMiterLimit(double m) { miterLimit_ = m; }
    WindingRule windingRule() const { return winding_; }
    void setWindingRule(WindingRule r);

    // Geometry. An empty path has the zero rectangle for both boxes.
    bool isEmpty() const { return elements_.empty(); }
    Rect bounds() const;              // exact box of the drawn curve
    Rect controlPointBounds() const;  // box of every point, controls included
    std::optional<Point> currentPoint() const;

    // The raw elements, as built (no quadratic elements; closes as given).
    size_t elementCount() const { return elements_.size(); }
    const PathElement& elementAt(size_t i) const { return elements_.at(i); }
    const std::vector<PathElement>& elements() const { return elements_; }

    // Walks the elements of quartzPath(), the closing rule applied.
    void enumerateElements(const std::function<void(const PathElement&)>& visit) const;

    // Whether p lies inside the area the path encloses (subpaths implicitly
    // closed) under the given rule.
    bool contains(Point p, WindingRule rule) const;
    bool contains(Point p) const { return contains(p, winding_); }

    // The area that stroking the path covers, with this path's width, caps,
    // joins and miter limit, as a non-zero path. Empty for an empty path or a
    // width of zero or less.
    BezierPath strokeOutline() const;
    // The outline of stroking quartzPath() with this width, round caps and
    // joins: the shape a stroke path is drawn with elsewhere. Empty for a
    // path without elements.
    BezierPath quartzStrokeOutline() const;

    // The plain path form and back.
    QuartzPath quartzPath() const;
    static BezierPath fromQuartzPath(const QuartzPath& path);

    // Diagnostics, one line per element of quartzPath().
    std::string objDescription() const;
    // "x y moveto", "cx cy x y quadcurveto", "c1x c1y c2x c2y x y curveto",
    // "closepath" with six decimals; empty for an unknown type.
    static std::string objDescriptionForPathElement(const PathElement& element);

    // For drawing: the same path as a QPainterPath whose fill rule is the
    // winding rule.
    const QPainterPath& painterPath() const { return qpath_; }
    static BezierPath fromPainterPath(const QPainterPath& path);

private:
    void reopenAfterClose();
    void push(const PathElement& e, int pointCount);

    std::vector<PathElement> elements_;
    QPainterPath qpath_;
    // Box of every point so far, kept as elements are added so that a long
    // stroke answers in constant time.
    double cx0_ = 0, cy0_ = 0, cx1_ = 0, cy1_ = 0;
    bool hasCurrent_ = false;
    bool closed_ = false;  // the last element closed its subpath
    Point current_;
    Point subpathStart_;
    double lineWidth_ = 1;
    LineCapStyle cap_ = LineCapStyle::Butt;
    LineJoinStyle join_ = LineJoinStyle::Miter;
    double miterLimit_ = 10;
    WindingRule winding_ = WindingRule::NonZero;
};

// The Qt forms of the stroke attributes. Miter joins fall back to bevels past
// the limit, as stroke paths do elsewhere.
Qt::PenCapStyle toQtCap(LineCapStyle c);
Qt::PenJoinStyle toQtJoin(LineJoinStyle j);
Qt::FillRule toQtFillRule(WindingRule r);

}  // namespace sx
