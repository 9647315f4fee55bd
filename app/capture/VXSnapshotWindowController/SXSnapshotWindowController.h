#pragma once
// The program's two overlays over VXSnapshotWindowController.
//
// SXSnapshotWindowController is the screenshot the toolbar opens: a hint in
// the middle of the screen until the user starts a selection, and a
// toolbar of cancel, confirm and (with canPasteToBoard) copy. Its cancel
// button clears the selection and brings the hint back; the overlay stays
// open. The copy button sets writeToPasteBoard and then confirms, so the
// picture still reaches the delegate through
// snapshotWindowControllerTakeShotImage.
//
// SXCropWindowController is the free-region picker of screen recording: the
// same overlay with the hint "MLS_ScreenRecordAlertMsg", a red outline
// given by its opener, and no copy button.
//
// The hint is the program's centre message, kept above the overlay.
// canPasteToBoard takes effect when it is set before the window is shown.
//
// Main thread only.

#include <string>

#include "app/capture/VXSnapshotWindowController/VXSnapshotWindowController.h"

namespace sx {

class SXSnapshotWindowController : public VXSnapshotWindowController {
    Q_OBJECT
public:
    SXSnapshotWindowController(ScreenGrabber& grabber, std::string alertMessage,
                               const QColor& lineColor = {});

    const std::string& alertMessage() const { return alertMessage_; }
    bool canPasteToBoard = false;
    bool writeToPasteBoard() const override { return writeToPasteBoard_; }

    void onClickClipboardButton();
    void onClickCancelButton() override;
    void snapshotAgain() { onClickCancelButton(); }
    void mouseDown(Point p) override;
    void showWindow() override;
    void orderOut() override;

private:
    void configureButtons();

    std::string alertMessage_;
    bool writeToPasteBoard_ = false;
};

class SXCropWindowController : public VXSnapshotWindowController {
    Q_OBJECT
public:
    explicit SXCropWindowController(ScreenGrabber& grabber, const QColor& lineColor = {});

    void onClickCancelButton() override;
    void snapshotAgain() { onClickCancelButton(); }
    void mouseDown(Point p) override;
    void showWindow() override;
    void orderOut() override;
};

// Shows the hint as the centre message, above the overlays.
void showSnapshotHint(const std::string& text);
void hideSnapshotHint();

}  // namespace sx
