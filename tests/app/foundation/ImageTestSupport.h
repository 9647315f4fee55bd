#pragma once
// Small image makers and comparisons for the image tests.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <functional>

namespace sx::test {

// An image whose every pixel is given by the function.
inline QImage makeImage(int w, int h, const std::function<QColor(int, int)>& color,
                        QImage::Format format = QImage::Format_ARGB32) {
    QImage image(w, h, format);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.setPixelColor(x, y, color(x, y));
    return image;
}

inline QImage solidImage(int w, int h, const QColor& c,
                         QImage::Format format = QImage::Format_ARGB32) {
    return makeImage(
        w, h, [&](int, int) { return c; }, format);
}

// The largest difference of any channel (alpha included) between two images
// of the same size, compared unpremultiplied; 256 when the sizes differ.
inline int maxChannelDiff(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 256;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int worst = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return worst;
}

// A pixel as an unpremultiplied colour, whatever the format.
inline QRgb argbAt(const QImage& image, int x, int y) {
    return image.convertToFormat(QImage::Format_ARGB32).pixel(x, y);
}

}  // namespace sx::test
