/*
 * Makes the system's general font at a given size; a size of zero or less keeps the system's own.
 */
#include "app/foundation/Extension/Font+Pixel.h"

#include <QFontDatabase>

namespace sx {

QFont systemFontOfSize(double pointSize) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (pointSize > 0) font.setPointSizeF(pointSize);
    return font;
}

QFont systemFontOfPixel(double pixels) {
    return systemFontOfSize(pixels / 0.523);
}

}  // namespace sx
