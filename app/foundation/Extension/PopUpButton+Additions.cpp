/*
 * Fits a combo box to its current title and shifts its top edge so that the bottom edge stays put.
 */
#include "app/foundation/Extension/PopUpButton+Additions.h"

#include <QFontMetricsF>
#include <cmath>

namespace sx {

void dynamicSizingForFittingContent(QComboBox* button) {
    if (!button) return;
    const QFontMetricsF metrics(button->font());
    const QString title = button->currentIndex() >= 0 ? button->currentText() : QString();
    int width;
    int height;
    if (!title.isEmpty()) {
        const QSizeF size = metrics.size(0, title);
        width = int(std::floor(size.width() + 24));
        height = int(std::floor(size.height()));
    } else {
        width = 36;
        height = int(std::floor(metrics.size(0, QStringLiteral("Temp")).height()));
    }
    const QRect frame = button->geometry();
    // Qt's y grows downwards: at y 10 and height 30 the bottom is 40, so a new height of 16 needs
    // y 24.
    const int bottom = frame.y() + frame.height();
    button->setGeometry(frame.x(), bottom - height, width, height);
}

}  // namespace sx
