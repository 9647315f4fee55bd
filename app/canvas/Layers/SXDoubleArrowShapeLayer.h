#pragma once
// A shaft between the two end points with an arrow head at each end. Round
// caps and joins.

#include "app/canvas/Layers/SXCommonShapeLayer.h"

namespace sx {

class SXDoubleArrowShapeLayer : public SXCommonShapeLayer {
public:
    static std::shared_ptr<SXDoubleArrowShapeLayer> shapeLayerForDrawingModel(
        const std::shared_ptr<ScreenWindowDrawingModel>& model);

    // The head at the grabbed end point (the first when none is grabbed),
    // the shaft, then the head at the other end; only the shaft when the
    // points coincide. None without points.
    std::optional<BezierPath> polygonsBezierPathForPoints(
        const std::vector<Point>& points) const override;
    void redraw() override;
};

}  // namespace sx
