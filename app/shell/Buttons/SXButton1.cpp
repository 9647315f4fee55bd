/*
 * Paints a push button entirely by itself from one current background colour. Construction, mouse
 * events and the public colour setter write that colour, and each later change schedules a
 * repaint. Hover changes depend on the tracking flag, which the constructor turns on, while press
 * and release changes do not. A helper at the end builds a dialog row from two such buttons.
 */
#include "app/shell/Buttons/SXButton1.h"

#include <QHBoxLayout>
#include <QPalette>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/foundation/Extension/Color+HexString.h"

namespace sx {
namespace {

QColor hexColor(const char* text) {
    // Text that cannot be parsed gives an invalid colour instead of an error.
    return colorWithHexString(text).value_or(QColor());
}

}  // namespace

SXButton1::SXButton1(QWidget* parent) : SXButton1(QString(), parent) {}

SXButton1::SXButton1(const QString& title, QWidget* parent)
    : QPushButton(title, parent),
      normalColor_(hexColor(kButton1NormalColor)),
      highlightedColor_(hexColor(kButton1HighlightedColor)),
      downColor_(hexColor(kButton1DownColor)),
      background_(hexColor(kButton1NormalColor)),
      border_(hexColor(kButton1BorderColor)) {
    setFlat(true);
    addEnterAndExitAction();
}

void SXButton1::setBackground(const QColor& color) {
    background_ = color;
    update();
}

void SXButton1::enterEvent(QEnterEvent* event) {
    QPushButton::enterEvent(event);
    // The hover colours are read here, at the event, so a colour set through setHighlightedColor
    // shows only from the next enter or release inside.
    if (tracking_) setBackground(highlightedColor_);
}

void SXButton1::leaveEvent(QEvent* event) {
    QPushButton::leaveEvent(event);
    if (tracking_) setBackground(normalColor_);
}

void SXButton1::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) setBackground(downColor_);
    QPushButton::mousePressEvent(event);
}

// After the click the button looks hovered again when the mouse is still on
// it; released elsewhere, it stays down until the mouse next enters or
// leaves.
void SXButton1::mouseReleaseEvent(QMouseEvent* event) {
    // The base class emits clicked() in this call, so connected slots run before the hovered
    // colour is set.
    QPushButton::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        setBackground(highlightedColor_);
    }
}

void SXButton1::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The border lies inside the bounds, as a layer border does.
    const double inset = kButton1BorderWidth / 2;
    // The pen is centred on its path, so half its width is taken off each side: with width 1, a
    // 100x30 button gets a 99x29 box starting at (0.5, 0.5).
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath outline;
    outline.addRoundedRect(box, kButton1CornerRadius, kButton1CornerRadius);
    painter.fillPath(outline, background_);
    QPen pen(border_);
    pen.setWidthF(kButton1BorderWidth);
    painter.setPen(pen);
    painter.drawPath(outline);

    QColor title =
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    painter.setPen(title);
    painter.setFont(font());
    // The mnemonic flag draws "&Save" as "Save" with the S underlined, as the base class's
    // painting is not used.
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
}

DialogButtonRow makeDialogButtonRow(QWidget* parent, const QString& cancelTitle,
                                    const QString& doneTitle) {
    // The layout has no parent yet: the caller has to install it in a widget or another layout,
    // which then owns it.
    DialogButtonRow row{new QHBoxLayout, new SXButton1(cancelTitle, parent),
                        new SXButton1(doneTitle, parent)};
    row.layout->addStretch();
    for (auto* button : {row.cancel, row.done}) {
        QPalette palette = button->palette();
        // Without a colour group this sets the role for all groups, so a disabled button's title
        // is black too.
        palette.setColor(QPalette::ButtonText, Qt::black);
        button->setPalette(palette);
        button->setMinimumWidth(90);
        row.layout->addWidget(button);
    }
    return row;
}

}  // namespace sx
