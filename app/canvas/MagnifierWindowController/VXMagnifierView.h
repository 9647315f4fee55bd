#pragma once
// A lens that shows, enlarged, what lies at a point of the view it belongs
// to (its target view): either the screen beneath (screenMagnifier) or the
// target view's own drawing.
//
// Coordinates: frames and points are in the target view's space with y
// growing upward and the origin at its bottom-left corner, as everywhere on
// the canvas; the view converts to Qt's top-left geometry itself.
//
// Placement: the lens sits centred across its target point with its bottom
// edge 20 points above it (the offset's y, negated); when that would put its
// top edge beyond the top of its window, it flips below the point, its top
// edge 20 points under it. Nothing keeps it inside the sides: a lens at a
// side is cut by the window's edge, as the pointer is.
//
// The screen beneath: what a grab of the screen returns includes the lens
// itself once it is drawn, so the lens asks its screen grabber for the area
// together with the frames (screen space) where it was lately drawn; the
// grabber must leave those out (MagnifierScreenSource does). The default
// grabber reads the screen as it is and is only right for a lens that is
// not on the screen it magnifies. A grab that fails leaves the lens filled
// with its background colour, said once in the log.
//
// Main thread only.

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

#include "platform/Geometry.h"

namespace sx {

class VXMagnifierView : public QWidget {
    Q_OBJECT
public:
    // The area to grab and where the lens was lately drawn, both in screen
    // space; the picture of the area without the lens, or null.
    using ScreenGrabber =
        std::function<QImage(const Rect& screenArea, const std::vector<Rect>& lensFrames)>;

    // An empty frame gives a lens of 120 by 120 points.
    explicit VXMagnifierView(const Rect& frame = Rect());
    ~VXMagnifierView() override;

    // 0: a round lens (a square frame, corner radius half its width); any
    // other: a rectangle with corners of radius 5.
    int64_t style() const { return style_; }
    void setStyle(int64_t style);
    double magnifyRatio() const { return magnifyRatio_; }
    void setMagnifyRatio(double ratio) { magnifyRatio_ = ratio; }
    // Where the lens and the grabbed area lie from the target point.
    Point offset() const { return offset_; }
    void setOffset(Point offset) { offset_ = offset; }
    bool screenMagnifier() const { return screenMagnifier_; }
    void setScreenMagnifier(bool on) { screenMagnifier_ = on; }
    QColor magnifierViewBackgroundColor() const { return background_; }
    void setMagnifierViewBackgroundColor(const QColor& color) { background_ = color; }
    void setScreenGrabber(ScreenGrabber grabber) { grabber_ = std::move(grabber); }

    // Stores the point (target view space) and places the lens by it.
    Point targetPoint() const { return targetPoint_; }
    void setTargetPoint(Point point);
    // A view makes the lens its child and shows it; none hides the lens and
    // takes it out of its parent.
    QWidget* targetView() const { return targetView_; }
    void setTargetView(QWidget* view);

    // In the parent's space (y up). With style 0 a frame that is not square
    // becomes a square of its smaller side.
    Rect frame() const { return frame_; }
    void setFrame(const Rect& frame);
    double cornerRadius() const;

    // Where the lens goes for a target point, in a window `windowHeight` high.
    static Rect lensFrameForTargetPoint(Point point, Size lensSize, Point offset,
                                        double windowHeight);

    // The screen (screen space) the lens shows for its target point: the
    // lens's size centred on (x, y + offset y), inset by one point each side.
    Rect screenShotArea() const;
    // The picture of that area without the lens; null when the area is empty
    // or the grab failed.
    QImage getScreenShotImage();

    // Repaints the lens has made, for tests and measurements.
    uint64_t paintCount() const { return paintCount_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyGeometry();
    // The target view's origin in screen space.
    Point targetViewOriginOnScreen() const;

    int64_t style_ = 0;
    double magnifyRatio_ = 2;
    Point offset_{0, -20};
    Point targetPoint_;
    QPointer<QWidget> targetView_;
    bool screenMagnifier_ = false;
    QColor background_ = Qt::black;
    Rect frame_;
    ScreenGrabber grabber_;
    // Screen frames where the lens was lately drawn, newest last: the window
    // system may still show any of them when the next grab is made.
    std::vector<Rect> drawnFrames_;
    bool grabFailureLogged_ = false;
    uint64_t paintCount_ = 0;
};

}  // namespace sx
