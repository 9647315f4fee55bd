#pragma once
// A straight line between its two end points, stroked with the pen width and
// butt caps.

#include "app/canvas/Layers/SXCommonShapeLayer.h"

namespace sx {

class SXLineShapeLayer : public SXCommonShapeLayer {
public:
    static std::shared_ptr<SXLineShapeLayer> shapeLayerForDrawingModel(
        const std::shared_ptr<ScreenWindowDrawingModel>& model);

    // Move to the first point, line to the last, close; none without points.
    std::optional<BezierPath> polygonsBezierPathForPoints(
        const std::vector<Point>& points) const override;
    void redraw() override;
};

}  // namespace sx
