/*
 * Draws a string with QPainter inside the layer's bounds. The setters return early on an equal
 * value and otherwise store it and call setNeedsDisplay(), so repeating a value costs no redraw.
 * Drawing adjusts a copy of the font and turns the y axis over, because Qt lays text out downward.
 */
#include "platform/layers/TextLayer.h"

#include <QPaintDevice>

namespace sx {

TextLayer::TextLayer() {
    font_.setPointSizeF(36);
}

void TextLayer::setString(std::string s) {
    if (s == string_) return;
    string_ = std::move(s);
    text_ = QString::fromStdString(string_);
    setNeedsDisplay();
}

void TextLayer::setFont(const QFont& f) {
    if (f == font_) return;
    font_ = f;
    setNeedsDisplay();
}

void TextLayer::setForegroundColor(const QColor& c) {
    if (c == foreground_) return;
    foreground_ = c;
    setNeedsDisplay();
}

void TextLayer::setAlignment(TextAlignment a) {
    if (a == alignment_) return;
    alignment_ = a;
    setNeedsDisplay();
}

void TextLayer::setWrapped(bool w) {
    if (w == wrapped_) return;
    wrapped_ = w;
    setNeedsDisplay();
}

void TextLayer::drawInContext(QPainter& painter) {
    if (text_.isEmpty() || foreground_.alpha() == 0) return;
    const QRectF b = LayerBox::of(bounds()).toQRectF();
    if (b.isEmpty()) return;

    // One unit per point whatever the device's resolution.
    QFont f = font_;
    // pointSizeF() is -1 for a font sized in pixels; its pixel size is then used as the number of
    // units.
    const double size = f.pointSizeF() > 0 ? f.pointSizeF() : f.pixelSize();
    const int dpi = painter.device()->logicalDpiY();
    // Qt scales points by dpi / 72, which this cancels: 36 at 96 dpi becomes 27, drawn 36 units
    // tall.
    if (size > 0 && dpi > 0) f.setPointSizeF(size * 72.0 / dpi);

    // The layer clips to its bounds itself.
    int flags = Qt::AlignTop | Qt::TextDontClip;
    switch (alignment_) {
        case TextAlignment::Natural:
            flags |= Qt::AlignLeading;
            break;
        case TextAlignment::Left:
            flags |= Qt::AlignLeft;
            break;
        case TextAlignment::Right:
            flags |= Qt::AlignRight;
            break;
        case TextAlignment::Center:
            flags |= Qt::AlignHCenter;
            break;
        case TextAlignment::Justified:
            flags |= Qt::AlignJustify;
            break;
    }
    if (wrapped_) flags |= Qt::TextWordWrap;

    // Glyphs are laid out top-down; flip locally so the text reads upright.
    painter.translate(0, b.top() + b.bottom());
    // With the shift above, y becomes top + bottom - y, so the bounds map onto themselves: for 10
    // to 50, 10 lands on 50. drawText can then take the same rectangle.
    painter.scale(1, -1);
    painter.setFont(f);
    painter.setPen(foreground_);
    painter.drawText(b, flags, text_);
}

}  // namespace sx
