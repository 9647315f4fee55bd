/*
 * Tints a progress bar with a graphics effect that repaints its rendered pixels in one opaque
 * colour. A bar that already carries this effect is recoloured; otherwise a new one is installed.
 */
#include "app/foundation/Extension/ProgressIndicator+Additions.h"

#include <QPainter>

namespace sx {

ColorClampEffect::ColorClampEffect(const QColor& color, QObject* parent)
    : QGraphicsEffect(parent), color_(color.toRgb()) {
    // Source-in multiplies the two alphas, so a translucent colour would thin the bar's own alpha.
    color_.setAlpha(255);
}

void ColorClampEffect::setColor(const QColor& color) {
    color_ = color.toRgb();
    color_.setAlpha(255);
    update();
}

void ColorClampEffect::draw(QPainter* painter) {
    QPoint offset;
    QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (pixmap.isNull()) return;
    {
        // The inner block ends this painter before the pixmap is drawn.
        QPainter tint(&pixmap);
        // Source-in keeps each pixel's alpha and replaces its colour.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(pixmap.rect(), color_);
    }
    painter->drawPixmap(offset, pixmap);
}

void setIndicatorColor(QProgressBar* indicator, const QColor& color) {
    if (!indicator || !color.isValid()) return;
    if (auto* effect = qobject_cast<ColorClampEffect*>(indicator->graphicsEffect())) {
        effect->setColor(color);
        return;
    }
    // The indicator owns the effect.
    indicator->setGraphicsEffect(new ColorClampEffect(color, indicator));
}

}  // namespace sx
