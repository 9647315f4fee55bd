/*
 * Draws an arrow from two neighbouring outline points of the model. Each redraw lets the base
 * class place the layer first, then rebuilds the path from the points converted to layer
 * coordinates, with the head computed from the shaft's direction.
 */
#include "app/canvas/Layers/SXArrowShapeLayer.h"

#include <cmath>
#include <numbers>

namespace sx {

std::shared_ptr<SXArrowShapeLayer> SXArrowShapeLayer::shapeLayerForDrawingModel(
    const std::shared_ptr<ScreenWindowDrawingModel>& model) {
    auto layer = std::make_shared<SXArrowShapeLayer>();
    layer->setUpShape(model, {.setsPath = true, .strokes = true, .roundCaps = true});
    return layer;
}

std::optional<SXArrowShapeLayer::ArrowHead> SXArrowShapeLayer::arrowHeadAtTip(Point tail,
                                                                              Point tip) {
    const double dx = tip.x - tail.x, dy = tip.y - tail.y;
    if (dx == 0 && dy == 0) return std::nullopt;
    // The shaft's direction as the arctangent of the slope, turned half a
    // turn when it points left; a vertical shaft is straight up or down.
    double direction = dx == 0 ? std::copysign(std::numbers::pi / 2, dy) : std::atan(dy / dx);
    if (dx < 0) direction += std::numbers::pi;
    // The angle pointing back along the shaft, with y mirrored by the minus sign in stroke. For a
    // tail at (0, 0) and a tip at (100, 0) it is pi, and the head ends at about (59.5, 29.4) and
    // (59.5, -29.4).
    const double back = std::numbers::pi - direction;
    auto stroke = [&](double angle) {
        return Point{tip.x + kHeadLength * std::cos(angle), tip.y - kHeadLength * std::sin(angle)};
    };
    return ArrowHead{stroke(back + kHeadAngle), stroke(back - kHeadAngle)};
}

size_t SXArrowShapeLayer::tailIndex(uint64_t touchPointIndex, size_t count) {
    return touchPointIndex < count ? static_cast<size_t>(touchPointIndex) : 0;
}

std::optional<BezierPath> SXArrowShapeLayer::polygonsBezierPathForPoints(
    const std::vector<Point>& points) const {
    if (points.empty() || !drawingModel()) return std::nullopt;
    const size_t tail = tailIndex(drawingModel()->touchPointIndex, points.size());
    const Point t = pointFromContentLayer(points[tail]);
    // The remainder wraps round, so when the last point is the tail the first one becomes the tip.
    const Point h = pointFromContentLayer(points[(tail + 1) % points.size()]);
    BezierPath path;
    path.moveTo(t);
    path.lineTo(h);
    if (const auto head = arrowHeadAtTip(t, h)) {
        path.lineTo(head->first);
        path.moveTo(h);
        path.lineTo(head->second);
    }
    // The open subpath is the second head stroke, or the bare shaft; closing it only runs back
    // over the same line.
    path.closePath();
    return path;
}

void SXArrowShapeLayer::redraw() {
    // The base moves and resizes the layer, which changes what the points convert to, so the path
    // has to be built afterwards.
    SXCommonShapeLayer::redraw();
    rebuildOutlinePath();
}

}  // namespace sx
