#pragma once
// What the rest of the program asks of recording, answered by the record
// bar the coordinator keeps and by the recorder's own count of recordings
// still being written out.
//
// Rules:
// - Main thread only.
// - Installed once at start-up with setCaptureServices.

#include "app/shell/Neighbours/CaptureServices.h"

namespace sx {

class MainWindowCoordinator;

class ProgramCaptureServices final : public CaptureServices {
public:
    explicit ProgramCaptureServices(MainWindowCoordinator& coordinator)
        : coordinator_(coordinator) {}

    bool isRecording() const override;
    bool isPauseRecording() const override;
    bool isFinishingRecording() const override;
    // Only with the record bar on screen; false, logged, otherwise.
    [[nodiscard]] bool startOrStopRecording() override;
    void deleteVideoRecordingFolder() override;
    bool canScreenRecording() const override;

private:
    MainWindowCoordinator& coordinator_;
};

}  // namespace sx
