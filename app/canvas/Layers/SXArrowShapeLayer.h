#pragma once
// An arrow: a shaft from the grabbed end point (the tail) to the end point
// after it (the tip), with two 50-point head strokes running back from the
// tip at 36 degrees on either side. Round caps and joins.

#include "app/canvas/Layers/SXCommonShapeLayer.h"

namespace sx {

class SXArrowShapeLayer : public SXCommonShapeLayer {
public:
    static constexpr double kHeadLength = 50;
    static constexpr double kHeadAngle = 0.6283185307179586;  // pi / 5

    struct ArrowHead {
        Point first;   // the stroke turned by +36 degrees from the shaft's back
        Point second;  // the one turned by -36 degrees
    };

    static std::shared_ptr<SXArrowShapeLayer> shapeLayerForDrawingModel(
        const std::shared_ptr<ScreenWindowDrawingModel>& model);

    // Shaft and head; only the shaft when the two points coincide, which
    // give no direction. None without points.
    std::optional<BezierPath> polygonsBezierPathForPoints(
        const std::vector<Point>& points) const override;
    void redraw() override;

    // The head at `tip` for a shaft coming from `tail`; none when the two
    // coincide.
    static std::optional<ArrowHead> arrowHeadAtTip(Point tail, Point tip);
    // The index of the tail among `count` outline points: the grabbed one,
    // or the first when the grabbed index lies outside the outline.
    static size_t tailIndex(uint64_t touchPointIndex, size_t count);
};

}  // namespace sx
