/*
 * Keeps a small count button placed over the corner of its owner. Both the count setter and the
 * owner's move, resize, reparent, show and hide events end in one placement routine, which picks
 * the badge's parent, position and visibility afresh. The badge is normally a sibling, so Qt
 * neither moves nor hides it along with the button; that routine has to.
 */
#include "app/shell/Buttons/SXBadgeButton.h"

#include <QEvent>

#include "app/foundation/Extension/Font+Pixel.h"

namespace sx {

SXBadgeButton::SXBadgeButton(QWidget* parent) : SXBadgeButton(QString(), parent) {}

SXBadgeButton::SXBadgeButton(const QString& title, QWidget* parent) : SXButton1(title, parent) {
    // Owned by the button until it has a parent, then by the parent; the
    // destructor removes it either way.
    countButton_ = new QPushButton(parentWidget() ? parentWidget() : this);
    countButton_->setObjectName("countButton");
    countButton_->setFixedSize(kBadgeSide, kBadgeSide);
    countButton_->setFocusPolicy(Qt::NoFocus);
    // Same look in every state: a pressed badge shows no highlight. The small
    // label size keeps two digits inside the circle.
    countButton_->setStyleSheet(
        QStringLiteral("QPushButton, QPushButton:pressed, QPushButton:hover {"
                       " color: white; background-color: %1; border: none;"
                       " border-radius: %2px; padding: 0px; font-size: %3pt; }")
            .arg(QLatin1String(kBadgeColor))
            .arg(kBadgeSide / 2)
            .arg(kLabelFontSize));
    countButton_->hide();
    placeBadge();
}

SXBadgeButton::~SXBadgeButton() {
    // The guarded pointer is null when the parent has already deleted the badge. A badge that is
    // still a child of the button is left to Qt's own child cleanup.
    if (countButton_ && countButton_->parent() != this) delete countButton_.data();
}

QPoint SXBadgeButton::badgeOrigin(int buttonWidth, QSize badge) {
    // A 100-wide button with a 20x20 badge gives (93, -5).
    return QPoint(buttonWidth - badge.width() / 2 + 3, -badge.height() / 4);
}

void SXBadgeButton::setCount(uint64_t count) {
    count_ = count;
    if (!countButton_) return;
    countButton_->setText(QString::asprintf("%.2llu", static_cast<unsigned long long>(count)));
    placeBadge();
}

void SXBadgeButton::placeBadge() {
    if (!countButton_) return;
    QWidget* parent = parentWidget();
    // Reparenting hides a widget, so this has to come before the setVisible call below.
    if (parent && countButton_->parentWidget() != parent) countButton_->setParent(parent);
    if (!parent && countButton_->parentWidget() != this) countButton_->setParent(this);
    QPoint origin = badgeOrigin(width(), countButton_->size());
    // The origin is in the button's coordinates; a sibling is placed in the parent's, hence the
    // added position.
    if (countButton_->parentWidget() != this) origin += pos();
    countButton_->move(origin);
    // Visibility is asked relative to the parent, so a parent not yet shown does not make the
    // badge count as hidden.
    countButton_->setVisible(count_ != 0 && (parent ? isVisibleTo(parent) : true));
    countButton_->raise();
}

bool SXBadgeButton::event(QEvent* event) {
    const bool handled = SXButton1::event(event);
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::ParentChange:
        case QEvent::Show:
        case QEvent::Hide:
            placeBadge();
            break;
        default:
            break;
    }
    return handled;
}

}  // namespace sx
