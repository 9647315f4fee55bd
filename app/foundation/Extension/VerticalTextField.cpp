/*
 * Replaces QLabel's own painting: paintEvent draws the frame, then the text in the rectangle from
 * titleRectForBounds, and both use textFlags so that measured and drawn text wrap alike.
 */
#include "app/foundation/Extension/VerticalTextField.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

namespace sx {

VerticalTextField::VerticalTextField(QWidget* parent) : QLabel(parent) {}

VerticalTextField::VerticalTextField(const QString& text, QWidget* parent) : QLabel(text, parent) {}

int VerticalTextField::textFlags() const {
    // The mask drops the label's vertical alignment, because titleRectForBounds does the vertical
    // placing.
    int flags = int(alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop;
    if (wordWrap()) flags |= Qt::TextWordWrap;
    return flags;
}

QRectF VerticalTextField::titleRectForBounds(const QRectF& bounds) const {
    const QMargins m = contentsMargins();
    QRectF rect = bounds.adjusted(m.left() + margin(), m.top() + margin(), -(m.right() + margin()),
                                  -(m.bottom() + margin()));
    if (indent() > 0) rect.adjust(indent(), 0, -indent(), 0);
    const QFontMetricsF metrics(font());
    // Width limits the text while the height of 1e6 leaves wrapped lines room to grow.
    const QRectF text =
        metrics.boundingRect(QRectF(rect.x(), 0, rect.width(), 1e6), textFlags(), this->text());
    if (text.height() < rect.height()) {
        // A text 20 high in a rectangle 50 high moves down by (50 - 20) / 2 = 15.
        rect.moveTop(rect.top() + (rect.height() - text.height()) / 2);
        rect.setHeight(text.height());
    }
    return rect;
}

void VerticalTextField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    painter.setFont(font());
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    painter.drawText(titleRectForBounds(QRectF(rect())), textFlags(), text());
}

}  // namespace sx
