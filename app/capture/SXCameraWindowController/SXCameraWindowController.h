#pragma once
// The webcam window: the camera picture floating over the screen as a
// circle or a square, at window level 24, so that a screen recording takes
// it in like any other window.
//
// Rules:
// - Main thread only. The coordinator makes it, shows it, and calls
//   startCameraView(), which puts it in the stored corner of the deepest
//   screen's visible frame and starts the camera.
// - Dragging within 40 % of the width from the centre moves it, kept inside
//   the deepest screen's frame; farther out it resizes from the grabbed
//   corner, staying square, at least 200 by 200 and wholly on that screen
//   (events that would break this are ignored).
// - The close and mirror buttons show while the pointer is over the window.
// - The cursor says what a press does there: the open hand where a drag
//   moves the window, a left-right or up-down resize cursor (by the nearest
//   edge) where it resizes it; a resize drag keeps its resize cursor, even
//   outside the window.
// - Positions are in window coordinates with y up, frames in screen space.

#include <QAbstractButton>

#include "app/capture/BaseCameraWindowController/BaseCameraWindowController.h"

namespace sx {

inline constexpr int kCameraWindowLevel = 24;
inline constexpr double kCameraWindowMinimumSide = 200;
inline constexpr double kCameraWindowInitialSide = 240;

class SXCameraWindowController final : public BaseCameraWindowController {
    Q_OBJECT
public:
    explicit SXCameraWindowController(VXCameraView::CameraFactory cameraFactory = {});
    ~SXCameraWindowController() override;

    void startCameraView() override;
    void stopCameraView() override;
    void customLayout();
    void updateWindowFrame(const Rect& frame);
    // The cursor for the pointer at rest over the window (y up): the
    // pointing hand over a button, the open hand where a drag moves the
    // window, a resize cursor (updateMouseDragCursorFromPoint) where it
    // resizes it.
    void updateMouseMoveCursorFromPoint(Point windowPoint);
    Qt::CursorShape moveCursorForPoint(Point windowPoint) const;

    QAbstractButton* closeCameraButton() const { return closeCameraButton_; }
    QAbstractButton* flipButton() const { return flipButton_; }

    // Where the window goes for a corner setting in a visible frame; none
    // for a value that names no corner.
    static std::optional<Point> originForCorner(uint64_t corner, const Rect& visibleFrame,
                                                Size windowSize);
    // The square frame a resize drag asks for, or none when the event is
    // to be ignored (see the rules above).
    static std::optional<Rect> resizedFrame(const Rect& mouseDownFrame, const Rect& currentFrame,
                                            int64_t corner, Point mouseDown, Point location,
                                            const Rect& screenFrame);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void mouseDown(Point location);
    void mouseDragged(Point location);
    Point windowPoint(const QPointF& qtPoint) const;
    void setButtonsVisible(bool visible);

    QAbstractButton* closeCameraButton_ = nullptr;  // children of the window
    QAbstractButton* flipButton_ = nullptr;
};

std::unique_ptr<CameraWindow> makeCameraWindow(VXCameraView::CameraFactory cameraFactory = {});

}  // namespace sx
