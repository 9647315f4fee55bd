/*
 * Makes a stroked line layer whose outline is rebuilt after the shared redraw.
 */
#include "app/canvas/Layers/SXLineShapeLayer.h"

namespace sx {

std::shared_ptr<SXLineShapeLayer> SXLineShapeLayer::shapeLayerForDrawingModel(
    const std::shared_ptr<ScreenWindowDrawingModel>& model) {
    auto layer = std::make_shared<SXLineShapeLayer>();
    layer->setUpShape(model, {.setsPath = true, .strokes = true, .roundCaps = false});
    return layer;
}

std::optional<BezierPath> SXLineShapeLayer::polygonsBezierPathForPoints(
    const std::vector<Point>& points) const {
    if (points.empty()) return std::nullopt;
    // Points between the first and the last are ignored; a single point serves as both ends,
    // giving a line of zero length rather than no path.
    BezierPath path;
    path.moveTo(pointFromContentLayer(points.front()));
    path.lineTo(pointFromContentLayer(points.back()));
    path.closePath();
    return path;
}

void SXLineShapeLayer::redraw() {
    SXCommonShapeLayer::redraw();
    rebuildOutlinePath();
}

}  // namespace sx
