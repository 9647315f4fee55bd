/*
 * Works out rectangles, centres, distances and rotations for drawn objects, sorts object types
 * into groups, keeps rectangles on a screen, and crops or stretches images. Results depend on the
 * arguments alone, except where the deepest screen is looked up, and one function changes the
 * widget it is given. Outline corners and frames are floored to whole coordinates, while centres
 * and distances keep their fractions. Both image functions draw into a clear image made by one
 * shared helper, so they treat size and pixel ratio alike.
 */
#include "app/canvas/SXToolController+Geometry.h"

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/Screens.h"

namespace sx {

// A type not listed here falls to the default and counts as having no rectangle, so a new type
// with a frame has to be added.
bool SXToolControllerGeometry::hasRectangleForDrawingObjectType(DrawingObjectType type) {
    switch (type) {
        case DrawingObjectType::Handwriting:
        case DrawingObjectType::Text:
        case DrawingObjectType::Rectangle:
        case DrawingObjectType::Circle:
        case DrawingObjectType::BoardImage:
        case DrawingObjectType::NoteInk:
        case DrawingObjectType::Image:
            return true;
        default:
            return false;
    }
}

bool SXToolControllerGeometry::handwritingDrawingObjectType(DrawingObjectType type) {
    return type == DrawingObjectType::Handwriting;
}

bool SXToolControllerGeometry::imageObjectForDrawingObjectType(DrawingObjectType type) {
    return type == DrawingObjectType::BoardImage || type == DrawingObjectType::NoteInk ||
           type == DrawingObjectType::Image;
}

// The two points may be any opposite corners, in either order. Corners come out left-bottom,
// right-bottom, right-top, left-top with y upward. Example: (5.7, 1.2) and (2.3, 8.9) give (2, 1),
// (5, 1), (5, 8), (2, 8). Flooring goes downward for negatives too: -0.5 becomes -1.
std::vector<Point> SXToolControllerGeometry::rectEdgePointsFromFirstPoint(Point first,
                                                                          Point second) {
    const double left = std::floor(std::min(first.x, second.x));
    const double right = std::floor(std::max(first.x, second.x));
    const double bottom = std::floor(std::min(first.y, second.y));
    const double top = std::floor(std::max(first.y, second.y));
    return {{left, bottom}, {right, bottom}, {right, top}, {left, top}};
}

Rect SXToolControllerGeometry::coverFrameBetweenPoins(const std::vector<Point>& points) {
    if (points.empty()) return Rect();
    constexpr double kMax = std::numeric_limits<double>::max();
    double minX = kMax, minY = kMax;
    // The largest values start at the lowest double, so that outlines lying
    // wholly left of or below the origin get their true extent.
    double maxX = -kMax, maxY = -kMax;
    for (const Point& p : points) {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    // The size is floored from the unrounded extent, not from the floored edges. Example: x from
    // 1.5 to 4.2 gives origin 1 and width 2.
    return Rect(std::floor(minX), std::floor(minY), std::floor(maxX - minX),
                std::floor(maxY - minY));
}

Point SXToolControllerGeometry::centerOfPoints(const std::vector<Point>& points) {
    // Keeps an empty list from dividing zero by zero, which would give NaN.
    if (points.empty()) return {};
    Point sum;
    for (const Point& p : points) {
        sum.x += p.x;
        sum.y += p.y;
    }
    // This is the mean of the points, not the middle of their frame, so repeated points pull it: x
    // values 0, 0, 0 and 4 give 1.
    const double n = static_cast<double>(points.size());
    return {sum.x / n, sum.y / n};
}

double SXToolControllerGeometry::EuclideanDistanceFromPoint(Point from, Point to) {
    return std::hypot(to.x - from.x, to.y - from.y);
}

// The angle is in radians. Angle 0 gives (1, 0) and (0, 1); a quarter turn gives (0, 1) and (-1,
// 0), up to rounding.
Matrix2x2 SXToolControllerGeometry::rotatedMatrixWithAngle(double angle) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return {{Point{c, s}, Point{-s, c}}};
}

// Halves only the size: 100 by 60 at (10, 20) becomes 50 by 30 at the same origin.
Rect SXToolControllerGeometry::exportFrameForBounds(const Rect& bounds) {
    return Rect(bounds.origin, Size{bounds.size.width / 2, bounds.size.height / 2});
}

Rect SXToolControllerGeometry::exportFrameForSuperView(const QWidget* view) {
    if (!view) return Rect();
    // A widget's rect is in its own coordinates, so the result starts at (0, 0) wherever the view
    // sits in its parent.
    const QRect r = view->rect();
    return exportFrameForBounds(Rect(r.x(), r.y(), r.width(), r.height()));
}

Rect SXToolControllerGeometry::validRectForSuperRect(const Rect& rect) {
    return validRectForSuperRect(rect, Screens::shared().deepestScreen().frame);
}

Rect SXToolControllerGeometry::validRectForSuperRect(const Rect& rect, const Rect& screenFrame) {
    // Moves the rectangle and never resizes it. Example: on a screen from 0 to 1000, x 950 with
    // width 100 ends at 1050 and moves to 900. One wider than the screen still overhangs: it lines
    // up at the left if it began left of the screen, otherwise at the right.
    Rect out = rect;
    if (out.minX() < screenFrame.minX())
        out.origin.x += screenFrame.minX() - out.minX();
    else if (out.maxX() > screenFrame.maxX())
        out.origin.x -= out.maxX() - screenFrame.maxX();
    if (out.minY() < screenFrame.minY())
        out.origin.y += screenFrame.minY() - out.minY();
    else if (out.maxY() > screenFrame.maxY())
        out.origin.y -= out.maxY() - screenFrame.maxY();
    return out;
}

void SXToolControllerGeometry::customViewBorder(QWidget* view) {
    if (!view) return;
    // The property scopes the rule to this view; a plain style sheet border
    // would reach every child widget too.
    view->setProperty("sxCustomBorder", true);
    // A plain widget paints style sheet borders only with this attribute set.
    view->setAttribute(Qt::WA_StyledBackground, true);
    // Replaces whatever style sheet the view had before.
    view->setStyleSheet(
        QStringLiteral("*[sxCustomBorder=\"true\"] { border: 1px solid #B2D2CB; }"));
}

namespace {

// A clear image of the rectangle's size at the source's pixel ratio, the
// painter set to copy into it.
QImage clearImageLike(const QImage& source, const Rect& rect) {
    const double ratio = source.isNull() ? 1 : source.devicePixelRatio();
    // Points become whole pixels here: a width of 10.3 at ratio 2 gives 21. A size that rounds to
    // zero or less makes a null image, which the callers pass on.
    QImage out(
        QSize(int(std::lround(rect.width() * ratio)), int(std::lround(rect.height() * ratio))),
        QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return out;
    out.setDevicePixelRatio(ratio);
    // A new image's pixels are uninitialised, and a crop reaching past the source leaves some of
    // them unpainted.
    out.fill(Qt::transparent);
    return out;
}

}  // namespace

QImage SXToolControllerGeometry::cropImage(const QImage& image, const Rect& rect) {
    QImage out = clearImageLike(image, rect);
    if (out.isNull()) return out;
    QPainter painter(&out);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Shifting the source by the negative origin brings the rectangle's top-left corner to (0, 0):
    // a crop at (20, 10) draws the picture at (-20, -10), and the edges of the output cut off the
    // rest.
    painter.drawImage(QPointF(-rect.minX(), -rect.minY()), image);
    return out;
}

// Only the rectangle's size is used; its origin is ignored. The whole source is stretched to fill
// it, so proportions change when the ratios differ.
QImage SXToolControllerGeometry::resizeImage(const QImage& image, const Rect& rect) {
    QImage out = clearImageLike(image, rect);
    if (out.isNull()) return out;
    QPainter painter(&out);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, rect.width(), rect.height()), image);
    return out;
}

}  // namespace sx
