#pragma once
// The program's own objects behind the quit sequence's interfaces, for the
// toolbar window to hand in. The board in use is the toolbar window's own
// business and is not here.
//
// Rules:
// - Main thread only.
// - Messages at quit are modal: a queued alert would vanish with the
//   program before anyone read it.

#include "app/shell/MainToolbarWindowController/QuitSequence.h"

namespace sx {

class MainWindowCoordinator;

class ProgramPictureCache final : public QuitPictureCache {
public:
    void clearLocalImage() override;
};

// The coordinator's recording bar, and the capture services for the video
// note still being written.
class CoordinatorQuitRecording final : public QuitRecording {
public:
    explicit CoordinatorQuitRecording(MainWindowCoordinator& coordinator)
        : coordinator_(coordinator) {}
    bool isVideoRecording() const override;
    bool isPauseVideoRecording() const override;
    bool isFinishingVideoRecording() const override;
    void startOrStopVideoRecording() override;
    void stopVideoRecordingWithoutNote() override;
    void deleteCurVideoRecordingFileFolder() override;

private:
    MainWindowCoordinator& coordinator_;
};

class ProgramBusyWindow final : public QuitBusyWindow {
public:
    void showBusyWindow() override;
    void hideBusyWindow() override;
};

class ProgramQuitAlerts final : public QuitAlerts {
public:
    std::optional<bool> askConfirmAlert(const std::string& okTitle, const std::string& cancelTitle,
                                        const std::string& message) override;
    void showMessage(const std::string& message) override;
};

// Ends the main loop; main() then runs what is left at exit.
class ProgramExit final : public QuitApplication {
public:
    void terminate() override;
};

}  // namespace sx
