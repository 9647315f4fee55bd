#pragma once
// What the cloud board asks of the shell, which lies above it: the state of
// the recording, the camera window and the boards, the toolbar and the
// notes, and the window coordinator's cloud-board openers. The shell
// implements it and hands it to SXCloudBoardService.
//
// Rules:
// - Main thread only.
// - Every method has a do-nothing default; a question without an answering
//   delegate is "no" (nothing is running, no permission is granted, the
//   invitation notice does not let the invitation follow).
// - The openers run their window modally: they return once it has closed
//   or another window took over its run.

#include <functional>
#include <string>

namespace sx {

class CloudBoardPasswordWindowDelegate;

class SXCloudBoardShellDelegate {
public:
    virtual ~SXCloudBoardShellDelegate() = default;

    // What may stand in a room's way.
    virtual bool isRecording() const { return false; }
    virtual bool isPauseRecording() const { return false; }
    virtual bool videoRecordSettingsWindowIsOpen() const { return false; }
    virtual bool cameraWindowIsRunning() const { return false; }

    // Clearing it, in the order the gate calls them.
    virtual void startOrStopVideoRecording() {}
    virtual void closeVideoRecordRelatedWindow() {}
    virtual void closeCameraWindow() {}
    virtual void restoreBoardTypeToNormal() {}
    virtual void toolbarstateToCursor() {}

    // Answers on the main loop; the refusal has shown its own alert.
    virtual void checkCameraPermission(std::function<void(bool granted)> completion) {
        if (completion) completion(false);
    }
    virtual void checkMicrophonePermission(std::function<void(bool granted)> completion) {
        if (completion) completion(false);
    }

    // The toolbar and the notes around the start window.
    virtual void setMainToolbarHidden(bool hidden) { (void)hidden; }
    virtual void hideNoteWindows() {}
    // Switches the notes' hide mode off and shows them, video notes left out.
    virtual void showNoteWindowsButVideo() {}

    // The coordinator's openers.
    virtual void openCloudEntryBoardWindowWithAssignRoomID(const std::string& roomID) {
        (void)roomID;
    }
    virtual void openCloudBoardEnterWindow() {}
    virtual void openEnterExistedCloudBoardWindowForDefaultRoomID(const std::string& roomID) {
        (void)roomID;
    }
    virtual void openCloudBoardPasswordWindowWithDelegate(
        CloudBoardPasswordWindowDelegate* delegate) {
        (void)delegate;
    }
    virtual void openCloudBoardInvitedWindowWithNotChangePassword(bool notChangePassword) {
        (void)notChangePassword;
    }
    virtual bool canOpenNextWindowAfterOpenCloudBoardInvitedMsgWindow() { return false; }
    virtual void openCloudBoardWorkingWindowWithURL(const std::string& url) { (void)url; }

    // The program's download page, when the server is newer than we are.
    virtual void openDownloadPage(const std::string& address) { (void)address; }
    // Runs the account window modally; the completion runs once it has
    // closed (at once when there is no window to show).
    virtual void openCloudBoardAccountWindowWithCompletion(std::function<void()> completion) {
        if (completion) completion();
    }
};

}  // namespace sx
