#pragma once
// The windows this build has, handed to the coordinator at start-up. Kinds a
// later subsystem brings stay with the coordinator's defaults, which make
// nothing and say so. Main thread only.
//
// The audio settings window needs the system's sound devices, which the
// program hands in; without them that window is not made, with a warning.
// The webcam settings window reads the system's cameras, asked for when it
// first opens.

#include <memory>

#include "app/shell/MainWindowCoordinator/CoordinatorWindowFactories.h"
#include "platform/audio/AudioDevices.h"
#include "platform/cameras/VideoInputs.h"
#include "platform/capture/ScreenGrabber.h"

namespace sx {

class MainWindowCoordinator;
class SXCloudBoardWorkingWindowShell;

class ProgramWindowFactories final : public CoordinatorWindowFactories {
public:
    // `audioDevices`, when given, must outlive the factories.
    explicit ProgramWindowFactories(AudioDevices* audioDevices = nullptr);
    ~ProgramWindowFactories() override;

    void setAudioDevices(AudioDevices* audioDevices) { audioDevices_ = audioDevices; }
    // The cameras the webcam window lists, instead of the system's.
    void setVideoInputs(std::unique_ptr<VideoInputs> videoInputs);

    std::unique_ptr<CoordinatedWindow> makeWindow(CoordinatedWindowKind kind) override;
    std::unique_ptr<CoordinatedWindow> makeWebcamSettingsWindow(
        WebcamSettingsWindowDelegate* delegate) override;
    std::unique_ptr<CameraWindow> makeCameraWindow() override;
    void checkCameraPermission(bool showAuthorizationAlert,
                               std::function<void(bool granted)> completion) override;
    // The recording settings bar; a delegate that is not the bar's hears
    // nothing, with a warning.
    std::unique_ptr<CoordinatedWindow> makeVideoRecordSettingsWindow(
        VideoRecordWindowDelegate* delegate) override;
    // The record bar, recording with the program's sound devices; a
    // delegate that is not the bar's hears nothing, with a warning.
    std::unique_ptr<VideoRecordPlayWindow> makeVideoRecordPlayWindow(
        VideoRecordWindowDelegate* delegate) override;
    std::unique_ptr<CountDownWindow> makeCountDownWindow() override;
    // The registry the recording windows reach; the shared one unless set.
    // Must outlive the windows made.
    void setCoordinator(MainWindowCoordinator* coordinator) { coordinator_ = coordinator; }

    // The screenshot overlay and the crop picker take their pictures
    // through this grabber, made for the X server on first use unless one is
    // handed in; the overlays share it and keep it alive.
    void setScreenGrabber(std::shared_ptr<ScreenGrabber> grabber) {
        screenGrabber_ = std::move(grabber);
    }
    std::unique_ptr<RectangleWindow> makeRectangleWindow() override;
    std::unique_ptr<CoordinatedWindow> makePickerWindow(
        CoordinatedWindowKind kind, PickerWindowDelegate* delegate,
        const PickerWindowOptions& options) override;

    // Runs the hot-key editor modally; the completion runs once the edit is
    // stored, not when the editor is cancelled.
    bool openHotKeyEditWindow(int64_t hotkeyDefine, std::function<void()> completion) override;
    // The note wizard's pages, run modally until they close; a video note
    // is possible while the note service says so.
    bool imageInkVideoSelectWindowIsVisible() const override;
    bool imageInkVideoSettingsWindowIsVisible() const override;
    bool openImageInkVideoSelectWindow(ImageInkSelectCompletion completion, int64_t queryCheck,
                                       uint64_t selection, Point windowOrigin) override;
    bool openImageInkVideoSettingsWindow(ImageInkSettingsCompletion completion, int64_t queryCheck,
                                         Point windowOrigin) override;
    // The note ink editor over a note's payload, recording with the
    // program's sound devices through the coordinator's region and
    // count-down windows.
    std::unique_ptr<ImageInkEditWindow> makeImageInkEditWindow(
        std::shared_ptr<NoteDragPayload> payload, const std::string& windowTitle,
        ImageInkEditCompletion completion) override;
    // The cloud board's start window and the windows of its modal chain
    // (the owner's start window, the enter-existing window, the password
    // prompt, the invitation window and its notice), over the shared
    // cloud-board service.
    std::unique_ptr<CloudBoardEntryWindow> makeCloudBoardEntryWindow() override;
    std::unique_ptr<CloudBoardDialogWindow> makeCloudBoardDialogWindow(
        CoordinatedWindowKind kind) override;
    // The room window, answered by the program through `shell` (which must
    // outlive the windows made); without one the room asks nothing of the
    // program.
    std::unique_ptr<CloudBoardWorkingWindow> makeCloudBoardWorkingWindow() override;
    void setCloudBoardRoomShell(SXCloudBoardWorkingWindowShell* shell) { roomShell_ = shell; }
    // The post-it guide, run modally until it ends.
    bool openPostItNotesGuide(std::vector<QImage> images, int64_t board,
                              std::function<void()> completion) override;

private:
    AudioDevices* audioDevices_;  // not owned
    std::unique_ptr<VideoInputs> videoInputs_;
    MainWindowCoordinator* coordinator_ = nullptr;  // not owned; null: the shared one
    std::shared_ptr<ScreenGrabber> screenGrabber_;
    SXCloudBoardWorkingWindowShell* roomShell_ = nullptr;  // not owned
};

}  // namespace sx
