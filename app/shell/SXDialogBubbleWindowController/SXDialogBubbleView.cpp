#include "app/shell/SXDialogBubbleWindowController/SXDialogBubbleView.h"

#include <QPainter>

namespace sx {
namespace {

constexpr double kCornerRadius = 17;
// A quarter circle as one cubic: control points 0.5523 of the radius from
// the ends, that is 7.61 from the corner itself.
constexpr double kControlFromCorner = 7.61;
constexpr double kPointerHalfHeight = 10;
constexpr double kBodyLeftExtra = 4;

}  // namespace

QPainterPath bubbleOutline(QSizeF size, const EdgeInsets& insets, bool leftBubble) {
    const double w = size.width();
    const double h = size.height();
    const double left = insets.left + kBodyLeftExtra;
    const double right = w - insets.right;
    const double top = insets.top;
    const double bottom = h - insets.bottom;
    const double r = kCornerRadius;
    const double c = kControlFromCorner;
    const double mid = h / 2;

    // Clockwise in a top-down view, starting after the top-left corner.
    QPainterPath path;
    path.moveTo(left + r, top);
    path.lineTo(right - r, top);
    path.cubicTo(right - c, top, right, top + c, right, top + r);
    if (!leftBubble) {
        path.lineTo(right, mid - kPointerHalfHeight);
        path.lineTo(w, mid);
        path.lineTo(right, mid + kPointerHalfHeight);
    }
    path.lineTo(right, bottom - r);
    path.cubicTo(right, bottom - c, right - c, bottom, right - r, bottom);
    path.lineTo(left + r, bottom);
    path.cubicTo(left + c, bottom, left, bottom - c, left, bottom - r);
    if (leftBubble) {
        path.lineTo(left, mid + kPointerHalfHeight);
        path.lineTo(0, mid);
        path.lineTo(left, mid - kPointerHalfHeight);
    }
    path.lineTo(left, top + r);
    path.cubicTo(left, top + c, left + c, top, left + r, top);
    path.closeSubpath();
    return path;
}

SXDialogBubbleView::SXDialogBubbleView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void SXDialogBubbleView::setLeftBubble(bool left) {
    leftBubble_ = left;
    update();
}

void SXDialogBubbleView::setContentEdgeInsets(const EdgeInsets& insets) {
    insets_ = insets;
    update();
}

void SXDialogBubbleView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath outline = bubbleOutline(QSizeF(size()), insets_, leftBubble_);
    // Stroked first, then filled: the fill covers the inner half of the line.
    painter.strokePath(outline, QPen(Qt::black, 1));
    painter.fillPath(outline, Qt::white);
}

}  // namespace sx
