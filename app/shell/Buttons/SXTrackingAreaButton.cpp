/*
 * Switches the cursor as the mouse enters and leaves a push button.
 */
#include "app/shell/Buttons/SXTrackingAreaButton.h"

namespace sx {

SXTrackingAreaButton::SXTrackingAreaButton(QWidget* parent) : QPushButton(parent) {}

SXTrackingAreaButton::SXTrackingAreaButton(const QString& title, QWidget* parent)
    : QPushButton(title, parent) {}

void SXTrackingAreaButton::enterEvent(QEnterEvent* event) {
    QPushButton::enterEvent(event);
    setCursor(Qt::PointingHandCursor);
}

void SXTrackingAreaButton::leaveEvent(QEvent* event) {
    QPushButton::leaveEvent(event);
    // An explicit arrow, not unsetCursor(), so after the first leave the button no longer inherits
    // its parent's cursor.
    setCursor(Qt::ArrowCursor);
}

}  // namespace sx
