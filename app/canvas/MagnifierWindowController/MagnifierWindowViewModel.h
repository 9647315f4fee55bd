#pragma once
// Shows, moves and hides the magnifier's lens for the magnifier window.
//
// The lens is made on the first show (200 by 200 points, showing the
// screen) and kept: a release takes it off the window, the next press puts
// the same lens back. Each show takes a still picture of the screen beneath
// the view's window before the lens appears, so that the lens never shows
// itself (see MagnifierScreenSource.h); a hide lets that picture go.
//
// Points are in the given view's space, y up. Main thread only.

#include <QWidget>

#include <memory>

#include "app/canvas/MagnifierWindowController/MagnifierScreenSource.h"
#include "app/canvas/MagnifierWindowController/VXMagnifierView.h"
#include "platform/Geometry.h"

namespace sx {

class MagnifierWindowViewModel {
public:
    // The lens's side on the magnifier window.
    static constexpr double kLensSide = 200;

    // The screen is read through `source`, the desktop unless given.
    MagnifierWindowViewModel();
    explicit MagnifierWindowViewModel(std::shared_ptr<MagnifierScreenSource> source);
    ~MagnifierWindowViewModel();
    MagnifierWindowViewModel(const MagnifierWindowViewModel&) = delete;
    MagnifierWindowViewModel& operator=(const MagnifierWindowViewModel&) = delete;

    // Makes the lens on first use, puts it on the view at the point and
    // has it redrawn.
    void showMagnifierViewWithPoint(Point point, QWidget* superView);
    // The same for a lens already shown; nothing before the first show.
    void updateMagnifierViewWithPoint(Point point, QWidget* superView);
    // Takes the lens off its view; the point is not used.
    void hideMagnifierViewFrameWithPoint(Point point);

    // None before the first show.
    VXMagnifierView* magnifierView() const { return magnifierView_.get(); }
    MagnifierScreenSource& screenSource() { return *source_; }

private:
    std::shared_ptr<MagnifierScreenSource> source_;
    // Owned here; while shown it is also a child of its view, which gives it
    // back when taken off (VXMagnifierView::setTargetView).
    std::unique_ptr<VXMagnifierView> magnifierView_;
};

}  // namespace sx
