#pragma once
// The shell's CloudBoardServices over the cloud board's own service, and the
// cloud board's shell delegate over the shell: the gate and the start
// window go to SXCloudBoardService, the owner chain to the start window's
// class method, the room picture to the requests; the cloud board's
// questions about recordings, the camera window, the boards and the
// toolbar, and its window openers, come back to the coordinator and the
// toolbar window.
//
// Rules:
// - Main thread only; the owner chain's and the picture's completions are
//   handed to the main thread here (the picture's may come on the request
//   queue's thread, as CloudBoardServices allows).
// - A camera the machine does not have does not keep a room closed (the
//   room works without one); a camera or microphone that is there but
//   refused does, with the permission check's own alert.
// - installProgramCloudBoardServices makes this the shell's
//   cloudBoardServices() and the service's shell delegate; the toolbar
//   window is handed in once it exists (setToolbar), and until then the
//   board and tool questions of the gate are not asked of it (logged).

#include <memory>

#include "app/cloudboard/SXCloudBoardService/SXCloudBoardShellDelegate.h"
#include "app/shell/Neighbours/CloudBoardServices.h"

namespace sx {

class CloudBoardRequests;
class MainToolbarWindowController;
class MainWindowCoordinator;
class SXCloudBoardService;

class ProgramCloudBoardServices final : public CloudBoardServices,
                                        public SXCloudBoardShellDelegate {
public:
    ProgramCloudBoardServices(SXCloudBoardService& service, MainWindowCoordinator& coordinator);
    ~ProgramCloudBoardServices() override;

    // Not owned; null until the toolbar window exists and after it goes.
    void setToolbar(MainToolbarWindowController* toolbar) { toolbar_ = toolbar; }

    // CloudBoardServices
    [[nodiscard]] bool prepareToOpenCloudBoard() override;
    void requestOpenCloudEntryWindowWithRoomID(const std::string& roomID) override;
    bool hasOwnerToken() const override;
    bool isRoomOpen() const override;
    void requestPrepareRoom(
        std::function<void(bool success, const std::string& errorMessage)> completion) override;
    void insertPhoto(
        const std::string& accountID, const std::string& roomID, const std::string& imageBase64,
        std::function<void(bool success, std::string errorMessage)> completion) override;

    // SXCloudBoardShellDelegate
    bool isRecording() const override;
    bool isPauseRecording() const override;
    bool videoRecordSettingsWindowIsOpen() const override;
    bool cameraWindowIsRunning() const override;
    void startOrStopVideoRecording() override;
    void closeVideoRecordRelatedWindow() override;
    void closeCameraWindow() override;
    void restoreBoardTypeToNormal() override;
    void toolbarstateToCursor() override;
    void checkCameraPermission(std::function<void(bool granted)> completion) override;
    void checkMicrophonePermission(std::function<void(bool granted)> completion) override;
    void setMainToolbarHidden(bool hidden) override;
    void hideNoteWindows() override;
    void showNoteWindowsButVideo() override;
    void openCloudEntryBoardWindowWithAssignRoomID(const std::string& roomID) override;
    void openCloudBoardEnterWindow() override;
    void openEnterExistedCloudBoardWindowForDefaultRoomID(const std::string& roomID) override;
    void openCloudBoardPasswordWindowWithDelegate(
        CloudBoardPasswordWindowDelegate* delegate) override;
    void openCloudBoardInvitedWindowWithNotChangePassword(bool notChangePassword) override;
    bool canOpenNextWindowAfterOpenCloudBoardInvitedMsgWindow() override;
    void openCloudBoardWorkingWindowWithURL(const std::string& url) override;
    void openDownloadPage(const std::string& address) override;
    void openCloudBoardAccountWindowWithCompletion(std::function<void()> completion) override;

private:
    SXCloudBoardService& service_;
    MainWindowCoordinator& coordinator_;
    MainToolbarWindowController* toolbar_ = nullptr;  // not owned
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Installs ProgramCloudBoardServices as the shell's cloud board and as the
// shared service's shell delegate, with `requests` (null: the service's
// defaults, which fail every request with a log line). Returns it so that
// main can hand it the toolbar window.
std::shared_ptr<ProgramCloudBoardServices> installProgramCloudBoardServices(
    MainWindowCoordinator& coordinator, std::shared_ptr<CloudBoardRequests> requests);

}  // namespace sx
