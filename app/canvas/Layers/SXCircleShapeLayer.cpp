/*
 * Draws an ellipse from two opposite corners of the model's outline and keeps the selection
 * rectangle in step with redraws and selection.
 */
#include "app/canvas/Layers/SXCircleShapeLayer.h"

#include <cmath>

#include "app/canvas/Layers/BezierPath+Additions.h"

namespace sx {

std::shared_ptr<SXCircleShapeLayer> SXCircleShapeLayer::shapeLayerForDrawingModel(
    const std::shared_ptr<ScreenWindowDrawingModel>& model) {
    auto layer = std::make_shared<SXCircleShapeLayer>();
    layer->setUpShape(model, {.setsPath = true, .strokes = true, .roundCaps = false});
    return layer;
}

std::optional<BezierPath> SXCircleShapeLayer::polygonsBezierPathForPoints(
    const std::vector<Point>& points) const {
    if (points.size() < 3) return std::nullopt;
    const Point c0 = pointFromContentLayer(points[0]);
    const Point c2 = pointFromContentLayer(points[2]);
    // Absolute spans let the corners be dragged past each other. Corners at (50, 30) and (10, 10)
    // give 40 by 20, drawn with radii 20 and 10.
    const double w = std::abs(c0.x - c2.x), h = std::abs(c0.y - c2.y);
    // Corner radii as large as the sides clamp to half of them: the ellipse.
    return bezierPathWithRoundedRect(Rect(0, 0, w, h), w, h);
}

void SXCircleShapeLayer::redraw() {
    // The base must place the layer first, because both the ellipse and the selection rectangle
    // are measured from points converted through its new geometry.
    SXCommonShapeLayer::redraw();
    rebuildOutlinePath();
    updateSelectedRectLayer();
}

void SXCircleShapeLayer::selected() {
    SXCommonShapeLayer::selected();
    updateSelectedRectLayer();
}

void SXCircleShapeLayer::unSelected() {
    SXCommonShapeLayer::unSelected();
    hideSelectedRectLayer();
}

}  // namespace sx
