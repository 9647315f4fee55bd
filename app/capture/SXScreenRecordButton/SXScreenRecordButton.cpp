#include "app/capture/SXScreenRecordButton/SXScreenRecordButton.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPalette>

namespace sx {

SXScreenRecordButton::SXScreenRecordButton(QWidget* parent)
    : SXScreenRecordButton(QString(), parent) {}

SXScreenRecordButton::SXScreenRecordButton(const QString& title, QWidget* parent)
    : SXButton1(title, parent) {
    setNormalColor(Qt::transparent);
    setHighlightedColor(QColor(kHighlightedColor));
    setDownColor(QColor(kDownColor));
    setContentTintColor(QColor(kContentTintColor));
    // The idle look is the normal colour, not the plain button's.
    QEvent leave(QEvent::Leave);
    SXButton1::leaveEvent(&leave);
}

void SXScreenRecordButton::setContentTintColor(const QColor& color) {
    contentTint_ = color;
    QPalette palette = this->palette();
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, color);
    setPalette(palette);
}

void SXScreenRecordButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) setContentTintColor(Qt::white);
    SXButton1::mousePressEvent(event);
}

void SXScreenRecordButton::mouseReleaseEvent(QMouseEvent* event) {
    SXButton1::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    setContentTintColor(QColor(kContentTintColor));
    // The press has ended wherever the mouse is: the button takes the
    // highlighted colour, as it would under the mouse.
    QEnterEvent enter{QPointF(), QPointF(), QPointF()};
    SXButton1::enterEvent(&enter);
}

}  // namespace sx
