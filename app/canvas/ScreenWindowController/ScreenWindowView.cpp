#include "app/canvas/ScreenWindowController/ScreenWindowView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>

namespace sx {

ScreenWindowView::ScreenWindowView(QWidget* parent) : LayerHostWidget(parent) {
    // Hover feedback needs moves without a button held.
    setMouseTracking(true);
    setAcceptDrops(true);
}

void ScreenWindowView::setDisableDropping(bool disable) {
    setAcceptDrops(!disable);
}

void ScreenWindowView::mousePressEvent(QMouseEvent* event) {
    const Point p = pointFromEvent(*event);
    if (event->button() == Qt::RightButton) {
        event->accept();
        if (delegate_) delegate_->screenWindowViewRightMouseClickAtPoint(p);
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    event->accept();
    clickCount_ = 1;
    leftDown_ = true;
    if (delegate_) delegate_->screenWindowViewMouseDown(p);
}

void ScreenWindowView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click: a press like any other that
    // counts two.
    if (event->button() != Qt::LeftButton) return;
    event->accept();
    clickCount_ = 2;
    leftDown_ = true;
    if (delegate_) delegate_->screenWindowViewMouseDown(pointFromEvent(*event));
}

void ScreenWindowView::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    const Point p = pointFromEvent(*event);
    if (!delegate_) return;
    if (leftDown_ && event->buttons().testFlag(Qt::LeftButton)) {
        delegate_->screenWindowViewMouseDragged(p);
    } else {
        delegate_->screenWindowViewMouseMoved(p);
    }
}

void ScreenWindowView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !leftDown_) return;
    event->accept();
    leftDown_ = false;
    if (delegate_) delegate_->screenWindowViewMouseUp(pointFromEvent(*event), clickCount_);
    ++finishedGestures_;
}

void ScreenWindowView::enterEvent(QEnterEvent* event) {
    LayerHostWidget::enterEvent(event);
    if (delegate_) delegate_->screenWindowViewMouseEntered();
}

void ScreenWindowView::dragEnterEvent(QDragEnterEvent* event) {
    // Every drop is answered, so the pointer shows one may let go here.
    event->acceptProposedAction();
}

void ScreenWindowView::dragMoveEvent(QDragMoveEvent* event) {
    event->acceptProposedAction();
}

void ScreenWindowView::dropEvent(QDropEvent* event) {
    event->acceptProposedAction();
    if (!delegate_) return;
    const QMimeData* data = event->mimeData();
    if (data && data->hasFormat(QString::fromLatin1(kNotePayloadType))) {
        // The board the note was let go on comes to the front, as its
        // source window had it.
        if (QWidget* board = window()) {
            board->raise();
            board->activateWindow();
        }
        delegate_->screenWindowViewDropNotePayload(
            data->data(QString::fromLatin1(kNotePayloadType)), pointFromView(event->position()));
        return;
    }
    delegate_->screenWindowViewNoSupportMsg();
}

}  // namespace sx
