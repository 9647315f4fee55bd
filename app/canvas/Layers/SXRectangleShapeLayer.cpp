/*
 * Makes a stroked outline layer and builds the closed polygon that picture and text layers use
 * too.
 */
#include "app/canvas/Layers/SXRectangleShapeLayer.h"

namespace sx {

std::shared_ptr<SXRectangleShapeLayer> SXRectangleShapeLayer::shapeLayerForDrawingModel(
    const std::shared_ptr<ScreenWindowDrawingModel>& model) {
    auto layer = std::make_shared<SXRectangleShapeLayer>();
    layer->setUpShape(model, {.setsPath = false, .strokes = true, .roundCaps = false});
    return layer;
}

std::optional<BezierPath> SXRectangleShapeLayer::polygonPath(const SXCommonShapeLayer& layer,
                                                             const std::vector<Point>& points) {
    if (points.empty()) return std::nullopt;
    BezierPath path;
    const Point first = layer.pointFromContentLayer(points.front());
    path.moveTo(first);
    for (size_t i = 1; i < points.size(); ++i) path.lineTo(layer.pointFromContentLayer(points[i]));
    // From three points up, the side back to the first point is added as a line of its own before
    // closing. Two points A and B give only move A, line B, close, and one point gives a move and
    // a close.
    if (points.size() >= 3) path.lineTo(first);
    path.closePath();
    return path;
}

std::optional<BezierPath> SXRectangleShapeLayer::polygonsBezierPathForPoints(
    const std::vector<Point>& points) const {
    return polygonPath(*this, points);
}

void SXRectangleShapeLayer::redraw() {
    SXCommonShapeLayer::redraw();
    rebuildOutlinePath();
}

}  // namespace sx
