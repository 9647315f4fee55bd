/*
 * Runs an image button whose look is two independent layers: a background colour and an image
 * found by base name plus state suffix. Enter and leave events change both and then tell the
 * delegate, but only while tracking is on; a left press changes the image regardless of tracking.
 * Painting draws the background first, then the image or, when checked, its alternate.
 */
#include "app/shell/Buttons/SXToolBarButton.h"

#include <QMouseEvent>
#include <QPainter>

#include "app/shell/Buttons/ButtonImage.h"

namespace sx {

SXToolBarButton::SXToolBarButton(QWidget* parent) : QAbstractButton(parent) {}

void SXToolBarButton::setImage(const QImage& image) {
    image_ = image;
    update();
}

void SXToolBarButton::setAlternateImage(const QImage& image) {
    alternateImage_ = image;
    update();
}

void SXToolBarButton::addEnterAndExitAction() {
    tracking_ = true;
}

void SXToolBarButton::removeEnterAndExitAction() {
    // Only later events are affected: a button hovered at this moment keeps its look until
    // showNormalAppearance or another setter changes it.
    tracking_ = false;
}

void SXToolBarButton::setBackground(const QColor& color) {
    background_ = color;
    update();
}

void SXToolBarButton::showHoverColor() {
    setBackground(bgColor_);
}

void SXToolBarButton::unhoverColor() {
    setBackground(Qt::transparent);
}

void SXToolBarButton::showNormalAppearance() {
    unhoverColor();
    showStateImage(kNormalSuffix);
}

bool SXToolBarButton::canHoverAction() const {
    // While checked with an alternate image, the button paints that one, so hovering leaves the
    // hidden normal image alone.
    return !isChecked() || alternateImage_.isNull();
}

void SXToolBarButton::showStateImage(const char* suffix) {
    const QImage state = stateImage(imageName_, suffix);
    // A missing state image, or an empty base name, leaves the image given through setImage in
    // place.
    if (!state.isNull()) setImage(state);
}

void SXToolBarButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    if (!tracking_) return;
    if (bgColor_.isValid()) showHoverColor();
    if (canHoverAction()) showStateImage(kHighlightedSuffix);
    if (delegate_) delegate_->toolbarButtonEnter(this);
}

void SXToolBarButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    if (!tracking_) return;
    unhoverColor();
    if (canHoverAction()) showStateImage(kNormalSuffix);
    if (delegate_) delegate_->toolbarButtonExit(this);
}

void SXToolBarButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !forbidMouseDownAppearance_) {
        // No release handler undoes this: the pressed image stays until the mouse leaves a tracked
        // button or another image is set.
        showStateImage(kSelectedSuffix);
    }
    QAbstractButton::mousePressEvent(event);
}

QSize SXToolBarButton::sizeHint() const {
    // Measured from the normal image even while the alternate is shown, with 24x24 as the fallback
    // when there is none.
    const QSizeF size = image_.isNull() ? QSizeF(24, 24) : image_.deviceIndependentSize();
    return size.toSize();
}

void SXToolBarButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (background_.isValid() && background_.alpha() > 0) painter.fillRect(rect(), background_);
    // A pressed button draws no highlight of its own: its images show the
    // states.
    const bool alternate = isChecked() && !alternateImage_.isNull();
    paintButtonImage(painter, rect(), alternate ? alternateImage_ : image_, isEnabled());
}

}  // namespace sx
