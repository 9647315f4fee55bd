#pragma once
// The note ink editor: a modal window whose canvas has the writing board's
// proportions (42000 by 29600 board units), where a note's ink is written
// and, when the user asks, the writing is recorded as a video.
//
// Rules:
// - Main thread only; windows are shown only there. The microphone's levels
//   arrive on the audio queue and are posted to the main thread, never
//   waited for.
// - Geometry is in the content view's coordinates with y up. The canvas
//   stands flush left; every control stands in the column to its right and
//   inside the window, whatever the window's shape: when that column is too
//   narrow for the controls, the canvas gives up width.
// - The completion is called exactly once, when the window closes: the
//   payload and true after a save that found ink, null and true after a
//   save without ink, null and false for a close without saving.
// - The tool state, pen size, audio choice and cursor choice found in the
//   preferences at the start are written back when the window closes,
//   whatever was chosen inside.
// - A recording of a video note goes into the note's own folder, named after
//   the note's archive ("<archive stem>.mov", copied to ".mp4" beside it);
//   a payload's movie folder counts only when it is a direct child of the
//   working folder. A recording that cannot be named is refused with a log
//   line and nothing starts. Any other note records into a new folder of the
//   working folder, and a save adds a video note for that recording.
// - The note limit is asked only when a recording would make a new note
//   (the first start); pause and continue never ask it.
// - Closing restores the recording rectangle and area choice kept at the
//   start, and stops only a recording that started.

#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/canvas/ScreenWindowController/ScreenWindowViewModel.h"
#include "app/canvas/VXCustomDragModel.h"
#include "app/capture/BaseCameraWindowController/BaseCameraWindowController.h"
#include "app/capture/SXScreenRecordController/SXScreenRecordController.h"
#include "app/shell/Buttons/SXToolBarButton.h"
#include "app/shell/SXDialogBubbleWindowController/SXDialogBubbleWindowController.h"
#include "platform/Geometry.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace sx {

class SXAudioSettingWindowViewModel;

// Where the editor's canvas and controls go for a content size.
struct ImageInkEditLayout {
    Rect canvas;
    Rect save, penOrEraser, separator, garbage, rec, cursor;
    Rect timeView, timeLabel;  // the label inside the time view
    Rect head;                 // the webcam frame
    Rect camera, sound, level, soundSetting;
};

// What the editor needs of the program above the notes; every member
// may be left empty, which gives the noted default.
struct ImageInkEditServices {
    // Free bytes where recordings go; default: the working folder's volume.
    std::function<uint64_t()> freeDiskBytes;
    // Whether one more video note may be made; default: the note service.
    std::function<bool()> canAddVideoNote;
    // Adds the video note of a recording made over a note that is not
    // one; default: the note service.
    std::function<void(Bytes imageData, const std::filesystem::path& mp4Path)> addVideoNote;
    // The notes come back after a save; default: the note service.
    std::function<void()> showAllWindowsButVideo;
    // The recording region, locked, and its end; default: none.
    std::function<void(const Rect& frame)> openRecordRegion;
    std::function<void()> closeRecordRegion;
    // The count-down before a start; default: none, the start is at once.
    std::function<void(std::function<void()> done)> countDown;
    // A new recorder; default: the program's X11 recorder.
    std::function<std::unique_ptr<SXScreenRecordController>()> makeRecorder;
    // Ends the window's modal run; default: nothing.
    std::function<void()> stopModal;
    // The working folder; default: the tool controller's.
    std::function<std::filesystem::path()> workingFolder;
    // The sound devices for metering and recording; null: no microphone.
    AudioDevices* audioDevices = nullptr;
};

class SXImageInkEditWindowController : public BaseCameraWindowController,
                                       public SXDialogBubbleWindowControllerDelegate {
    Q_OBJECT
public:
    using Completion = std::function<void(std::shared_ptr<VXCustomDragModel> edited, bool saved)>;

    using Services = ImageInkEditServices;

    // 10 + the save button + 10: the time view and the webcam narrow down to it.
    static constexpr double kControlColumnWidth = 124;
    static constexpr double kTopStackHeight = 290;  // save button down to the time view
    static constexpr uint64_t kMinFreeDiskBytes = 2'000'000'000;
    static constexpr int kRecordLimitSeconds = 3600;

    static std::unique_ptr<SXImageInkEditWindowController> windowControllerWithCustomDragModel(
        std::shared_ptr<VXCustomDragModel> customDragModel, const std::string& windowTitle,
        Completion completion, Services services = {});
    SXImageInkEditWindowController(std::shared_ptr<VXCustomDragModel> customDragModel,
                                   const std::string& windowTitle, Completion completion,
                                   Services services);
    ~SXImageInkEditWindowController() override;

    // ---- Pure rules, for the window and for tests ------------------------------------
    static Rect canvasRectForContentSize(Size content);
    static ImageInkEditLayout layoutForContentSize(Size content);
    // "<state>\nHH : MM : SS / 01 : 00 : 00".
    static std::string timeDisplayText(const std::string& stateText, double countTime);
    // The movie of a video note's recording: "<archive stem>.mov" in the
    // note's folder; none, with the reason in *why, when the folder is empty,
    // not a direct child of the working folder, or holds no archive.
    static std::optional<std::filesystem::path> videoNoteMovieURL(
        const VXCustomDragModel& customDragModel, const std::filesystem::path& workingFolder,
        std::string* why = nullptr);

    // ---- State ---------------------------------------------------------------------------
    const std::shared_ptr<VXCustomDragModel>& dragModel() const { return dragModel_; }
    const std::string& windowTitle() const { return windowTitle_; }
    bool isVideoNote() const;
    QWidget* drawingView() const { return drawingView_; }
    ScreenWindowViewModel* screenWindowViewModel() const { return screenWindowViewModel_.get(); }
    Point curShiftPoint() const { return curShiftPoint_; }
    const ImageInkEditLayout& layout() const { return layout_; }
    int recButtonTag() const { return recButtonTag_; }  // 0 idle, 1 recording, 2 paused
    bool recButtonEnabled() const;
    double countTime() const { return countTime_; }
    QString timeLabelText() const;
    bool timeViewVisible() const;
    const std::optional<std::filesystem::path>& recordingFileURL() const {
        return recordingFileURL_;
    }
    // The movie the running or last recording writes.
    const std::optional<std::filesystem::path>& movieURL() const { return movieURL_; }
    bool isRecording() const { return screenRecordController_ != nullptr; }
    SXToolBarButton* penOrEraserButton() const { return penOrEraserButton_; }
    SXToolBarButton* recOrPauseButton() const { return recOrPauseButton_; }

    // ---- Actions -------------------------------------------------------------------------
    void requestSave();
    void requestToggle();
    void requestClear();
    Rect mouseMountFrameInScreen() const;
    void onClickSave();
    void onClickPenOrEraser();
    void onClickGarbageButton();
    void onClickRecButton();
    void onClickSoundButton();
    void onClickCameraButton();
    void onClickCursorButton();
    void onClickSoundSettingButton();
    // Canvas input in the content view's coordinates (y up).
    void mouseDown(Point contentPoint);
    void mouseDragged(Point contentPoint);
    void mouseUp(Point contentPoint, int clickCount);
    void mouseMoved(Point contentPoint);
    void mouseEntered();
    void mouseExited();

    // ---- Recording ---------------------------------------------------------------------------
    void checkGuideAndVideoRecord();
    void startVideoRecord();
    void pauseVideoRecord();
    void continueVideoRecord();
    void stopVideoRecord();
    // One second of recording; the timer calls it, tests may too.
    void timerTick();
    void startCamera();
    // The first-use guide beside the recording button, run modally.
    void showGuide();
    SXDialogBubbleWindowController* dialogBubbleWindowController() const {
        return dialogBubbleWindowController_.get();
    }
    // ---- SXDialogBubbleWindowControllerDelegate --------------------------
    std::optional<Point> dialogBubbleWindowControllerRequestPointByMsg(
        const std::string& msg) override;

    // Runs the closing steps once, as every way the window closes does.
    void windowWillClose();

    // ---- CameraWindow ------------------------------------------------------
    void showWindow() override;
    void close() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void windowDidLoad();
    void layoutControls();
    void addNoteStrokes();
    void convertInkAndComplete();
    void updateSoundSettings();
    void listenMicrophoneVolume();
    void startTimer();
    void setRecButton(int tag);
    void updateTimeDisplay(const std::string& stateKey);
    void setPenOrEraserImage(const std::string& name);
    void finish(std::shared_ptr<VXCustomDragModel> payload, bool saved);
    std::filesystem::path workingFolder() const;
    uint64_t freeDiskBytes() const;
    bool pointerOverPenButton() const;
    Point guidePointBeside(const QWidget* button) const;

    std::shared_ptr<VXCustomDragModel> dragModel_;
    std::string windowTitle_;
    Completion completion_;
    Services services_;

    QPointer<QWidget> drawingView_;
    std::unique_ptr<ScreenWindowViewModel> screenWindowViewModel_;
    Point curShiftPoint_;
    ImageInkEditLayout layout_;

    uint64_t toolState_ = 0, penSize_ = 0, audioChoice_ = 0, movieMouse_ = 0;
    bool clickSave_ = false;
    bool doActionAfterGuide_ = true;
    bool closed_ = false;
    bool completed_ = false;
    bool recordingStarted_ = false;

    QPointer<SXToolBarButton> saveButton_, penOrEraserButton_, garbageButton_, recOrPauseButton_,
        soundButton_, cameraButton_, cursorButton_;
    QPointer<QWidget> separatorView_, timeBgView_, headView_, bgView_;
    QPointer<QLabel> timeLabel_;
    QPointer<QProgressBar> soundProgressIndicator_;
    QPointer<QPushButton> soundSettingButton_;
    std::unique_ptr<SXAudioSettingWindowViewModel> viewModel_;

    std::unique_ptr<QTimer> timer_;
    double countTime_ = 0;
    int unlockAt_ = 0;
    int recButtonTag_ = 0;
    std::unique_ptr<SXScreenRecordController> screenRecordController_;
    std::optional<std::filesystem::path> recordingFileURL_;
    std::optional<std::filesystem::path> movieURL_;
    Rect keptVideoRecordFrame_;
    uint64_t keptVideoRecordSize_ = 0;
    bool keptRecordSettings_ = false;
    std::unique_ptr<SXDialogBubbleWindowController> dialogBubbleWindowController_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace sx
