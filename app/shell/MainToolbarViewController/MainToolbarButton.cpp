/*
 * Paints a toolbar button in three layers: a background pattern or colour, the base button's own
 * drawing, then an optional border. The setters only store their value and ask for a repaint.
 */
#include "app/shell/MainToolbarViewController/MainToolbarButton.h"

#include <QPainter>

namespace sx {

MainToolbarButton::MainToolbarButton(uint64_t tag, QWidget* parent)
    : SXToolBarButton(parent), tag_(tag) {}

void MainToolbarButton::setLayerBackgroundColor(const QColor& color) {
    layerBackground_ = color;
    // A pattern left in place would hide the new colour.
    layerPattern_ = QImage();
    update();
}

void MainToolbarButton::setLayerBackgroundImage(const QImage& pattern) {
    layerPattern_ = pattern;
    update();
}

void MainToolbarButton::setBorder(bool border) {
    border_ = border;
    update();
}

void MainToolbarButton::paintEvent(QPaintEvent* event) {
    {
        // The inner block ends this painter before the base class paints on the same widget.
        QPainter painter(this);
        if (!layerPattern_.isNull()) {
            painter.fillRect(rect(), QBrush(layerPattern_));
        } else if (layerBackground_.isValid() && layerBackground_.alpha() > 0) {
            painter.fillRect(rect(), layerBackground_);
        }
    }
    SXToolBarButton::paintEvent(event);
    if (border_) {
        QPainter painter(this);
        painter.setPen(QPen(Qt::gray, 1));
        // The half-pixel inset keeps the line inside: at width 20 it runs from 0.5 to 19.5.
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

}  // namespace sx
