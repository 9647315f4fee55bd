#include "platform/layers/ShapeLayer.h"

#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace sx {
namespace {

// Guards the outline and subpath index made on first drawing: a rasterized
// layer drawing asynchronously may draw one shape from several threads.
std::mutex gDrawingCacheMutex;

}  // namespace

template <class Change>
void ShapeLayer::changeDrawing(Change change) {
    const Rect before = contentExtent();
    change();
    outlineValid_ = false;
    subpaths_.reset();
    contentChanged(before);
}

void ShapeLayer::setPath(BezierPath path) {
    path.setWindingRule(path_.windingRule());
    changeDrawing([&] { path_ = std::move(path); });
}

void ShapeLayer::appendPath(const BezierPath& segment) {
    const Rect grown = extendPath(segment);
    if (!grown.isNull()) contentGrew(grown);
}

Rect ShapeLayer::extendPath(const BezierPath& segment) {
    if (segment.isEmpty()) return Rect::null();
    if (fills()) {
        changeDrawing([&] { path_.appendPath(segment); });
        return Rect::null();
    }
    path_.appendPath(segment);
    // Subpaths are stroked independently, so the outline grows by the
    // segment's own outline.
    if (outlineValid_) {
        outline_.addPath(QPainterPathStroker(pen()).createStroke(segment.painterPath()));
    }
    if (!strokes()) return Rect::null();
    // The segment starts its own subpath, so nothing drawn before changes.
    return LayerBox::of(segment.controlPointBounds()).grown(strokeReach()).toRect();
}

void ShapeLayer::updatePath(const BezierPath& path) {
    setPath(BezierPath::fromQuartzPath(path.quartzPath()));
}

void ShapeLayer::updateStrokePath(const BezierPath& path) {
    setPath(path.quartzStrokeOutline());
}

void ShapeLayer::setStrokeColor(const QColor& c) {
    if (c == stroke_) return;
    changeDrawing([&] { stroke_ = c; });
}

void ShapeLayer::setFillColor(const QColor& c) {
    if (c == fill_) return;
    changeDrawing([&] { fill_ = c; });
}

void ShapeLayer::setLineWidth(double w) {
    if (w == lineWidth_) return;
    changeDrawing([&] { lineWidth_ = w; });
}

void ShapeLayer::setLineCap(LineCapStyle c) {
    if (c == cap_) return;
    changeDrawing([&] { cap_ = c; });
}

void ShapeLayer::setLineJoin(LineJoinStyle j) {
    if (j == join_) return;
    changeDrawing([&] { join_ = j; });
}

void ShapeLayer::setMiterLimit(double m) {
    if (m == miterLimit_) return;
    changeDrawing([&] { miterLimit_ = m; });
}

void ShapeLayer::setFillRule(WindingRule r) {
    if (r == path_.windingRule()) return;
    changeDrawing([&] { path_.setWindingRule(r); });
}

double ShapeLayer::strokeReach() const {
    const double half = lineWidth_ / 2;
    double reach = half;
    if (cap_ == LineCapStyle::Square) reach = half * std::sqrt(2.0);
    // Miter tips reach at most limit x half width (limit x width, read the
    // other way), before falling back to a bevel.
    if (join_ == LineJoinStyle::Miter)
        reach = std::max(reach, 2 * half * std::max(1.0, miterLimit_));
    return reach;
}

Rect ShapeLayer::contentExtent() const {
    LayerBox e;
    if (!path_.isEmpty()) {
        const LayerBox hull = LayerBox::of(path_.controlPointBounds());
        if (strokes()) {
            e = hull.grown(strokeReach());
        } else if (fills()) {
            e = hull;
        }
    }
    if (drawsBaseAppearance()) e.unite(LayerBox::of(bounds()));
    return e.toRect();
}

QPen ShapeLayer::pen() const {
    QPen pen(QBrush(stroke_), lineWidth_, Qt::SolidLine, toQtCap(cap_), toQtJoin(join_));
    pen.setMiterLimit(miterLimit_);
    return pen;
}

// Qt strokes some paths with line rasterizers that clip each line to the
// clip rectangle before drawing it: paths made only of separate straight
// lines when the caps are not round, and pens at most one device pixel wide.
// Their pixels then depend on which part of the view is being repainted, and
// a partial repaint would not match a full one. Such strokes are drawn by
// filling their outline instead. The choice must not change as a path grows
// (the part drawn before would change with it, outside the damage), so every
// stroke without round caps takes the outline; round-capped strokes, live
// ink among them, are stroked along their centre line.
bool ShapeLayer::needsFilledOutline(const QPainter& painter) const {
    if (cap_ != LineCapStyle::Round) return true;
    const QTransform t = painter.deviceTransform();
    const double scale = std::sqrt(
        std::max(t.m11() * t.m11() + t.m12() * t.m12(), t.m21() * t.m21() + t.m22() * t.m22()));
    return lineWidth_ * scale <= 1.01;
}

const QPainterPath& ShapeLayer::filledOutline() const {
    std::lock_guard lock(gDrawingCacheMutex);
    if (!outlineValid_) {
        outline_ = QPainterPathStroker(pen()).createStroke(path_.painterPath());
        outlineValid_ = true;
    }
    return outline_;
}

void ShapeLayer::drawInContext(QPainter& painter) {
    if (path_.isEmpty()) return;
    const QPainterPath& path = path_.painterPath();
    if (fills()) painter.fillPath(path, fill_);
    if (!strokes()) return;
    if (needsFilledOutline(painter)) {
        painter.fillPath(filledOutline(), stroke_);
        return;
    }
    // Repainting a small area of a long stroke strokes only the nearby
    // subpaths (a fill needs the whole path).
    if (!fills() && painter.hasClipping() && path.elementCount() > 8) {
        QPainterPath near;
        const LayerBox area = LayerBox::of(painter.clipBoundingRect()).grown(0.5);
        bool selected = false;
        {
            std::lock_guard lock(gDrawingCacheMutex);
            subpaths_.update(path);
            selected = subpaths_.select(path, area, strokeReach(), near);
        }
        if (selected) {
            painter.strokePath(near, pen());
            return;
        }
    }
    painter.strokePath(path, pen());
}

}  // namespace sx
