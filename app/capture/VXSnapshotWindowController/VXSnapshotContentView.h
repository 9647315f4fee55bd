#pragma once
// The overlay's content: the dimming mask with the selection cut out of it,
// the cross-hair and the selection's outline.
//
// Rules:
// - Points are in window coordinates with y up (origin at the bottom-left
//   corner of the overlay), each coordinate a whole number; (-1, -1) means
//   "not set". A new view has all three points unset.
// - The selection is the normalised rectangle between beginPoint and
//   endPoint; it is the zero rectangle while either point is unset or the
//   two share an x or a y, so a click or a straight line selects nothing.
// - The mask is the window's colour (VXSnapshotWindow::maskColor); the view
//   paints it, then the cross-hair, then clears the selection to full
//   transparency, then outlines it.
// - Pointer input goes to the delegate, already in window coordinates and
//   rounded (halves away from zero); a view without a delegate drops it.
//
// Main thread only.

#include <QColor>
#include <QWidget>

#include "platform/Geometry.h"

namespace sx {

class VXSnapshotContentView;

class VXSnapshotContentViewDelegate {
public:
    virtual ~VXSnapshotContentViewDelegate() = default;
    virtual void snapshotContentViewRightMouseDown(VXSnapshotContentView& view, Point point) {
        (void)view, (void)point;
    }
    virtual void mouseDown(Point point) { (void)point; }
    virtual void mouseDragged(Point point) { (void)point; }
    virtual void mouseMoved(Point point) { (void)point; }
    virtual void mouseUp(Point point) { (void)point; }
};

// A coordinate taken to the nearest whole number in single precision, halves
// away from zero, as every pointer location and selection edge is.
double snapshotRound(double value);

class VXSnapshotContentView : public QWidget {
    Q_OBJECT
public:
    static constexpr Point kUnset{-1, -1};

    VXSnapshotContentView(const Rect& frame, const QColor& lineColor, QWidget* parent = nullptr);

    Point beginPoint = kUnset;
    Point endPoint = kUnset;
    Point movePoint = kUnset;

    QColor lineColor() const { return lineColor_; }
    void setLineColor(const QColor& color);
    // The cursor over the whole view: the cross-hair while nothing is
    // selected, the arrow once a selection stands.
    void setShowingCursor(Qt::CursorShape shape);
    Qt::CursorShape showingCursor() const { return cursor().shape(); }

    void setDelegate(VXSnapshotContentViewDelegate* delegate) { delegate_ = delegate; }

    // The normalised selection (see above); both are the same value.
    Rect getShotViewRect() const;
    Rect getSnapRect() const { return getShotViewRect(); }

    // A Qt point of this widget in window coordinates (y up), rounded.
    Point windowPoint(QPointF qtPoint) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QColor lineColor_;
    VXSnapshotContentViewDelegate* delegate_ = nullptr;  // not owned
};

}  // namespace sx
