/*
 * Converts between y-up root coordinates and y-down view coordinates, for painting, damage and
 * pointer positions.
 */
#include "platform/layers/LayerTreePainter.h"

#include "platform/layers/Layer.h"
#include "platform/layers/RasterCache.h"

#include <QPainter>

namespace sx {

void paintLayerTree(QPainter& painter, Layer& root, const QSizeF& viewSize, const QRegion& dirty) {
    if (dirty.isEmpty()) return;
    painter.save();
    painter.setClipRegion(dirty, Qt::IntersectClip);
    // Set after the clip, since dirty is in unflipped view coordinates; combined with the
    // painter's existing transform.
    painter.setWorldTransform(QTransform(1, 0, 0, -1, 0, viewSize.height()), true);
    root.renderInContext(painter);
    painter.restore();
}

QRect viewRectFromRoot(const Rect& rootRect, double viewHeight) {
    if (rootRect.isNull()) return {};
    const Rect r = rootRect.standardized();
    // The flip swaps the edges: at height 100, root y 10 to 30 becomes 70 to 90, then 69 to 91
    // with the spare pixel.
    return deviceRectAround(
        LayerBox{r.minX(), viewHeight - r.maxY(), r.maxX(), viewHeight - r.minY()});
}

Point rootPointFromView(QPointF viewPoint, double viewHeight) {
    return {viewPoint.x(), viewHeight - viewPoint.y()};
}

QPointF viewPointFromRoot(Point rootPoint, double viewHeight) {
    return {rootPoint.x, viewHeight - rootPoint.y};
}

}  // namespace sx
