/*
 * Makes a layer from a model's image and borrows the rectangle layer's polygon for its outline.
 */
#include "app/canvas/Layers/SXImageShapeLayer.h"

#include "app/canvas/Layers/SXRectangleShapeLayer.h"

namespace sx {

std::shared_ptr<SXImageShapeLayer> SXImageShapeLayer::shapeLayerForDrawingModel(
    const std::shared_ptr<ScreenWindowDrawingModel>& model) {
    auto layer = std::make_shared<SXImageShapeLayer>();
    // A null model sets no contents but still goes through setUpShape, so the caller gets a layer,
    // not null.
    if (model) layer->setContents(model->contentImage);
    layer->setUpShape(model, {.setsPath = false, .strokes = false, .roundCaps = false});
    return layer;
}

std::optional<BezierPath> SXImageShapeLayer::polygonsBezierPathForPoints(
    const std::vector<Point>& points) const {
    return SXRectangleShapeLayer::polygonPath(*this, points);
}

}  // namespace sx
