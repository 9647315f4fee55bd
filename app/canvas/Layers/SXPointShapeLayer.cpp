/*
 * Places a handle by its centre and swaps its path between circle and square.
 */
#include "app/canvas/Layers/SXPointShapeLayer.h"

#include "app/canvas/Layers/BezierPath+Additions.h"

namespace sx {

void SXPointShapeLayer::placeOnPoint(Point point) {
    // For the point (100, 50) the origin goes to (92, 42).
    moveToPoint({point.x - kSide / 2, point.y - kSide / 2});
}

void SXPointShapeLayer::setOvalPath() {
    updatePath(bezierPathWithOvalInRect(Rect(0, 0, kSide, kSide)));
}

void SXPointShapeLayer::setSquarePath() {
    updatePath(bezierPathWithRect(Rect(0, 0, kSide, kSide)));
}

}  // namespace sx
