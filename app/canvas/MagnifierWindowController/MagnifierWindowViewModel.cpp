/*
 * Drives a single reusable lens and ties the life of the still picture to it. Showing takes the
 * picture while the lens has no view, moving reuses it, and hiding detaches the lens and drops it.
 */
#include "app/canvas/MagnifierWindowController/MagnifierWindowViewModel.h"

#include "platform/Screens.h"
#include "platform/windows/OverlayWindow.h"

namespace sx {

MagnifierWindowViewModel::MagnifierWindowViewModel()
    : MagnifierWindowViewModel(std::make_shared<MagnifierScreenSource>()) {}

MagnifierWindowViewModel::MagnifierWindowViewModel(std::shared_ptr<MagnifierScreenSource> source)
    : source_(std::move(source)) {}

MagnifierWindowViewModel::~MagnifierWindowViewModel() {
    // The view it may still be a child of must not delete it as well.
    if (magnifierView_) magnifierView_->setTargetView(nullptr);
}

void MagnifierWindowViewModel::showMagnifierViewWithPoint(Point point, QWidget* superView) {
    if (!superView) {
        qWarning("magnifier: no view to show the lens on");
        return;
    }
    if (!magnifierView_) {
        magnifierView_ = std::make_unique<VXMagnifierView>(Rect(0, 0, kLensSide, kLensSide));
        magnifierView_->setScreenMagnifier(true);
        // Held weakly, so the lens does not keep the source alive and gets a null picture once it
        // is gone.
        std::weak_ptr<MagnifierScreenSource> source = source_;
        magnifierView_->setScreenGrabber(
            [source](const Rect& area, const std::vector<Rect>& lensFrames) {
                auto s = source.lock();
                return s ? s->imageOfArea(area, lensFrames) : QImage();
            });
    }
    // The still picture is taken while no lens of ours is on the screen.
    if (!magnifierView_->targetView())
        (void)source_->begin(windowFrameInScreenSpace(superView->window()));
    // The view comes before the point because placement reads the window's height. In a window 800
    // high, a point at y 600 would put the lens's top at 820, so it flips to span 380 to 580.
    magnifierView_->setTargetView(superView);
    magnifierView_->setTargetPoint(point);
    magnifierView_->update();
}

void MagnifierWindowViewModel::updateMagnifierViewWithPoint(Point point, QWidget* superView) {
    if (!magnifierView_) return;
    // After a hide, going through show takes a new still picture first.
    if (!magnifierView_->targetView()) return showMagnifierViewWithPoint(point, superView);
    magnifierView_->setTargetView(superView);
    magnifierView_->setTargetPoint(point);
    magnifierView_->update();
}

void MagnifierWindowViewModel::hideMagnifierViewFrameWithPoint(Point) {
    if (!magnifierView_) return;
    // Detached first, since a lens still on its view would need that picture to leave itself out.
    magnifierView_->setTargetView(nullptr);
    source_->end();
}

}  // namespace sx
