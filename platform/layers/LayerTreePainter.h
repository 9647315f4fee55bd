#pragma once
// The one place a layer tree meets Qt's top-left view coordinates: a root
// layer fills a view of a given height, y up, so view y = height - root y.
// The host widget paints through here; so can anything that wants exactly
// the widget's pixels (benchmarks, tests, board images).

#include "platform/Geometry.h"

#include <QPointF>
#include <QRect>
#include <QRegion>
#include <QSizeF>

class QPainter;

namespace sx {

class Layer;

// Paints `root` over `dirty` (view coordinates) of a view of `viewSize`, in
// the painter's current coordinates. Pixels outside `dirty` are untouched;
// what lies beneath inside it is the caller's (a cleared or filled area).
void paintLayerTree(QPainter& painter, Layer& root, const QSizeF& viewSize, const QRegion& dirty);

// The view rectangle covering a root rectangle, rounded outward with a pixel
// to spare for antialiased edges.
QRect viewRectFromRoot(const Rect& rootRect, double viewHeight);
Point rootPointFromView(QPointF viewPoint, double viewHeight);
QPointF viewPointFromRoot(Point rootPoint, double viewHeight);

}  // namespace sx
