/*
 * Paints the mask, cross-hair and selection from three public points, and passes pointer events on
 * to the delegate. The view does not change those points itself: the delegate sets them in answer
 * to the events and then asks for a repaint. Qt's y-down positions are flipped on the way in by
 * windowPoint() and flipped back when painting.
 */
#include "app/capture/VXSnapshotWindowController/VXSnapshotContentView.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "app/capture/VXSnapshotWindowController/VXSnapshotWindow.h"

namespace sx {

// Single precision can change the result: 0.49999999 becomes 0.5 as a float and rounds to 1, where
// a double would give 0.
double snapshotRound(double value) {
    return static_cast<double>(std::round(static_cast<float>(value)));
}

VXSnapshotContentView::VXSnapshotContentView(const Rect& frame, const QColor& lineColor,
                                             QWidget* parent)
    : QWidget(parent), lineColor_(lineColor.isValid() ? lineColor : QColor(Qt::white)) {
    setGeometry(0, 0, static_cast<int>(frame.width()), static_cast<int>(frame.height()));
    // Without tracking, Qt sends moves only while a button is held, and the cross-hair would not
    // follow the free pointer.
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    setShowingCursor(Qt::CrossCursor);
}

void VXSnapshotContentView::setLineColor(const QColor& color) {
    lineColor_ = color.isValid() ? color : QColor(Qt::white);
    update();
}

void VXSnapshotContentView::setShowingCursor(Qt::CursorShape shape) {
    setCursor(shape);
}

// The drag may run in any direction: from (300, 200) to (100, 500) gives origin (100, 200), width
// 200 and height 300.
Rect VXSnapshotContentView::getShotViewRect() const {
    if (beginPoint == kUnset || endPoint == kUnset) return Rect{};
    if (beginPoint.x == endPoint.x || beginPoint.y == endPoint.y) return Rect{};
    return Rect{snapshotRound(std::min(beginPoint.x, endPoint.x)),
                snapshotRound(std::min(beginPoint.y, endPoint.y)),
                snapshotRound(std::abs(endPoint.x - beginPoint.x)),
                snapshotRound(std::abs(endPoint.y - beginPoint.y))};
}

// In a view 900 high, Qt's (10.4, 100.2) becomes (10, 800): the flip comes before the rounding.
Point VXSnapshotContentView::windowPoint(QPointF qtPoint) const {
    return {snapshotRound(qtPoint.x()), snapshotRound(height() - qtPoint.y())};
}

void VXSnapshotContentView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Source mode replaces pixels instead of blending, so the mask keeps exactly its own alpha.
    // The cut-out below needs it too, since blending a transparent colour changes nothing.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    auto* overlay = qobject_cast<VXSnapshotWindow*>(window());
    painter.fillRect(rect(), overlay ? overlay->maskColor() : QColor(0, 0, 0, 128));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

    // An unset move point lies at -1: the lines fall outside the view.
    const double h = height();
    const double crossX = movePoint.x;
    const double crossY = h - movePoint.y;
    painter.setPen(QPen(lineColor_, 1));
    painter.drawLine(QPointF(0, crossY), QPointF(width(), crossY));
    painter.drawLine(QPointF(crossX, 0), QPointF(crossX, h));

    const Rect selection = getShotViewRect();
    if (selection.isEmpty()) return;
    // maxY is the upper edge with y up, so it gives Qt's top: in a view 900 high, a selection from
    // y 200 to 500 starts at 400.
    const QRectF cut(selection.minX(), h - selection.maxY(), selection.width(), selection.height());
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(cut, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The pen is centred on the edge, so half of its width lies inside the selection.
    painter.setPen(QPen(lineColor_, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(cut);
}

void VXSnapshotContentView::mousePressEvent(QMouseEvent* event) {
    if (!delegate_) return;
    const Point p = windowPoint(event->position());
    if (event->button() == Qt::RightButton) {
        delegate_->snapshotContentViewRightMouseDown(*this, p);
    } else if (event->button() == Qt::LeftButton) {
        delegate_->mouseDown(p);
    }
}

void VXSnapshotContentView::mouseMoveEvent(QMouseEvent* event) {
    if (!delegate_) return;
    const Point p = windowPoint(event->position());
    // A move event has no button of its own, so the held buttons tell a drag from a plain move.
    if (event->buttons() & Qt::LeftButton) {
        delegate_->mouseDragged(p);
    } else {
        delegate_->mouseMoved(p);
    }
}

void VXSnapshotContentView::mouseReleaseEvent(QMouseEvent* event) {
    if (!delegate_ || event->button() != Qt::LeftButton) return;
    delegate_->mouseUp(windowPoint(event->position()));
}

}  // namespace sx
