#pragma once
// The note's thumbnail: a dragging image view that tells its delegate of a
// press before the drag begins and of a release after its own handling.
// Points are in the thumbnail's own widget coordinates (y down).

#include <QPoint>

#include "app/notes/VXDragAndDrop/VXDraggingImageView.h"

namespace sx {

class SXDraggingImageViewDelage {
public:
    virtual ~SXDraggingImageViewDelage() = default;
    virtual void draggingImageViewDidMouseDownWithPoint(QPoint point) { (void)point; }
    virtual void draggingImageViewDidMouseUpWithPoint(QPoint point) { (void)point; }
};

class SXDraggingImageView : public VXDraggingImageView {
    Q_OBJECT
public:
    using VXDraggingImageView::VXDraggingImageView;

    SXDraggingImageViewDelage* delegate = nullptr;  // not owned

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace sx
