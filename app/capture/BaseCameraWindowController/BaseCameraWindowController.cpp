/*
 * Runs one live camera view inside a frameless, translucent window. startCameraViewWithFrame
 * replaces the previous view, sets the new one up from the stored preferences and covers it as
 * busy until the first preview image arrives. A preview that does not start and a runtime error
 * both end in requestMsgAndCloseWindow, the error on a later turn of the main loop. cameraView_ is
 * null whenever no camera is set up, and closed_, once set by close(), stays set and turns the
 * show methods into no-ops.
 */
#include "app/capture/BaseCameraWindowController/BaseCameraWindowController.h"

#include <QtGlobal>

#include <algorithm>

#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/BusyWindowController/View+Busy.h"
#include "app/shell/WindowController+Additions.h"
#include "platform/MainLoop.h"

namespace sx {
namespace {

// Only the first "%@" is replaced, so "No %@ found" with "Cam" gives "No Cam found". A format
// without the mark comes back unchanged and the argument is dropped.
std::string formatWith(std::string format, const std::string& argument) {
    if (const size_t at = format.find("%@"); at != std::string::npos)
        format.replace(at, 2, argument);
    return format;
}

// Every value but 0 and 2 lands on medium, so an unexpected stored quality still gives a preset.
const char* presetForQuality(uint64_t quality) {
    switch (quality) {
        case 0:
            return kAVCaptureSessionPresetHigh;
        case 2:
            return kAVCaptureSessionPresetLow;
        default:
            return kAVCaptureSessionPresetMedium;
    }
}

}  // namespace

BaseCameraWindowController::BaseCameraWindowController(VXCameraView::CameraFactory cameraFactory)
    : cameraFactory_(std::move(cameraFactory)), window_(std::make_unique<QWidget>()) {
    window_->setWindowFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::NoDropShadowWindowHint);
    window_->setAttribute(Qt::WA_TranslucentBackground);
    window_->setAttribute(Qt::WA_NoSystemBackground);
    // Only this window's own camera: another window's camera failing (the
    // ink editor's, say) must not close this one.
    sessionErrors_ = NotificationCenter::defaultCenter().addObserver(
        kVXCameraViewRuntimeError, [this](const Notification& notification) {
            if (!cameraView_ || notification.sender != cameraView_.data()) return;
            // The reason is optional: a missing entry or one of another type leaves it empty,
            // because the pointer form of any_cast returns null instead of throwing.
            std::string reason;
            if (auto it = notification.userInfo.find("reason"); it != notification.userInfo.end())
                if (auto* text = std::any_cast<std::string>(&it->second)) reason = *text;
            receiveSessionError(reason);
        });
}

// The observer goes first because its callback captures this. The view is stopped while window_
// still exists; destroying window_ then deletes the view as its child, and Qt drops the deferred
// delete still queued for it. A virtual call from here reaches this class's stopCameraView, not a
// subclass's.
BaseCameraWindowController::~BaseCameraWindowController() {
    sessionErrors_.reset();
    stopCameraView();
}

std::string BaseCameraWindowController::curCameraName() const {
    const auto devices = VXCameraView::captureDeviceWithPosition(0);
    // The settings keep the system's id of a camera, which is its device
    // node here.
    if (const auto id = PreferenceController::cameraDeviceID(); id && !id->empty()) {
        for (const auto& device : devices)
            if (device.url == *id) return device.name;
        // A chosen camera that is unplugged keeps its stored name instead of giving way to the
        // first device, so the alert names the camera the user picked.
        return PreferenceController::cameraDeviceName().value_or("");
    }
    return devices.empty() ? std::string() : devices.front().name;
}

// The window must already have its size, since the conversion to Qt's coordinates reads its
// height. If the preview fails, the window is closed and cameraView_ is null by the time this
// returns, so callers must not count on a view.
void BaseCameraWindowController::startCameraViewWithFrame(const Rect& frame) {
    stopCameraView();
    auto* view = new VXCameraView(window_.get(), cameraFactory_);  // the window owns it
    cameraView_ = view;
    view->setDelegate(this);
    // Qt drops a move without a button held over a child that does not
    // track the mouse, instead of passing it to the window: the window's
    // cursor could not follow the pointer over the picture.
    view->setMouseTracking(true);
    view->setGeometry(toQtContentRect(frame));
    view->setBackgroundColor(cameraBgColor_);
    // Half the width as radius turns a square frame into a circle: a side of 240 gives 120.
    if (moviewViewShape_ == 0) view->setCornerRadius(frame.width() / 2);
    view->show();

    const std::string name = curCameraName();
    view->setCameraDeviceName(name);
    view->setSupportVideoMirrored(PreferenceController::mirrorVideo());
    view->setSessionPreset(presetForQuality(SXToolController::movieQuality()));
    // Subclasses get their hook when the view is configured but the preview has not started.
    cameraViewAdded();

    // Busy is set before the preview starts, so that even a very early image finds the cover and
    // lifts it.
    setBusy(view, true);
    // The busy cover lies over the picture until the first image: the same.
    for (QWidget* child : view->findChildren<QWidget*>()) child->setMouseTracking(true);
    if (view->startCameraPreview()) {
        view->update();
        return;
    }
    setBusy(view, false);
    requestMsgAndCloseWindow(formatWith(localized("MLS_CameraNotFoundInRuningMode"), name));
}

// May be called repeatedly: without a view it does nothing. The delegate is cleared before the
// preview stops, so a late image no longer reaches this controller.
void BaseCameraWindowController::stopCameraView() {
    if (!cameraView_) return;
    cameraView_->setDelegate(nullptr);
    cameraView_->stopCameraPreview();
    cameraView_->hide();
    cameraView_->deleteLater();  // may be inside one of its own events
    // Cleared at once, because the QPointer would stay set until the deferred delete runs, and a
    // late error notification would still match this view.
    cameraView_ = nullptr;
}

// close() sets closed_, so an error handler still queued by receiveSessionError does nothing when
// its turn comes.
void BaseCameraWindowController::requestMsgAndCloseWindow(const std::string& message) {
    qWarning("The camera window closes: %s", message.c_str());
    AlertController::showAlertWithMessage(message, localized("MLS_Done"));
    stopCameraView();
    orderOut();
    close();
}

void BaseCameraWindowController::receiveSessionError(const std::string& reason) {
    if (closed_ || !cameraView_) return;
    qWarning("The camera failed while running: %s", reason.c_str());
    // The camera's failures are its device going away; name it as the user
    // knows it.
    const std::string message =
        formatWith(localized("MLS_CameraNotFoundInRuningMode"), curCameraName());
    // The controller may be destroyed before the queued turn runs; the QPointer is then null and
    // the handler does nothing. Waiting a turn also lets the sender of the notification finish
    // before its view is taken down.
    QPointer<BaseCameraWindowController> self(this);
    runLater([self, message] {
        if (self && !self->closed_) self->requestMsgAndCloseWindow(message);
    });
}

// In a 240 by 240 window the point (20, 100) is 20 from the side and 100 from the bottom, which
// gives the left-right cursor. A tie also goes to left-right. Points outside give negative
// distances, so the comparison still works while a drag leaves the window.
Qt::CursorShape BaseCameraWindowController::dragCursorForPoint(Point p, Size size) {
    const double toSide = std::min(p.x, size.width - p.x);
    const double toTopOrBottom = std::min(p.y, size.height - p.y);
    return toSide <= toTopOrBottom ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

void BaseCameraWindowController::updateMouseDragCursorFromPoint(Point windowPoint) {
    window_->setCursor(
        dragCursorForPoint(windowPoint, Size{double(window_->width()), double(window_->height())}));
}

// The window is hidden first, so the picture is not seen disappearing while the camera stops.
void BaseCameraWindowController::onClickStopCameraButton() {
    orderOut();
    stopCameraView();
    close();
}

// Toggles what the view shows now, not the stored setting. If storing fails, the picture stays
// flipped for this view and only a warning is logged.
void BaseCameraWindowController::onClickClipButton() {
    if (!cameraView_) return;
    const bool mirrored = !cameraView_->supportVideoMirrored();
    cameraView_->setSupportVideoMirrored(mirrored);
    if (!PreferenceController::setMirrorVideo(mirrored))
        qWarning("The mirroring choice could not be stored");
}

void BaseCameraWindowController::showWindow() {
    if (!closed_) window_->show();
}

void BaseCameraWindowController::makeKeyAndOrderFront() {
    if (closed_) return;
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void BaseCameraWindowController::orderOut() {
    window_->hide();
}

// The flag is set before the widget closes, so code run by the close event already sees the window
// as closed.
void BaseCameraWindowController::close() {
    closed_ = true;
    window_->close();
}

bool BaseCameraWindowController::isVisible() const {
    return window_->isVisible();
}

Rect BaseCameraWindowController::frame() const {
    return window_->isVisible() ? screenFrameOfWindow(window_.get()) : Rect{};
}

void BaseCameraWindowController::setFrameOrigin(Point origin) {
    setScreenOriginOfWindow(window_.get(), origin);
}

void BaseCameraWindowController::vxCameraViewDidReceivePreviewImage(VXCameraView& view,
                                                                    const QImage& image) {
    (void)image;
    // Runs for each preview image, but only one that finds the cover still up has anything to
    // lift.
    if (isBusy(&view)) setBusy(&view, false);
}

// Qt counts y down from the top, so the upper edge becomes the new origin: in a window 240 high, a
// rectangle from y 20 to 120 gets the Qt top 240 - 120 = 120. Fractions are cut off, not rounded.
QRect BaseCameraWindowController::toQtContentRect(const Rect& frame) const {
    const int height = window_->height();
    return QRect(int(frame.minX()), int(height - frame.maxY()), int(frame.width()),
                 int(frame.height()));
}

}  // namespace sx
