/*
 * Thin adapters that let QuitSequence drive the real program through its interfaces. Calls pass
 * straight to the coordinator, the picture cache, the alerts or Qt, while the order of steps and
 * the waiting stay in QuitSequence.
 */
#include "app/shell/MainToolbarWindowController/ProgramQuitParts.h"

#include <QCoreApplication>

#include "app/canvas/SXImageCacheController/SXImageCacheController.h"
#include "app/capture/SXScreenRecordController/SXScreenRecordController.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/MainWindowCoordinator/MainWindowCoordinator.h"
#include "app/shell/Neighbours/CaptureServices.h"

namespace sx {

void ProgramPictureCache::clearLocalImage() {
    SXImageCacheController::shareImageCacheController().clearLocalImage();
}

bool CoordinatorQuitRecording::isVideoRecording() const {
    return coordinator_.isVideoRecording();
}

bool CoordinatorQuitRecording::isPauseVideoRecording() const {
    return coordinator_.isPauseVideoRecording();
}

bool CoordinatorQuitRecording::isFinishingVideoRecording() const {
    // QuitSequence polls this after stopping a recording and waits until the count is zero and no
    // recording runs, or its time-out passes.
    return recordingsBeingFinished() > 0;
}

void CoordinatorQuitRecording::startOrStopVideoRecording() {
    coordinator_.startOrStopVideoRecording();
}

void CoordinatorQuitRecording::stopVideoRecordingWithoutNote() {
    coordinator_.stopVideoRecordingWithoutNote();
}

void CoordinatorQuitRecording::deleteCurVideoRecordingFileFolder() {
    coordinator_.deleteCurVideoRecordingFileFolder();
}

void ProgramBusyWindow::showBusyWindow() {
    MainWindowCoordinator::showBusyWindow();
}

void ProgramBusyWindow::hideBusyWindow() {
    MainWindowCoordinator::hideBusyWindow();
}

// The optional is handed on untouched, because QuitSequence reads an empty answer as true, which
// keeps the recording or goes on waiting for the board's note.
std::optional<bool> ProgramQuitAlerts::askConfirmAlert(const std::string& okTitle,
                                                       const std::string& cancelTitle,
                                                       const std::string& message) {
    return AlertController::askConfirmAlert(okTitle, cancelTitle, message);
}

void ProgramQuitAlerts::showMessage(const std::string& message) {
    (void)AlertController::showAlertWithMessage(message, localized("MLS_YesIKnow"));
}

void ProgramExit::terminate() {
    // Asks the event loop to return with code 0 rather than ending the process on the spot, so
    // code after this call still runs.
    QCoreApplication::exit(0);
}

}  // namespace sx
