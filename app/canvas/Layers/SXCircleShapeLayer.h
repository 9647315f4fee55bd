#pragma once
// An ellipse in the box of corners 0 and 2. While it is selected, and after
// every redraw until it is unselected, it also shows its grey selection
// rectangle.

#include "app/canvas/Layers/SXCommonShapeLayer.h"

namespace sx {

class SXCircleShapeLayer : public SXCommonShapeLayer {
public:
    static std::shared_ptr<SXCircleShapeLayer> shapeLayerForDrawingModel(
        const std::shared_ptr<ScreenWindowDrawingModel>& model);

    // The ellipse inscribed in (0, 0, w, h), w and h the spans between
    // points 0 and 2 in this layer; none with fewer than three points.
    std::optional<BezierPath> polygonsBezierPathForPoints(
        const std::vector<Point>& points) const override;
    void redraw() override;
    void selected() override;
    void unSelected() override;
};

}  // namespace sx
