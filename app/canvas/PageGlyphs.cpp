/*
 * Draws each glyph as a vector path on a 24-point square and fills it into a transparent pixmap.
 * pageGlyph gathers four such pixmaps into one icon, a light and a grey one at each of the pixel
 * ratios 1 and 2.
 */
#include "app/canvas/PageGlyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace sx {
namespace {

constexpr int kSide = 24;  // points
const QColor kInk(0xE8, 0xE8, 0xE8);
const QColor kDisabledInk(0x80, 0x80, 0x80);

// The tip sits at mid-height and the base runs from 5 to 19, so the order of the arguments sets
// the direction: (7, 17) points left, (17, 7) points right.
QPainterPath triangle(double tipX, double baseX) {
    QPainterPath path;
    path.moveTo(tipX, 12);
    path.lineTo(baseX, 5);
    path.lineTo(baseX, 19);
    path.closeSubpath();
    return path;
}

QPainterPath shape(PageGlyph glyph) {
    QPainterPath path;
    switch (glyph) {
        case PageGlyph::First:
            path.addRect(5, 5, 2.5, 14);
            path.addPath(triangle(8.5, 18));
            break;
        case PageGlyph::Previous:
            path.addPath(triangle(7, 17));
            break;
        case PageGlyph::Next:
            path.addPath(triangle(17, 7));
            break;
        case PageGlyph::Last:
            path.addPath(triangle(15.5, 6));
            path.addRect(16.5, 5, 2.5, 14);
            break;
        case PageGlyph::Insert:
            path.addRect(5, 10.75, 14, 2.5);
            path.addRect(10.75, 5, 2.5, 14);
            break;
        case PageGlyph::Delete:
            path.addRect(5, 10.75, 14, 2.5);
            break;
        case PageGlyph::Unfold:
            path.moveTo(16, 12);
            path.lineTo(9, 4);
            path.lineTo(9, 20);
            path.closeSubpath();
            break;
    }
    return path;
}

QPixmap render(PageGlyph glyph, QColor ink, double ratio) {
    QPixmap pixmap(QSize(kSide, kSide) * ratio);
    // Set before the painter is made, so that painting is in points: at ratio 2 the pixmap has 48
    // pixels a side, yet the 24-point path still fills it.
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's pixels are undefined until filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape(glyph), ink);
    return pixmap;
}

}  // namespace

QIcon pageGlyph(PageGlyph glyph) {
    QIcon icon;
    for (const double ratio : {1.0, 2.0}) {
        icon.addPixmap(render(glyph, kInk, ratio), QIcon::Normal);
        icon.addPixmap(render(glyph, kDisabledInk, ratio), QIcon::Disabled);
    }
    return icon;
}

}  // namespace sx
