#include "app/notes/VXDragAndDrop/SXDraggingImageView.h"

#include <QMouseEvent>

namespace sx {

void SXDraggingImageView::mousePressEvent(QMouseEvent* event) {
    // The delegate stores the grab point before the drag asks it for the
    // payload, which holds that point as ratios.
    if (delegate && event->button() == Qt::LeftButton) {
        delegate->draggingImageViewDidMouseDownWithPoint(event->position().toPoint());
    }
    VXDraggingImageView::mousePressEvent(event);
}

void SXDraggingImageView::mouseReleaseEvent(QMouseEvent* event) {
    VXDraggingImageView::mouseReleaseEvent(event);
    if (delegate && event->button() == Qt::LeftButton) {
        delegate->draggingImageViewDidMouseUpWithPoint(event->position().toPoint());
    }
}

}  // namespace sx
