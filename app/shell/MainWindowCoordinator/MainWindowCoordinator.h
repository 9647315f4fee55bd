#pragma once
// The one registry of the program's flow and dialog windows: for each kind
// it decides how the window is made (through CoordinatorWindowFactories),
// whether it is kept, whether it runs modally, how others ask about it and
// how it is closed and forgotten. It also answers whether a recording runs
// or is paused, whether the room window is visible and whether note writing
// may start, and it runs the screenshot flow that starts from a room.
//
// Rules:
// - Main thread only.
// - Lifetimes: a kept window lives from its opening call until its closing
//   call, or until a new one of its kind replaces it (camera, region, room
//   window, start window). A modal window is registered only during its
//   run, which owns it. Windows handed back to the caller are not kept.
// - Modal runs go through one ModalRunner: a new modal run first ends the
//   one running, so the cloud board's chain of dialogs never has two loops
//   running.
// - Operations on a window that is not open do nothing; questions answer
//   false or the zero rectangle.
// - An opening the factories refuse (no such window in this build) is
//   logged with the window's kind and leaves nothing registered.
// - The shared instance is made on first use and lives for the process;
//   tests make their own with fake factories.

#include <functional>
#include <memory>
#include <string>

#include "app/canvas/ScreenWindowController/ScreenWindowViewModel.h"
#include "app/shell/MainWindowCoordinator/CoordinatorToolbarWindow.h"
#include "app/shell/MainWindowCoordinator/CoordinatorWindowFactories.h"
#include "app/shell/MainWindowCoordinator/ModalRunner.h"
#include "app/shell/SXDialogBubbleWindowController/SXDialogBubbleWindowController.h"
#include "platform/Geometry.h"

namespace sx {

class MainWindowCoordinator {
public:
    // Null factories make nothing; the runner defaults to the application's.
    explicit MainWindowCoordinator(std::shared_ptr<CoordinatorWindowFactories> factories = nullptr,
                                   ModalRunner& runner = ModalRunner::shared());
    ~MainWindowCoordinator();
    MainWindowCoordinator(const MainWindowCoordinator&) = delete;
    MainWindowCoordinator& operator=(const MainWindowCoordinator&) = delete;

    static MainWindowCoordinator& shareCoordinator();

    // The subsystems' windows replace the defaults here (null restores them).
    void setWindowFactories(std::shared_ptr<CoordinatorWindowFactories> factories);
    // Makes the coordinator answer the boards' questions to the program
    // (whether a recording runs) until it is destroyed.
    void installCanvasShellDelegate();

    // ---- Fields ------------------------------------------------------------

    bool enterCloudWorkingBoard() const { return enterCloudWorkingBoard_; }
    // The room window clears it when it goes.
    void setEnterCloudWorkingBoard(bool value) { enterCloudWorkingBoard_ = value; }
    bool canOpenInviteInformationWindow() const { return canOpenInviteInformationWindow_; }
    // Not owned; set once launch has finished. Null: nobody answers.
    CoordinatorToolbarWindow* mainToolbarWindowController() const { return toolbar_; }
    void setMainToolbarWindowController(CoordinatorToolbarWindow* toolbar) { toolbar_ = toolbar; }

    // ---- Settings and dialog windows ---------------------------------------

    // Nothing while the window is visible; else runs it modally, registered
    // during the run.
    void openSettingWindow();
    bool settingWindowIsVisible() const;
    void openWebcamSettingWindowWithDelegate(WebcamSettingsWindowDelegate* delegate);
    bool webcamSettingWindowIsVisible() const;
    // Runs modally, never registered.
    void openAudioSettingWindow();
    void openHotKeyEditWindowForHotkeyDefine(int64_t hotkeyDefine,
                                             std::function<void()> completion);
    void openSystemPermissionWindow();
    // The post-it guide of the board (2: the writing board with its own
    // screen) over the pictures of the interface language, through the shared
    // coordinator's factories; returns when it has ended, after the
    // completion. False, logged, when the guide could not open: the
    // completion is then not run.
    static bool openPostItNotesWithBoard(int64_t board, std::function<void()> completion);
    static void showBusyWindow();
    static void hideBusyWindow();
    void setMainToolbarHidden(bool hidden);

    // ---- Camera and recording windows --------------------------------------

    // Busy window on, camera permission asked (with its alert), the camera
    // window opened when granted, busy window off.
    void openCameraWindow();
    bool cameraIsRunning() const;
    void closeCameraWindow();
    void openVideoRecordSettingWindowWithDelegate(VideoRecordWindowDelegate* delegate);
    bool videoRecordSettingWindowIsOpen() const;
    Rect videoRecordSettingWindowFrame() const;
    // Forgets the pre-recording bar without closing its window.
    void clearVideoRecordSettingWindow();
    void closeVideoRecordSettingsWindow();
    void openVideoRecordPlayWindowWithDelegate(VideoRecordWindowDelegate* delegate);
    bool isVideoRecording() const;
    bool isPauseVideoRecording() const;
    // Only while the recording bar is visible.
    void startOrStopVideoRecording();
    void pauseOrContinueVideoRecording();
    // Ends the recording without a note, whether or not the bar is shown.
    void stopVideoRecordingWithoutNote();
    void deleteCurVideoRecordingFile();
    void deleteCurVideoRecordingFileFolder();
    // With the count-down setting off, the completion runs at once.
    void openCountDownWindowWithCompletion(std::function<void()> completion);
    void openVideoRecordRectangleWindowWithFrame(const Rect& frame);
    Rect videoRecordRectangleValidFrame() const;
    Rect videoRecordRectangleWindowFrame() const;
    void videoRecordRectangleWindowForbidEdit();
    // Stores the region as the recording frame, then closes the window.
    void closeVideoRecordRangeRectangleWindow();
    void closeVideoRecordRelatedWindow();
    // Shown over the deepest screen and handed back, not kept.
    std::unique_ptr<CoordinatedWindow> openCropWindowWithDelegate(PickerWindowDelegate* delegate);
    std::unique_ptr<CoordinatedWindow> openSelectWindowWithDelegate(PickerWindowDelegate* delegate);
    std::unique_ptr<CoordinatedWindow> openSnapshotWindowWithDelegate(
        PickerWindowDelegate* delegate, bool canPasteToBoard, const std::string& alertMessage);

    // ---- Cloud-board windows -----------------------------------------------

    // Runs the start window modally; it stays registered after the run.
    void openCloudEntryBoardWindowWithAssignRoomID(const std::string& roomID);
    // The modal chain: each ends the running modal loop, runs, and is
    // forgotten when its run ends.
    void openCloudBoardEnterWindow();
    void openEnterExistedCloudBoardWindowForDefaultRoomID(const std::string& roomID);
    void openCloudBoardPasswordWindowWithDelegate(CloudBoardPasswordWindowDelegate* delegate);
    void openCloudBoardInvitedWindowWithNotChangePassword(bool notChangePassword);
    // Runs the invitation notice; true unless the cloud-board windows were
    // closed during its run.
    bool canOpenNextWindowAfterOpenCloudBoardInvitedMsgWindow();
    void openCloudBoardWorkingWindowWithURL(const std::string& url);
    // The room window made and kept (replacing any earlier one): "NSURL" the
    // address, "NSString" the room identifier.
    void openCloudBoardWorkingWindowWithParams(const std::string& url, const std::string& roomID);
    bool cloudBoardWorkingWindowIsVisible() const;
    Rect cloudBoardWorkingWindowFrame() const;
    void cloudBoardWorkingWindowShowPostItNote();
    void closeBoardWorkingWindowWithCompletion(std::function<void()> completion);
    void closeCloudBoardRelatedWindow();
    // True when none of the cloud board's dialogs is visible.
    bool canEnterPostItNote() const;
    void requestScreenshotFlowFromCloudBoardWithCompletion(std::function<void()> completion);
    void finishScreenshotFlowFromCloudBoard();
    // Shown key and front beside the toolbar; handed back, not kept.
    std::unique_ptr<SXDialogBubbleWindowController> openDialogBubbleWindow();
    bool dialogBubbleWindowIsVisible() const;
    // Closes the kept bubble's window; it stays registered.
    void closeDialogBubbleWindow();
    SXDialogBubbleWindowController* dialogBubbleWindowController() const {
        return dialogBubble_.get();
    }
    // The note ink editor keeps its bubble here too.
    void setDialogBubbleWindowController(std::unique_ptr<SXDialogBubbleWindowController> bubble);

    // ---- Note ink editor and wizard ----------------------------------------

    bool openImageInkVideoSelectWindowVisible() const;
    bool openImageInkVideoSettingsWindowVisible() const;
    // The wizard's pages, run modally (see CoordinatorWindowFactories); a
    // page that cannot open is logged and its completion never runs.
    void openImageInkVideoSelectWindowWithCompletion(
        CoordinatorWindowFactories::ImageInkSelectCompletion completion, uint64_t selection,
        int64_t queryCheck, Point windowOrigin);
    void openImageInkVideoSettingsWindowWithCompletion(
        CoordinatorWindowFactories::ImageInkSettingsCompletion completion, int64_t queryCheck,
        Point windowOrigin);
    // Closes a running camera window, then runs the editor modally. The
    // immediate-recording setting is off during the run unless the title
    // names a video note, and comes back as it was afterwards.
    // The completion hears the editor's end once; a refused opening is
    // logged and hears nothing.
    void openImageInkEditWindowWithCustomDragModel(std::shared_ptr<NoteDragPayload> payload,
                                                   const std::string& windowTitle,
                                                   ImageInkEditCompletion completion);
    bool imageInkEditWindowIsVisible() const;
    // The editor whose modal run is going on, or null; tests drive it.
    ImageInkEditWindow* imageInkEditWindow() const { return imageInkEditWindowController_; }
    void imageInkEditWindowControllerRequestSave();
    void imageInkEditWindowControllerRequestSwitchPenOrEraser();
    void imageInkEditWindowRequestClear();
    Rect imageInkEditWindowMouseFrameInScreen() const;

    // ---- The registry, for the windows' own subsystems and tests -----------

    // The window of the kind while it is registered; null otherwise.
    CoordinatedWindow* registeredWindow(CoordinatedWindowKind kind) const;

private:
    class CanvasAnswers;

    // A window of the kind for a modal run, registered during it.
    void runRegistered(CoordinatedWindowKind kind, std::unique_ptr<CoordinatedWindow> window,
                       CoordinatedWindow*& field);
    // False when the window could not be made (reported).
    bool runChained(CoordinatedWindowKind kind,
                    const std::function<void(CloudBoardDialogWindow&)>& setUp);
    CloudBoardDialogWindow*& chainField(CoordinatedWindowKind kind);
    void refused(CoordinatedWindowKind kind) const;
    std::unique_ptr<CoordinatedWindow> openPicker(CoordinatedWindowKind kind,
                                                  PickerWindowDelegate* delegate,
                                                  PickerWindowOptions options);

    std::shared_ptr<CoordinatorWindowFactories> factories_;
    ModalRunner& runner_;
    std::unique_ptr<CanvasAnswers> canvasAnswers_;

    bool enterCloudWorkingBoard_ = false;
    bool canOpenInviteInformationWindow_ = false;
    CoordinatorToolbarWindow* toolbar_ = nullptr;  // not owned
    std::unique_ptr<CameraWindow> cameraWindowController_;
    std::unique_ptr<VideoRecordPlayWindow> videoRecordPlayWindowController_;
    std::unique_ptr<CoordinatedWindow> videoRecordSettingsWindowController_;
    std::unique_ptr<CountDownWindow> countDownWindowController_;
    std::unique_ptr<RectangleWindow> rectangleWindowController_;
    // Owned by their modal runs.
    CoordinatedWindow* webcamSettingsWindowController_ = nullptr;
    CoordinatedWindow* settingsWindowController_ = nullptr;
    std::unique_ptr<CloudBoardEntryWindow> cloudBoardEntryWindowController_;
    CloudBoardDialogWindow* cloudBoardEnterWindowController_ = nullptr;
    CloudBoardDialogWindow* enterExistedCloudBoardWindowController_ = nullptr;
    CloudBoardDialogWindow* cloudBoardPasswordWindowController_ = nullptr;
    std::unique_ptr<CloudBoardWorkingWindow> cloudBoardWorkingWindowController_;
    CloudBoardDialogWindow* cloudBoardDialogWindowController_ = nullptr;
    CloudBoardDialogWindow* cloudBoardInvitedWindowController_ = nullptr;
    std::unique_ptr<SXDialogBubbleWindowController> dialogBubble_;
    ImageInkEditWindow* imageInkEditWindowController_ = nullptr;
};

}  // namespace sx
