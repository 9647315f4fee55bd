#pragma once
// The note wizard's second page: the recording options of a video note
// written in the foreground (record at once in the editor, voice, camera,
// cursor, count-down), with a live preview of the webcam while the camera
// switch is on, and the do-not-ask-again box.
//
// The query-check value: 0 the box is hidden, 1 shown unticked, 2 ticked.
// Done stores every choice (a failed write is logged) and reports (true,
// whether the box is ticked, 1, the frame); previous reports (false, 0 when
// the box is hidden else 1, 1, the frame) and stores nothing.
//
// Rules:
// - Main thread only. At most one page 2 is open (a process-wide slot from
//   opening until the modal run ends; another is refused and logged).
// - The completion runs at most once, after the window closed. Closing the
//   window otherwise ends the run without a result (logged). The preview
//   stops whenever the window closes.
// - Done with immediate recording on while no video note can be added shows
//   "MLS_FullPostItNotesBuffer"; the page stays open and nothing is stored.
// - A camera that does not start is logged and the camera switch goes off.

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>

#include "app/capture/VXCameraView/VXCameraView.h"
#include "platform/Geometry.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QWidget;

namespace sx {

class SXButton1;

class SXImageInkVideoSettingsWindowController : public QObject {
    Q_OBJECT
public:
    using Completion =
        std::function<void(bool done, int64_t queryCheck, uint64_t selection, Rect frame)>;
    using CanAddVideoNote = std::function<bool()>;

    SXImageInkVideoSettingsWindowController(Completion completion, int64_t queryCheck,
                                            CanAddVideoNote canAddVideoNote, int language,
                                            VXCameraView::CameraFactory cameraFactory = {});
    ~SXImageInkVideoSettingsWindowController() override;

    // Makes page 2, places it (centred for an origin of 0 or less) and runs
    // it modally; returns when it has closed.
    static void openWindowWithCompletion(Completion completion, int64_t queryCheck,
                                         Point windowOrigin, CanAddVideoNote canAddVideoNote);
    static bool windowIsVisible();
    static SXImageInkVideoSettingsWindowController* openController();

    QWidget* window() const;
    bool queryCheckboxShown() const { return !hideQueryCheckBox_; }

    void onClickDoneButton();
    void onClickPrevButton();
    void onClickCameraSwitch();
    void startCamera();
    void stopCamera();

    QCheckBox* immediateRecordSwitch() const { return immediateRecordSwitch_; }
    QCheckBox* soundSwitch() const { return soundSwitch_; }
    QCheckBox* cameraOnSwitch() const { return cameraOnSwitch_; }
    QCheckBox* countdownSwitch() const { return countdownSwitch_; }
    QComboBox* mouseCursorButton() const { return mouseCursorButton_; }
    QCheckBox* queryCheckbox() const { return queryCheckbox_; }
    SXButton1* prevButton() const { return prevButton_; }
    SXButton1* doneButton() const { return doneButton_; }
    VXCameraView* cameraView() const { return cameraView_; }

private:
    void windowDidLoad(int language);
    void finish(bool report, bool done);

    std::unique_ptr<QWidget> window_;
    Completion completion_;
    CanAddVideoNote canAddVideoNote_;
    bool hideQueryCheckBox_ = false;
    bool finished_ = false;
    std::function<void()> endModal_;

    QWidget* bgContentView_ = nullptr;
    QCheckBox* immediateRecordSwitch_ = nullptr;
    QCheckBox* soundSwitch_ = nullptr;
    QCheckBox* cameraOnSwitch_ = nullptr;
    QCheckBox* countdownSwitch_ = nullptr;
    QComboBox* mouseCursorButton_ = nullptr;
    QCheckBox* queryCheckbox_ = nullptr;
    SXButton1* prevButton_ = nullptr;
    SXButton1* doneButton_ = nullptr;
    QWidget* cameraImageView_ = nullptr;
    VXCameraView* cameraView_ = nullptr;
};

}  // namespace sx
