#pragma once
// One selection handle of an object layer. It has no size of its own: its
// 16 by 16 path is drawn from its origin, and placing it on a point puts its
// origin 8 points below and left of the point, so the handle is centred
// there and moves and turns with the object layer that holds it.

#include <cstdint>

#include "platform/Geometry.h"
#include "platform/layers/ShapeLayer.h"

namespace sx {

class SXPointShapeLayer : public ShapeLayer {
public:
    static constexpr uint64_t kCornerType = 0;  // round, resizes
    static constexpr uint64_t kEdgeType = 1;    // square, moves one side
    static constexpr double kSide = 16;

    SXPointShapeLayer() = default;

    uint64_t type() const { return type_; }
    void setType(uint64_t type) { type_ = type; }

    // Centres the handle on a point of its superlayer.
    void placeOnPoint(Point point);
    // The 16 by 16 circle or square from the origin.
    void setOvalPath();
    void setSquarePath();

private:
    uint64_t type_ = kCornerType;
};

}  // namespace sx
