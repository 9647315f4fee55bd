#pragma once
// The floating record bar: it starts a recording as soon as it is made, shows
// the clock, pauses, resumes and stops it, watches the free space, and at the
// stop turns the recording into a video note through the program.
//
// Rules:
// - Main thread only.
// - One recorder per recording, made by the factory handed in; the recorder
//   runs its start on a queue of its own and answers on the main thread. A
//   start that fails is shown in an alert, ends the recording and closes the
//   bar; no note is made.
// - The clock ticks while recording only; a tick every `tickInterval` counts
//   as one second of recording. Pauses do not count.
// - Stop comes back 2 ticks after each start or resume: a stop asked for
//   sooner by the button cannot happen, the hot keys are not held back.
// - Each recording stops once: by stop (a note), by stopRecordingWithoutNote
//   (no note) or by a failed start. The delegate hears each of these once.
// - Files are removed only through the recording files' own checks, and only
//   while no recording runs or is paused; a refusal is logged there.
// - Placement is in screen space (y up) against the deepest screen's visible
//   frame.
// - The delegate is not owned and must outlive the bar. It may let the bar go
//   from its finish call: the bar does nothing after telling it, and its
//   buttons' clicks are handled after the click's own event.

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/capture/SXScreenRecordController/SXScreenRecordController.h"
#include "app/capture/SXVideoRecordPlayWindowController/SXVideoRecordPlayWindowCoordinator.h"
#include "app/shell/MainWindowCoordinator/CoordinatorWindowFactories.h"
#include "platform/Geometry.h"

class QLabel;
class QWidget;

namespace sx {

class SXToolBarButton;

// Where the bar goes for a recording, and whether it docks at the right edge.
struct SXVideoRecordPlayPlacement {
    Point origin;
    bool canMoveToRightSide = false;
    bool enableMouseEnterExit = false;
};

class SXVideoRecordPlayWindowController final : public QObject, public VideoRecordPlayWindow {
    Q_OBJECT
public:
    static constexpr uint64_t kStartOrStopHotkeyDefine = 100028;
    static constexpr uint64_t kPauseOrResumeHotkeyDefine = 100027;
    static constexpr uint64_t kRecordAreaFullScreen = 2;
    static constexpr int64_t kStoppedRecordingFeature = 65;
    // Tags of the play/pause button.
    static constexpr int kTagNotStarted = 0;
    static constexpr int kTagRecording = 1;
    static constexpr int kTagPaused = 2;

    using RecorderFactory = std::function<std::unique_ptr<SXScreenRecordController>()>;
    // Null: nextMovieURL() under the working folder.
    using MovieURLFactory = std::function<std::optional<std::filesystem::path>()>;

    SXVideoRecordPlayWindowController(
        std::shared_ptr<SXVideoRecordPlayWindowCoordinator> coordinator,
        SXVideoRecordPlayWindowControllerDelegate* delegate, RecorderFactory makeRecorder,
        std::chrono::milliseconds tickInterval = std::chrono::seconds(1),
        MovieURLFactory nextMovie = nullptr);
    ~SXVideoRecordPlayWindowController() override;

    // The bar's place for its size, by the rules of the recording area.
    static SXVideoRecordPlayPlacement placementForBar(Size bar, const Rect& visibleFrame,
                                                      uint64_t recordArea,
                                                      const Rect& regionWindowFrame);
    // "hh : mm : ss", hours modulo 100.
    static std::string timeText(double seconds);

    QWidget* window() const;
    SXToolBarButton* playOrPauseButton() const { return playOrPauseButton_; }
    SXToolBarButton* stopButton() const { return stopButton_; }
    // kTagNotStarted, kTagRecording or kTagPaused.
    int playOrPauseTag() const { return playOrPauseTag_; }
    QLabel* timeLabel() const { return timeLabel_; }
    double countTime() const { return countTime_; }
    bool canMoveToRightSide() const { return canMoveToRightSide_; }
    bool enableMouseEnterExit() const { return enableMouseEnterExit_; }
    const std::optional<std::filesystem::path>& recordingFileURL() const {
        return recordingFileURL_;
    }

    // ---- CoordinatedWindow ---------------------------------------------------------------
    void showWindow() override;
    void makeKeyAndOrderFront() override;
    void orderOut() override;
    void close() override;
    bool isVisible() const override;
    Rect frame() const override;
    void setFrameOrigin(Point origin) override;

    // ---- VideoRecordPlayWindow -------------------------------------------------------------
    bool isRecording() const override;
    // Asked after isRecording answered no. A recording paused before its
    // first tick counts as paused too.
    bool isPauseRecording() const override;
    void startOrStopRecording() override;
    void continueOrPauseRecording() override;
    void stopRecordingWithoutNote() override;
    void deleteVideoRecordingFile() override;
    void deleteVideoRecordingFolder() override;

    // ---- The recording ----------------------------------------------------------------------
    void playVideoRecord();
    void pauseVideoRecord();
    void continueVideoRecord();
    void stopVideoRecord();
    void onClickPlayOrPauseButton();
    void onClickStopButton();
    // One tick of the clock: a second more, stop back in time, the text, the
    // docking and the free-space watch.
    void updateTimeDisplay();

    // ---- Docking ----------------------------------------------------------------------------
    void alignmentWindowToRightSide();
    void moveWindowToRightSide();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void windowDidLoad();
    void placeWindow();
    void countDownVideoRecord();
    void resetUItoUnPlay();
    void enableStopButton();
    void disableStopButton();
    void setPlayOrPauseImages(const std::string& imageName);
    std::string tooltip(const char* key, uint64_t hotkeyDefine) const;
    void showHarddiskspaceNotEnoughMsg();
    void startFailed(const std::string& description);
    // Stops the clock, closes the window and tells the delegate.
    void endRecording();

    std::shared_ptr<SXVideoRecordPlayWindowCoordinator> coordinator_;
    SXVideoRecordPlayWindowControllerDelegate* delegate_;  // not owned
    RecorderFactory makeRecorder_;
    MovieURLFactory nextMovie_;
    std::unique_ptr<QWidget> window_;
    SXToolBarButton* playOrPauseButton_ = nullptr;  // children of the window
    SXToolBarButton* stopButton_ = nullptr;
    QLabel* timeLabel_ = nullptr;
    int playOrPauseTag_ = kTagNotStarted;
    QTimer timer_;
    double countTime_ = 0;
    int64_t stopButtonMoment_ = 0;
    bool canMoveToRightSide_ = false;
    bool enableMouseEnterExit_ = false;
    std::unique_ptr<SXScreenRecordController> screenRecordController_;
    std::optional<std::filesystem::path> recordingFileURL_;
    // Counts the recordings started, so that a late start answer reaches
    // only its own recording.
    uint64_t recordingNumber_ = 0;
};

}  // namespace sx
