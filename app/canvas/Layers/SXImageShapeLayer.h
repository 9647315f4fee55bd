#pragma once
// A picture (board picture or dropped picture): the model's image as the
// layer's contents, drawn into the layer's bounds. Its outline polygon is
// kept for hit testing but never drawn.

#include "app/canvas/Layers/SXCommonShapeLayer.h"

namespace sx {

class SXImageShapeLayer : public SXCommonShapeLayer {
public:
    static std::shared_ptr<SXImageShapeLayer> shapeLayerForDrawingModel(
        const std::shared_ptr<ScreenWindowDrawingModel>& model);

    // The closed polygon through the points.
    std::optional<BezierPath> polygonsBezierPathForPoints(
        const std::vector<Point>& points) const override;
};

}  // namespace sx
