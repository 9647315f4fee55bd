/*
 * Cuts pictures out of screen_, a prepared image, and logs each request in grabs_, including those
 * that yield a null image. belowWindow is only logged and does not change the picture.
 */
#include "tests/support/FakeScreenGrabber.h"

#include <cmath>

namespace sx::test {

QImage FakeScreenGrabber::grab(const Rect& rect, uint32_t belowWindow) {
    grabs_.push_back({rect, belowWindow});
    const Rect inset = rect.insetBy(1, 1);
    if (rect.isEmpty() || inset.isEmpty() || screen_.isNull()) return {};
    // Rect counts y from the bottom, QImage from the top. On a screen 200 high, an inset with maxY
    // 69 starts at row 131.
    const QRect part(int(std::lround(inset.minX())),
                     int(std::lround(screen_.height() - inset.maxY())),
                     int(std::lround(inset.width())), int(std::lround(inset.height())));
    QImage picture(part.size(), QImage::Format_ARGB32_Premultiplied);
    // Parts of the rectangle beyond the screen stay black.
    picture.fill(Qt::black);
    for (int y = 0; y < part.height(); ++y)
        for (int x = 0; x < part.width(); ++x)
            if (screen_.valid(part.x() + x, part.y() + y))
                picture.setPixel(x, y, screen_.pixel(part.x() + x, part.y() + y));
    return picture;
}

QImage FakeScreenGrabber::grabScreen(uint32_t belowWindow) {
    return grab(Rect(0, 0, screen_.width(), screen_.height()), belowWindow);
}

}  // namespace sx::test
