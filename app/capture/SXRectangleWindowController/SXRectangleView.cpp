/*
 * Draws the outline with its corner handles and tells which handle a point falls on. Painting and
 * hit testing both take their squares from edgePointSquare, so what is seen and what answers the
 * pointer agree. Points come in with y up, and paintEvent flips the squares to Qt's y down.
 */
#include "app/capture/SXRectangleWindowController/SXRectangleView.h"

#include <QPainter>

namespace sx {

namespace {
const QColor kOutlineColor("#FF7B7B");
}

SXRectangleView::SXRectangleView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    // The window under the view takes the mouse; the view only shows.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// In a 200 by 100 view corner 2 gives the square from (191, 91) to (201, 101). A number that is no
// corner gives a default Rect.
Rect SXRectangleView::edgePointSquare(int64_t corner, Size viewSize) {
    const double w = viewSize.width, h = viewSize.height;
    switch (corner) {
        case 0:
            return {-1, -1, kHandleSide, kHandleSide};
        case 1:
            return {w - 9, -1, kHandleSide, kHandleSide};
        case 2:
            return {w - 9, h - 9, kHandleSide, kHandleSide};
        case 3:
            return {-1, h - 9, kHandleSide, kHandleSide};
        default:
            return {};
    }
}

int64_t SXRectangleView::hitEdgePointForHitPoint(Point point, Size viewSize) {
    for (int64_t corner = 0; corner < 4; ++corner) {
        if (edgePointSquare(corner, viewSize).contains(point)) return corner;
    }
    return kNoEdgePoint;
}

int64_t SXRectangleView::hitEdgePointForHitPoint(Point point) const {
    return hitEdgePointForHitPoint(point, Size{double(width()), double(height())});
}

void SXRectangleView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const double w = width(), h = height();
    QPen pen(kOutlineColor);
    pen.setWidthF(kLineWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The pen straddles the rectangle's line, so an inset of 4 with a width of 4 paints the band
    // from 2 to 6 points inside the edge.
    painter.drawRect(QRectF(4, 4, w - 8, h - 8));
    // The handles are symmetric, so y up and Qt's y down draw the same.
    painter.setPen(Qt::NoPen);
    painter.setBrush(kOutlineColor);
    for (int64_t corner = 0; corner < 4; ++corner) {
        const Rect square = edgePointSquare(corner, Size{w, h});
        painter.drawRect(QRectF(square.minX(), h - square.maxY(), square.width(), square.height()));
    }
}

}  // namespace sx
