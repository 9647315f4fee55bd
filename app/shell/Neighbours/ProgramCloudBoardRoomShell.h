#pragma once
// What the room window asks of the rest of the program, answered by the
// program's own objects: the screenshot road through the coordinator, the
// recording through the coordinator and the toolbar, the invitation window,
// and the notes through the shell's note services.
//
// Rules:
// - Main thread only.
// - The coordinator and the toolbar outlive every room window; the toolbar
//   may be set after the factories exist (it is made later at start-up).

#include "app/cloudboard/SXCloudBoardWorkingWindowController/SXCloudBoardWorkingWindowShell.h"

namespace sx {

class MainWindowCoordinator;
class MainToolbarWindowController;

class ProgramCloudBoardRoomShell final : public SXCloudBoardWorkingWindowShell {
public:
    explicit ProgramCloudBoardRoomShell(MainWindowCoordinator& coordinator);

    void setToolbar(MainToolbarWindowController* toolbar) { toolbar_ = toolbar; }

    void requestScreenshotFromCloudBoard(std::function<void()> ready) override;

    bool isRecordingOrPaused() const override;
    bool isRecordSettingsOpen() const override;
    void startOrStopVideoRecording() override;
    void closeVideoRecordRelatedWindow() override;
    bool checkRecordingPermissions() override;
    void requestVideoRecordFlow() override;

    void openCloudBoardInvitedWindowWithNotChangePassword(bool notChange) override;
    void runAccountLoginWindow() override;

    void cloudBoardWorkingWindowDidClose() override;

    uint64_t postItNoteWindowVisibleCount() const override;
    bool isHideWindows() const override;
    void setHideMemoMode(bool hide) override;
    void showNotesExceptVideo() override;
    void hideNoteWindows() override;

private:
    MainWindowCoordinator& coordinator_;
    MainToolbarWindowController* toolbar_ = nullptr;  // not owned
};

}  // namespace sx
