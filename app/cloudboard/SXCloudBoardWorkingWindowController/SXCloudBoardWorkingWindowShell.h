#pragma once
// What the room window needs of the program above the cloud board: the
// coordinator's screenshot road, the recording flow, the notes, the
// invitation and account windows, and giving the desktop back. The shell
// implements it; every method has a do-nothing default, so a room window
// without a shell shows the page, keeps the hub and leaves, and nothing else
// happens. Main thread only.

#include <cstdint>
#include <functional>

namespace sx {

class SXCloudBoardWorkingWindowShell {
public:
    virtual ~SXCloudBoardWorkingWindowShell() = default;

    // The screenshot road from the cloud board: order the room window out,
    // show the toolbar's screenshot bar and then call `ready`; when the road
    // ends, bring the room window back and call its enablePostItNoteButton,
    // then checkErrorDisplayAndLeave.
    virtual void requestScreenshotFromCloudBoard(std::function<void()> ready) { (void)ready; }

    // Recording (the record bar, the recording settings).
    virtual bool isRecordingOrPaused() const { return false; }
    virtual bool isRecordSettingsOpen() const { return false; }
    virtual void startOrStopVideoRecording() {}
    virtual void closeVideoRecordRelatedWindow() {}
    // The screen-recording and microphone permission check with its alerts;
    // true when both are granted.
    virtual bool checkRecordingPermissions() { return false; }
    virtual void requestVideoRecordFlow() {}

    // The room invitation window, opened from the room.
    virtual void openCloudBoardInvitedWindowWithNotChangePassword(bool notChange) {
        (void)notChange;
    }
    // Runs the account window modally; returns once it has closed.
    virtual void runAccountLoginWindow() {}

    // The room window has closed: the toolbar leaves note-writing mode and is
    // shown, the coordinator's room flag is cleared, and the notes are laid
    // out beside the toolbar and shown again.
    virtual void cloudBoardWorkingWindowDidClose() {}

    // The notes (the note service).
    virtual uint64_t postItNoteWindowVisibleCount() const { return 0; }
    // No note window is on screen.
    virtual bool isHideWindows() const { return true; }
    virtual void setHideMemoMode(bool hide) { (void)hide; }
    // Shows every note except video notes and lays them out.
    virtual void showNotesExceptVideo() {}
    virtual void hideNoteWindows() {}
};

}  // namespace sx
