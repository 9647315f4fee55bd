/*
 * Answers recording queries from live state and keeps none of its own. The coordinator must
 * outlive this object, which holds it by reference.
 */
#include "app/shell/MainToolbarWindowController/ProgramCaptureServices.h"

#include <QtGlobal>

#include "app/capture/SXScreenRecordController/SXScreenRecordController.h"
#include "app/capture/VXCameraView/ScreenSnapshot.h"
#include "app/shell/MainWindowCoordinator/MainWindowCoordinator.h"

namespace sx {

bool ProgramCaptureServices::isRecording() const {
    return coordinator_.isVideoRecording();
}

bool ProgramCaptureServices::isPauseRecording() const {
    return coordinator_.isPauseVideoRecording();
}

bool ProgramCaptureServices::isFinishingRecording() const {
    // This count comes from the recorder, not the coordinator, so it is read separately from the
    // running and paused states.
    return recordingsBeingFinished() > 0;
}

bool ProgramCaptureServices::startOrStopRecording() {
    // Paused counts as running here, so success is judged by this combined state flipping: false
    // before and true after means a recording began.
    const bool wasRunning = isRecording() || isPauseRecording();
    coordinator_.startOrStopVideoRecording();
    const bool runs = isRecording() || isPauseRecording();
    if (wasRunning == runs) {
        qWarning("capture: the record bar is not on screen; no recording was started or stopped");
        return false;
    }
    return true;
}

void ProgramCaptureServices::deleteVideoRecordingFolder() {
    coordinator_.deleteCurVideoRecordingFileFolder();
}

bool ProgramCaptureServices::canScreenRecording() const {
    return ScreenSnapshot::canScreenRecording();
}

}  // namespace sx
