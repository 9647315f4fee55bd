/*
 * Passes the recording settings bar's openings, closings and questions to the main window
 * coordinator, and ends a modal run through the shared ModalRunner. The microphone check is
 * answered on the spot, without asking the coordinator. No state is kept besides the coordinator's
 * reference.
 */
#include "app/shell/ProgramWindowFactories/ProgramVideoRecordSettingsCoordinator.h"

#include "app/foundation/SXMatomoController.h"
#include "app/shell/MainToolbarViewModel/HotkeyDisplayText.h"
#include "app/shell/MainWindowCoordinator/MainWindowCoordinator.h"
#include "app/shell/MainWindowCoordinator/ModalRunner.h"

namespace sx {

bool ProgramVideoRecordSettingsCoordinator::cameraIsRunning() const {
    return coordinator_.cameraIsRunning();
}

void ProgramVideoRecordSettingsCoordinator::openCameraWindow() {
    coordinator_.openCameraWindow();
}

void ProgramVideoRecordSettingsCoordinator::closeCameraWindow() {
    coordinator_.closeCameraWindow();
}

// The caller owns the crop window it gets back; the delegate stays a plain pointer that is passed
// through, and the same holds for the select window below.
std::unique_ptr<CoordinatedWindow>
ProgramVideoRecordSettingsCoordinator::openCropWindowWithDelegate(PickerWindowDelegate* delegate) {
    return coordinator_.openCropWindowWithDelegate(delegate);
}

std::unique_ptr<CoordinatedWindow>
ProgramVideoRecordSettingsCoordinator::openSelectWindowWithDelegate(
    PickerWindowDelegate* delegate) {
    return coordinator_.openSelectWindowWithDelegate(delegate);
}

void ProgramVideoRecordSettingsCoordinator::openVideoRecordRectangleWindowWithFrame(
    const Rect& frame) {
    coordinator_.openVideoRecordRectangleWindowWithFrame(frame);
}

void ProgramVideoRecordSettingsCoordinator::closeVideoRecordRangeRectangleWindow() {
    coordinator_.closeVideoRecordRangeRectangleWindow();
}

void ProgramVideoRecordSettingsCoordinator::openAudioSettingWindow() {
    coordinator_.openAudioSettingWindow();
}

void ProgramVideoRecordSettingsCoordinator::openWebcamSettingWindowWithDelegate(
    WebcamSettingsWindowDelegate* delegate) {
    coordinator_.openWebcamSettingWindowWithDelegate(delegate);
}

void ProgramVideoRecordSettingsCoordinator::stopModal() {
    // Nothing may be running; that is no failure.
    (void)ModalRunner::shared().stopModal();
}

void ProgramVideoRecordSettingsCoordinator::checkMicrophonePermission(
    bool showAuthorizationAlert, std::function<void(bool granted)> completion) {
    (void)showAuthorizationAlert;
    // The completion runs before this method returns, so the caller must have its own state ready
    // before it asks. A null completion is accepted.
    if (completion) completion(true);
}

std::string ProgramVideoRecordSettingsCoordinator::valueStringForHotkeyDefine(
    uint64_t hotkeyDefine) const {
    // Qualified with sx:: to reach the free function; the plain name would find this method and
    // recurse.
    return sx::valueStringForHotkeyDefine(hotkeyDefine);
}

void ProgramVideoRecordSettingsCoordinator::sendFeatureAnalytics(int64_t feature) {
    // Negative numbers are dropped before the cast, which would turn them into large unsigned
    // feature numbers.
    if (feature < 0) return;
    SXMatomoController::sendLogWithFeature(static_cast<unsigned>(feature));
}

}  // namespace sx
