#pragma once
// A rectangle through its four corners. It sets no path when made: the
// outline first shows at the first redraw, once the layer sits in its board.

#include "app/canvas/Layers/SXCommonShapeLayer.h"

namespace sx {

class SXRectangleShapeLayer : public SXCommonShapeLayer {
public:
    static std::shared_ptr<SXRectangleShapeLayer> shapeLayerForDrawingModel(
        const std::shared_ptr<ScreenWindowDrawingModel>& model);

    // The closed polygon through the points.
    std::optional<BezierPath> polygonsBezierPathForPoints(
        const std::vector<Point>& points) const override;
    void redraw() override;

    // The closed polygon through the points, converted from the content
    // layer into `layer`; none without points. Pictures share it.
    static std::optional<BezierPath> polygonPath(const SXCommonShapeLayer& layer,
                                                 const std::vector<Point>& points);
};

}  // namespace sx
