#pragma once
// The region window: a transparent window around the screen-recording
// region that the user moves by its centre circle and resizes by its corners
// until recording starts, with a label giving the region's size in pixels.
//
// Rules:
// - The window is the region grown by kRegionInset points on every side and
//   always lies inside the deepest screen's frame.
// - Pointer input passes through the window except over the handles (the
//   corners and the centre circle) and the label; once locked
//   (setForbidEdit(true)) all of it passes through, the circle and label
//   are gone and nothing moves or resizes. Locking is one-way.
// - Resizing never makes the window smaller than kMinimumSide on either
//   axis, and ignores the pointer while it is outside the deepest screen's
//   visible frame.
// - Geometry is in screen space (y up); the pure rules are in
//   RectangleRegionGeometry so that they can be checked without a window.
// - Main thread only.

#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/MainWindowCoordinator/CoordinatorWindowFactories.h"
#include "platform/Geometry.h"

class QLabel;

namespace sx {

class SXRectangleView;
class SXRectangleWindowController;

struct RectangleRegionGeometry {
    static constexpr double kRegionInset = 8;
    static constexpr double kMinimumSide = 100;

    // The window frame for a region: grown by the inset, moved inside the
    // screen's frame.
    static Rect windowFrameForRegion(const Rect& region, const Rect& screenFrame);
    // The window frame moved to the origin, kept inside the screen's frame.
    static Rect movedWindowFrame(const Rect& windowFrame, Point origin, const Rect& screenFrame);
    // The frame after dragging `corner` to `pointer`: spanned by the pointer
    // and the opposite corner, whole numbers, at least the minimum on each
    // axis on the side where the corner was grabbed (`grabPoint`, in screen
    // space). None when the pointer is outside the visible frame or the
    // corner is no corner.
    static std::optional<Rect> resizedWindowFrame(const Rect& windowFrame, int64_t corner,
                                                  Point grabPoint, Point pointer,
                                                  const Rect& visibleFrame);
    // The region's size in pixels, "{width, height}".
    static std::string sizeLabelText(Size region, double scale);
    // The side of the centre circle for a window of that size.
    static double centerCircleSide(Size window);
};

// A plain window; the window picker knows the region window by this class.
class SXRectangleWindow : public QWidget {
    Q_OBJECT
public:
    enum class State { Idle = 0, Moving = 1, Resizing = 3 };
    explicit SXRectangleWindow(SXRectangleWindowController& controller);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    SXRectangleWindowController& controller_;
};

class SXRectangleWindowController final : public RectangleWindow {
public:
    SXRectangleWindowController();
    ~SXRectangleWindowController() override;
    SXRectangleWindowController(const SXRectangleWindowController&) = delete;
    SXRectangleWindowController& operator=(const SXRectangleWindowController&) = delete;

    // RectangleWindow
    Rect appropriateRectFromRect(const Rect& rect) const override;
    void updateWindowFrame(const Rect& frame) override;
    Rect assignFrame() const override { return assignFrame_; }
    void setForbidEdit(bool forbid) override;

    void setAssignFrame(const Rect& frame);
    bool forbidEdit() const { return forbidEdit_; }
    void updateCoordinateLabelDisplay() const;

    // CoordinatedWindow
    void showWindow() override;
    void makeKeyAndOrderFront() override;
    void orderOut() override;
    void close() override;
    bool isVisible() const override;
    Rect frame() const override;
    void setFrameOrigin(Point origin) override;

    // Pointer handling, in screen space; the window's events come here.
    void mouseMoved(Point screenPoint);
    void mouseDown(Point screenPoint);
    void mouseDragged(Point screenPoint);
    void mouseUp();

    SXRectangleWindow* window() const { return window_.get(); }
    SXRectangleView* rectangleView() const { return rectangleView_; }
    QWidget* centerCircleView() const { return centerCircleView_; }
    QLabel* coordinatelabel() const { return coordinatelabel_; }
    SXRectangleWindow::State state() const { return state_; }
    int64_t selectedEdgePointIndex() const { return selectedEdgePointIndex_; }

private:
    // Point in the window, y up.
    Point toWindow(Point screenPoint) const;
    bool inCenterCircle(Point windowPoint) const;
    void layOut();
    void updateInputShape() const;

    // appropriateRectFromRect stores the region, as the callers expect.
    mutable Rect assignFrame_;
    bool forbidEdit_ = false;
    SXRectangleWindow::State state_ = SXRectangleWindow::State::Idle;
    int64_t selectedEdgePointIndex_;
    Point lastTouchPoint_;

    std::unique_ptr<SXRectangleWindow> window_;
    SXRectangleView* rectangleView_;  // owned by the window
    QWidget* centerCircleView_;       // owned by the window
    QLabel* coordinatelabel_;         // owned by the window
};

std::unique_ptr<RectangleWindow> makeRectangleWindow();

}  // namespace sx
