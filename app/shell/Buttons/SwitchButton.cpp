/*
 * Draws a two-state switch whose state is simply which base image name it holds. Changing the
 * state or receiving a mouse event looks up the image for that name and a suffix, stores it and
 * repaints. The state is separate from Qt's checked property, and a click does not flip it here:
 * whoever handles the click calls selected() or unselected().
 */
#include "app/shell/Buttons/SwitchButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QtDebug>

#include "app/shell/Buttons/ButtonImage.h"

namespace sx {

SwitchButton::SwitchButton(QWidget* parent) : QAbstractButton(parent) {
    unselected();
    addEnterAndExitAction();
}

void SwitchButton::selected() {
    imageName_ = kSwitchOnImageName;
    showStateImage(kNormalSuffix);
}

void SwitchButton::unselected() {
    imageName_ = kSwitchOffImageName;
    // The normal image is shown even under the mouse; during a click, the release handler then
    // replaces it with the pressed one.
    showStateImage(kNormalSuffix);
}

void SwitchButton::showStateImage(const char* suffix) {
    image_ = stateImage(imageName_, suffix);
    update();
}

void SwitchButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    if (!tracking_) return;
    showStateImage(kHighlightedSuffix);
    qDebug("SwitchButton mouseEntered: %s%s", imageName_.c_str(), kHighlightedSuffix);
}

void SwitchButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    if (!tracking_) return;
    showStateImage(kNormalSuffix);
}

// The click (and with it the action, which may switch the state) comes
// first; the pressed image is then the one of the state that holds.
void SwitchButton::mouseReleaseEvent(QMouseEvent* event) {
    QAbstractButton::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) showStateImage(kSelectedSuffix);
}

QSize SwitchButton::sizeHint() const {
    // Without an image the switch still asks for 40x22, so a layout leaves room for it.
    return image_.isNull() ? QSize(40, 22) : image_.deviceIndependentSize().toSize();
}

void SwitchButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintButtonImage(painter, rect(), image_, isEnabled());
}

}  // namespace sx
