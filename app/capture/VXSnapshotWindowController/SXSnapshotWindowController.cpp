/*
 * Adds a centre-screen hint and toolbar icons to two overlays whose selection handling comes from
 * the base controller. Both bring the hint up on showing and on cancel, and take it down when a
 * press starts a selection or the visible window is ordered out. The hint lives in one shared
 * message window, so both overlays drive the same one.
 */
#include "app/capture/VXSnapshotWindowController/SXSnapshotWindowController.h"

#include <QPointer>

#include "app/foundation/Extension/String+Additions.h"
#include "app/shell/SXAlertMsgWindowController/SXAlertMsgWindowController.h"
#include "platform/MainLoop.h"
#include "platform/windows/WindowLevels.h"

namespace sx {

namespace {
constexpr double kHintBackgroundAlpha = 0.2;
}

void showSnapshotHint(const std::string& text) {
    auto& messages = SXAlertMsgWindowController::sharedWindowController();
    messages.showCenterMsg(text, kHintBackgroundAlpha);
    // The overlay is re-raised whenever a window of ours is shown: the hint
    // needs a level above it to be seen at all.
    if (QWidget* window = messages.window()) {
        // A message window at level 1000 or lower goes to 1001; one that is already higher keeps
        // its level.
        if (windowLevel(window) <= VXSnapshotWindow::kLevel)
            setWindowLevel(window, VXSnapshotWindow::kLevel + 1);
        restackWindowLevels();
    }
}

void hideSnapshotHint() {
    SXAlertMsgWindowController::sharedWindowController().hideCenterMsg();
}

SXSnapshotWindowController::SXSnapshotWindowController(ScreenGrabber& grabber,
                                                       std::string alertMessage,
                                                       const QColor& lineColor)
    : VXSnapshotWindowController(grabber, lineColor), alertMessage_(std::move(alertMessage)) {
    cancelButton_->setImageName("ic_screenExit");
    cancelButton_->setToolTip(QString::fromStdString(localized("MLS_Cancel")));
    clipboardButton_->setImageName("ic_copy");
    clipboardButton_->setToolTip(QString::fromStdString(localized("MLS_CopyToClipboard")));
    connect(clipboardButton_, &QAbstractButton::clicked, this,
            [this] { onClickClipboardButton(); });
    // canPasteToBoard is still false here, so this gives the toolbar without a copy button;
    // showWindow() runs it again to pick up the opener's choice.
    configureButtons();
}

void SXSnapshotWindowController::configureButtons() {
    // Visibility is settled before layoutToolBar(), which gives no room to a hidden button.
    clipboardButton_->setHidden(!canPasteToBoard);
    if (canPasteToBoard) {
        snapshotButton_->setImageName("ic_save");
        snapshotButton_->setToolTip(QString::fromStdString(localized("MLS_SaveAsFile")));
    } else {
        snapshotButton_->setImageName("ic_ok");
        snapshotButton_->setToolTip(QString::fromStdString(localized("MLS_Done")));
    }
    layoutToolBar();
}

void SXSnapshotWindowController::showWindow() {
    configureButtons();
    // A copy leaves the flag set after the overlay closes; without this reset a later save would
    // also report itself as a copy.
    writeToPasteBoard_ = false;
    VXSnapshotWindowController::showWindow();
    // After the current event, so that the overlay stands before the hint.
    QPointer<QObject> alive(this);
    // By the time this runs the controller may be gone, the overlay closed or a selection begun.
    // The pointer is tested first, so no member is read after destruction.
    runLater([alive, this] {
        if (alive && isVisible() && view_->beginPoint == VXSnapshotContentView::kUnset)
            showSnapshotHint(alertMessage_);
    });
}

void SXSnapshotWindowController::orderOut() {
    // The hint is shared, so ordering out an overlay that is already closed must not remove one
    // that another overlay is showing.
    if (isVisible()) hideSnapshotHint();
    VXSnapshotWindowController::orderOut();
}

void SXSnapshotWindowController::onClickClipboardButton() {
    // Set before confirming, because useSnapshotButton() calls the delegate before it returns and
    // the delegate can ask writeToPasteBoard() during that call.
    writeToPasteBoard_ = true;
    useSnapshotButton();
}

void SXSnapshotWindowController::onClickCancelButton() {
    showSnapshotHint(alertMessage_);
    resetContentView();
}

void SXSnapshotWindowController::mouseDown(Point p) {
    hideSnapshotHint();
    VXSnapshotWindowController::mouseDown(p);
}

SXCropWindowController::SXCropWindowController(ScreenGrabber& grabber, const QColor& lineColor)
    : VXSnapshotWindowController(grabber, lineColor) {
    clipboardButton_->hide();
    cancelButton_->setImageName("ic_screenExit");
    cancelButton_->setToolTip(QString::fromStdString(localized("MLS_Cancel")));
    snapshotButton_->setImageName("ic_ok");
    snapshotButton_->setToolTip(QString::fromStdString(localized("MLS_Done")));
    layoutToolBar();
}

void SXCropWindowController::showWindow() {
    VXSnapshotWindowController::showWindow();
    // Follows the base call so that the hint is raised over an overlay that is already up.
    showSnapshotHint(localized("MLS_ScreenRecordAlertMsg"));
}

void SXCropWindowController::orderOut() {
    if (isVisible()) hideSnapshotHint();
    VXSnapshotWindowController::orderOut();
}

void SXCropWindowController::onClickCancelButton() {
    showSnapshotHint(localized("MLS_ScreenRecordAlertMsg"));
    resetContentView();
}

void SXCropWindowController::mouseDown(Point p) {
    VXSnapshotWindowController::mouseDown(p);
    hideSnapshotHint();
}

}  // namespace sx
