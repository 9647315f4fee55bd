#pragma once
// The geometry and kind questions the canvas asks of the tool controller.
// They need no tool tables, so they live here with the object model as
// static functions; SXToolController, in the foundation below the canvas,
// does not offer them.

#include <array>
#include <concepts>
#include <vector>

#include "app/canvas/DrawingObjectType.h"
#include "platform/Geometry.h"

class QWidget;
class QImage;

namespace sx {

// A 2-by-2 matrix by columns.
struct Matrix2x2 {
    std::array<Point, 2> columns;
    Point apply(Point p) const {
        return {columns[0].x * p.x + columns[1].x * p.y, columns[0].y * p.x + columns[1].y * p.y};
    }
};

struct SXToolControllerGeometry {
    // Kinds drawn in a box of four corners: 1, 2, 5, 6, 8, 9, 10.
    static bool hasRectangleForDrawingObjectType(DrawingObjectType type);
    // Only 1.
    static bool handwritingDrawingObjectType(DrawingObjectType type);
    // 8, 9 and 10.
    static bool imageObjectForDrawingObjectType(DrawingObjectType type);

    // The box of the two points as four corners, each coordinate floored:
    // (left, bottom), (right, bottom), (right, top), (left, top).
    static std::vector<Point> rectEdgePointsFromFirstPoint(Point first, Point second);

    // Origin: the floored smallest x and y; size: the floored spans. A zero
    // frame for no points.
    static Rect coverFrameBetweenPoins(const std::vector<Point>& points);
    // The mean of the points; the zero point for none.
    static Point centerOfPoints(const std::vector<Point>& points);
    static double EuclideanDistanceFromPoint(Point from, Point to);
    // Columns (cos a, sin a) and (-sin a, cos a): turns by a counter-clockwise.
    static Matrix2x2 rotatedMatrixWithAngle(double angle);

    // The bounds with width and height halved; a zero frame for none.
    static Rect exportFrameForSuperView(const QWidget* view);
    template <class LayerT>
    requires requires(const LayerT& layer) {
        { layer.bounds() } -> std::convertible_to<Rect>;
    }
    static Rect exportFrameForLayer(const LayerT* layer) {
        return layer ? exportFrameForBounds(layer->bounds()) : Rect();
    }
    static Rect exportFrameForBounds(const Rect& bounds);

    // The rectangle moved, keeping its size, towards the inside of the
    // deepest screen's frame (or of the given frame): the left edge wins over
    // the right, the bottom over the top.
    static Rect validRectForSuperRect(const Rect& rect);
    static Rect validRectForSuperRect(const Rect& rect, const Rect& screenFrame);

    // A new image of the rectangle's size (points; the rectangle in the
    // source's points, origin top left) holding that part of the source,
    // copied; what lies outside the source stays clear. The source's device
    // pixel ratio is kept.
    static QImage cropImage(const QImage& image, const Rect& rect);
    // A new image of the rectangle's size holding the whole source, scaled.
    static QImage resizeImage(const QImage& image, const Rect& rect);

    // A one-point border of "#B2D2CB" around the view (not its children).
    static void customViewBorder(QWidget* view);
};

}  // namespace sx
