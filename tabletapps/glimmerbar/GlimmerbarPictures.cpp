/*
 * Paints each picture as vector shapes in a box of 24 units and scales that box to the size asked
 * for. The public function picks the shape and colours by name, and the helpers restore the
 * painter so that later drawing starts from the plain box.
 */
#include "tabletapps/glimmerbar/GlimmerbarPictures.h"

#include <QPainter>
#include <QPainterPath>

namespace sx {
namespace {

// A pen lying from bottom-left to top-right in a 24-unit box.
void drawPen(QPainter& p, const QColor& body, const QColor& tip) {
    p.save();
    // Moving the origin to the middle of the box makes the rotation turn the shape about its own
    // centre; the coordinates below are relative to it.
    p.translate(12, 12);
    p.rotate(-45);
    QPainterPath barrel;
    barrel.addRoundedRect(QRectF(-4, -10.5, 8, 15), 2, 2);
    p.fillPath(barrel, body);
    QPainterPath cone;
    cone.moveTo(-4, 4.5);
    cone.lineTo(4, 4.5);
    cone.lineTo(0, 11);
    cone.closeSubpath();
    p.fillPath(cone, tip);
    p.fillRect(QRectF(-4, -6.5, 8, 1.2), tip);
    p.restore();
}

void drawEraser(QPainter& p) {
    p.save();
    p.translate(12, 12);
    p.rotate(-45);
    QPainterPath block;
    block.addRoundedRect(QRectF(-5, -9, 10, 18), 2, 2);
    p.fillPath(block, QColor("#E86A8A"));
    QPainterPath rubber;
    rubber.addRoundedRect(QRectF(-5, 2, 10, 7), 2, 2);
    p.fillPath(rubber, QColor("#F6F6F6"));
    p.setPen(QPen(QColor("#3A3A3A"), 1.2));
    p.setBrush(Qt::NoBrush);
    // The outline and dividing line come after both fills, which would otherwise cover their inner
    // halves.
    p.drawRoundedRect(QRectF(-5, -9, 10, 18), 2, 2);
    p.drawLine(QPointF(-5, 2), QPointF(5, 2));
    p.restore();
}

}  // namespace

QPixmap glimmerbarPicture(const QString& name, int size, qreal devicePixelRatio) {
    if (name != "Tablet24" && name != "Eraser24" && name != "Unknown24") return {};
    // Size 96 at ratio 2 allocates 192 x 192 pixels. Setting the ratio keeps the painter in units
    // of 96, so the scale below is 96 / 24 = 4 at either ratio.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 24.0, size / 24.0);
    if (name == "Tablet24") {
        drawPen(p, QColor("#2F6FD6"), QColor("#D8DEE8"));
    } else if (name == "Eraser24") {
        drawEraser(p);
    } else {
        drawPen(p, QColor("#A8A8A8"), QColor("#7A7A7A"));
        QFont font;
        font.setPixelSize(14);
        font.setBold(true);
        p.setFont(font);
        p.setPen(QColor("#D04020"));
        p.drawText(QRectF(10, -1, 14, 16), Qt::AlignCenter, "?");
    }
    return pixmap;
}

}  // namespace sx
