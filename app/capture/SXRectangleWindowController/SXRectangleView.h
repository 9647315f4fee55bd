#pragma once
// The red outline with four corner handles that marks a recording region,
// drawn by the region window and the window picker. The view draws nothing
// but the outline and the handles, so whatever lies beneath shows through.
//
// Rules:
// - Points and corners are in the view's own coordinates with y up: corner
//   0 is bottom-left, 1 bottom-right, 2 top-right, 3 top-left, the numbering
//   every user of the view shares; kNoEdgePoint means no corner.
// - A corner's handle is a 10 by 10 square reaching one point past the
//   view's edge on both sides of the corner.
// - Main thread only.

#include <QWidget>

#include <cstdint>
#include <limits>

#include "platform/Geometry.h"

namespace sx {

class SXRectangleView : public QWidget {
    Q_OBJECT
public:
    static constexpr int64_t kNoEdgePoint = std::numeric_limits<int64_t>::max();
    static constexpr double kHandleSide = 10;
    static constexpr double kLineWidth = 4;

    explicit SXRectangleView(QWidget* parent = nullptr);

    // The corner whose handle holds the point, for a view of that size.
    static int64_t hitEdgePointForHitPoint(Point point, Size viewSize);
    int64_t hitEdgePointForHitPoint(Point point) const;
    // The handle squares by corner index, y up.
    static Rect edgePointSquare(int64_t corner, Size viewSize);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace sx
