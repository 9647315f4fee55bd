/*
 * Resolves a button's state image by name and paints it, shrinking but never enlarging it to fit
 * the bounds.
 */
#include "app/shell/Buttons/ButtonImage.h"

#include <algorithm>

#include "app/foundation/Extension/Image+Exif.h"

namespace sx {

QImage stateImage(const std::string& imageName, const char* suffix) {
    if (imageName.empty()) return QImage();
    return imageWithName(imageName + suffix);
}

void paintButtonImage(QPainter& painter, const QRect& bounds, const QImage& image, bool enabled) {
    if (image.isNull() || bounds.isEmpty()) return;
    // Device-independent size: a 48-pixel-wide image with a pixel ratio of 2 counts as 24 wide.
    QSizeF size = image.deviceIndependentSize();
    if (size.width() > bounds.width() || size.height() > bounds.height()) {
        // A 48x24 image in 24x24 bounds becomes 24x12.
        size.scale(QSizeF(bounds.size()), Qt::KeepAspectRatio);
    }
    QRectF target(QPointF(), size);
    target.moveCenter(QRectF(bounds).center());
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!enabled) painter.setOpacity(0.5);
    painter.drawImage(target, image);
    painter.restore();
}

}  // namespace sx
