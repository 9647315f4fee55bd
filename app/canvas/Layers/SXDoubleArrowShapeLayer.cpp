/*
 * Turns the model's points into a double-headed arrow's outline, which becomes the layer's path at
 * creation and again on each redraw().
 */
#include "app/canvas/Layers/SXDoubleArrowShapeLayer.h"

#include "app/canvas/Layers/SXArrowShapeLayer.h"

namespace sx {

std::shared_ptr<SXDoubleArrowShapeLayer> SXDoubleArrowShapeLayer::shapeLayerForDrawingModel(
    const std::shared_ptr<ScreenWindowDrawingModel>& model) {
    auto layer = std::make_shared<SXDoubleArrowShapeLayer>();
    layer->setUpShape(model, {.setsPath = true, .strokes = true, .roundCaps = true});
    return layer;
}

std::optional<BezierPath> SXDoubleArrowShapeLayer::polygonsBezierPathForPoints(
    const std::vector<Point>& points) const {
    if (points.empty() || !drawingModel()) return std::nullopt;
    const size_t first =
        SXArrowShapeLayer::tailIndex(drawingModel()->touchPointIndex, points.size());
    const Point p = pointFromContentLayer(points[first]);
    // The index wraps: with two points and first = 1, q is point 0; a lone point makes q equal p.
    const Point q = pointFromContentLayer(points[(first + 1) % points.size()]);
    const auto headAtP = SXArrowShapeLayer::arrowHeadAtTip(q, p);
    const auto headAtQ = SXArrowShapeLayer::arrowHeadAtTip(p, q);
    BezierPath path;
    if (headAtP) {
        path.moveTo(p);
        path.lineTo(headAtP->first);
        path.moveTo(p);
        path.lineTo(headAtP->second);
    }
    path.moveTo(p);
    path.lineTo(q);
    if (headAtQ) {
        path.lineTo(headAtQ->first);
        path.moveTo(q);
        path.lineTo(headAtQ->second);
    }
    // Closes only the last subpath, retracing the second barb back to q, or the shaft back to p
    // when q has no head.
    path.closePath();
    return path;
}

void SXDoubleArrowShapeLayer::redraw() {
    SXCommonShapeLayer::redraw();
    // Must follow the base refit, because the outline is converted through the layer's new
    // position and bounds.
    rebuildOutlinePath();
}

}  // namespace sx
