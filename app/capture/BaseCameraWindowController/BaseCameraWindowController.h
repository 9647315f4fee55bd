#pragma once
// The base of every window that shows a live camera picture: it owns the
// capture view of its window, made for a frame with the stored camera,
// shape, mirroring and quality, and takes it down again.
//
// Rules:
// - Main thread only. A camera that fails while running (any capture view's
//   runtime error) is handled on a later turn of the main loop: an alert
//   naming the camera, then the camera stopped and the window closed.
// - A preview that does not start closes the window the same way.
// - Frames are in the content view's coordinates with y up.
// - The window is frameless with a clear background and no shadow: only the
//   capture view (and what a subclass adds) is seen.
// - A closed window is not started again; its owner makes a new one.

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>

#include "app/capture/VXCameraView/VXCameraView.h"
#include "app/shell/MainWindowCoordinator/CoordinatorWindowFactories.h"
#include "platform/Geometry.h"
#include "platform/NotificationCenter.h"

namespace sx {

class BaseCameraWindowController : public QObject,
                                   public CameraWindow,
                                   public VXCameraViewDelegate {
    Q_OBJECT
public:
    // The camera factory reaches every capture view the window makes; empty
    // gives them the system's camera.
    explicit BaseCameraWindowController(VXCameraView::CameraFactory cameraFactory = {});
    ~BaseCameraWindowController() override;

    QWidget* window() const { return window_.get(); }
    VXCameraView* cameraView() const { return cameraView_; }

    uint64_t moviewViewShape() const { return moviewViewShape_; }  // 0 circle, 1 rectangle
    void setMoviewViewShape(uint64_t shape) { moviewViewShape_ = shape; }
    QColor cameraBgColor() const { return cameraBgColor_; }
    void setCameraBgColor(const QColor& color) { cameraBgColor_ = color; }

    void startCameraViewWithFrame(const Rect& frame);
    void stopCameraView() override;
    // The stored camera's name as the devices call it, the stored name when
    // no device has the stored id, else the first device's name; empty
    // without any.
    std::string curCameraName() const;
    void requestMsgAndCloseWindow(const std::string& message);

    // The resize cursor for a point of the window (y up): left-right when
    // the point is at least as close to the left or right edge as to the
    // bottom or top edge, else up-down.
    void updateMouseDragCursorFromPoint(Point windowPoint);
    static Qt::CursorShape dragCursorForPoint(Point windowPoint, Size windowSize);

    virtual void onClickStopCameraButton();
    virtual void onClickClipButton();

    // ---- CameraWindow ------------------------------------------------------
    void showWindow() override;
    void makeKeyAndOrderFront() override;
    void orderOut() override;
    void close() override;
    bool isVisible() const override;
    Rect frame() const override;
    void setFrameOrigin(Point origin) override;

    // ---- VXCameraViewDelegate ----------------------------------------------
    void vxCameraViewDidReceivePreviewImage(VXCameraView& view, const QImage& image) override;

protected:
    // The content view's size, and a rectangle of it (y up) in Qt's terms.
    QRect toQtContentRect(const Rect& frame) const;
    virtual void cameraViewAdded() {}

    // Drag bookkeeping for subclasses that move or resize their window.
    int state_ = 0;  // 1 moving, 3 resizing
    int64_t selectedEdgePointIndex_ = 0;
    bool mouseDrag_ = false;
    Rect mouseDownFrame_;
    Point lastMousePoint_;

private:
    void receiveSessionError(const std::string& reason);

    VXCameraView::CameraFactory cameraFactory_;
    std::unique_ptr<QWidget> window_;
    QPointer<VXCameraView> cameraView_;  // a child of the window
    uint64_t moviewViewShape_ = 1;
    QColor cameraBgColor_ = Qt::black;
    bool closed_ = false;
    ObserverToken sessionErrors_;
};

}  // namespace sx
