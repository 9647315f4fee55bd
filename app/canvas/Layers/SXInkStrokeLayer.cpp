#include "app/canvas/Layers/SXInkStrokeLayer.h"

#include <QPainterPathStroker>

namespace sx {

SXInkStrokeLayer::SXInkStrokeLayer(Kind kind, const QColor& color, double width) : kind_(kind) {
    setFillColor(Qt::transparent);
    setStrokeColor(color);
    setLineWidth(width);
    setLineCap(LineCapStyle::Round);
    setLineJoin(LineJoinStyle::Round);
    if (kind == Kind::Eraser) setCompositionMode(CompositionMode::Clear);
}

void SXInkStrokeLayer::setStrokePath(BezierPath path) {
    hitOutline_.reset();
    setPath(std::move(path));
}

void SXInkStrokeLayer::appendStrokeSegment(const BezierPath& segment) {
    hitOutline_.reset();
    appendPath(segment);
}

const QPainterPath& SXInkStrokeLayer::hitOutline() const {
    const size_t elements = path().elementCount();
    if (!hitOutline_ || outlineElements_ != elements || outlineWidth_ != lineWidth()) {
        QPainterPathStroker stroker;
        stroker.setWidth(lineWidth());
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        // The stroker's outline overlaps itself wherever the stroke does and
        // at every join of two segments; merged into one area, the even-odd
        // rule leaves holes only where the ink really has them.
        QPainterPath outline = stroker.createStroke(path().painterPath()).simplified();
        outline.setFillRule(Qt::OddEvenFill);
        hitOutline_ = std::move(outline);
        outlineElements_ = elements;
        outlineWidth_ = lineWidth();
    }
    return *hitOutline_;
}

bool SXInkStrokeLayer::hitsPoint(Point point) const {
    if (path().isEmpty() || !(lineWidth() > 0)) return false;
    const Rect box = path().controlPointBounds();
    const double reach = lineWidth() / 2;
    if (point.x < box.minX() - reach || point.x > box.maxX() + reach ||
        point.y < box.minY() - reach || point.y > box.maxY() + reach) {
        return false;
    }
    return hitOutline().contains(QPointF(point.x, point.y));
}

}  // namespace sx
