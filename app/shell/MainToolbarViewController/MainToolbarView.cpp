/*
 * Passes pointer and resize events to whoever owns the bar. Qt's own handling runs first; pointer
 * reports then need both the tracking switch and a delegate, while the layout callback needs only
 * to be set.
 */
#include "app/shell/MainToolbarViewController/MainToolbarView.h"

#include <QEnterEvent>

namespace sx {

MainToolbarView::MainToolbarView(QWidget* parent) : QWidget(parent) {}

void MainToolbarView::addEnterAndExitAction() {
    tracking_ = true;
}

void MainToolbarView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (tracking_ && delegate_) delegate_->toolbarViewDidMouseEnter();
}

void MainToolbarView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (tracking_ && delegate_) delegate_->toolbarViewDidMouseExit();
}

void MainToolbarView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (onLayout) onLayout();
}

}  // namespace sx
