#pragma once
// The small floating bar shown before a recording: it chooses the recording
// area, the audio source, the cursor mode and the webcam, and starts the
// recording or closes. The coordinator makes it, centres and shows it; the
// bar reaches the other recording windows (region window, pickers, webcam)
// only through the coordinator interface it is given.
//
// Rules:
// - Main thread only.
// - Choices are stored at once (SXToolController, PreferenceController); a
//   store that fails is logged and the bar shows what is really stored.
// - At most one free-region picker and one window picker are open through
//   the bar; opening one closes the bar's previous one of that kind. The bar
//   owns them and closes both when it goes.
// - Start tells the delegate and nothing more: the recording road is the
//   delegate's. Closing the bar's window, by Close or by the coordinator,
//   tells the delegate once.
// - The delegate hears Start and the closing on a later turn of the main
//   loop, never from inside the bar's own events, so it may release the bar
//   then; a bar released before that turn tells nothing.
// - The delegate is not owned and must outlive the bar.

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <cstdint>
#include <memory>

#include "app/capture/SXSelectWindowController/SXSelectWindowController.h"
#include "app/capture/SXVideoRecordSettingsWindowController/SXVideoRecordSettingsWindowCoordinator.h"
#include "app/shell/MainWindowCoordinator/CoordinatorWindowFactories.h"

class QAbstractButton;
class QMenu;
class QWidget;

namespace sx {

class SXToolBarButton;

class SXVideoRecordSettingsWindowController final : public QObject,
                                                    public CoordinatedWindow,
                                                    public SnapshotWindowDelegate,
                                                    public SXSelectWindowControllerDelegate,
                                                    public WebcamSettingsWindowDelegate {
    Q_OBJECT
public:
    // Audio choices of PreferenceController::recordAudioChoice.
    static constexpr uint64_t kAudioChoiceMicrophone = 1;
    static constexpr uint64_t kAudioChoiceNone = 3;
    // SXToolController::movieMouse.
    static constexpr uint64_t kMovieMouseNone = 2;
    static constexpr uint64_t kStartRecordHotkeyDefine = 100028;
    // The webcam opens this long after the bar, when it is not running.
    static constexpr int kCameraOpenDelayMs = 500;

    SXVideoRecordSettingsWindowController(
        std::shared_ptr<SXVideoRecordSettingsWindowCoordinator> coordinator,
        SXVideoRecordSettingsWindowControllerDelegate* delegate);
    ~SXVideoRecordSettingsWindowController() override;

    QWidget* window() const;
    SXToolBarButton* cameraButton() const { return cameraButton_; }
    SXToolBarButton* videoSettingButton() const { return videoSettingButton_; }
    SXToolBarButton* audioSettingButton() const { return audioSettingButton_; }
    SXToolBarButton* cursorButton() const { return cursorButton_; }
    QAbstractButton* playButton() const { return playButton_; }
    QAbstractButton* closeButton() const { return closeButton_; }
    CoordinatedWindow* cropWindowController() const { return cropWindowController_.get(); }
    CoordinatedWindow* selectWindowController() const { return selectWindowController_.get(); }

    // ---- CoordinatedWindow ---------------------------------------------------------------
    void showWindow() override;
    void makeKeyAndOrderFront() override;
    void center() override;
    void orderOut() override;
    void close() override;
    bool isVisible() const override;
    Rect frame() const override;
    void setFrameOrigin(Point origin) override;

    // ---- Buttons ---------------------------------------------------------------------------
    // The four menu buttons pop up their menu under the button.
    void onClickVideoSetting();
    void onClickAudio();
    void onClickCursor();
    void onClickCamera();
    void onClickPlay();
    void onClickClose();

    // ---- Menus -----------------------------------------------------------------------------
    // Built fresh on every call, each entry wired to its action below; the
    // caller owns the menu.
    std::unique_ptr<QMenu> showVideoMenu();
    std::unique_ptr<QMenu> showAudioMenu();
    std::unique_ptr<QMenu> showCursorMenu();
    std::unique_ptr<QMenu> showCameraMenu();
    // By the entry's position in its menu (separators count).
    void onClickVideoMenu(uint64_t position);
    void onClickAudioMenu(uint64_t position);
    void onClickCursorMenu(uint64_t position);
    void onClickCameraMenu(uint64_t position);
    void startOrStopCamera();
    void leaveCrop();

    // ---- Pickers and webcam settings -----------------------------------------------------
    void snapshotWindowControllerTakeShotImage(CoordinatedWindow& window,
                                               const QImage& image) override;
    void snapshotWindowControllerDidClickRightButton(CoordinatedWindow& window,
                                                     Point point) override;
    void selectWindowControllerDidSelectFrame(SXSelectWindowController& picker,
                                              const Rect& frame) override;
    // A picked window's frame in the picker's content (y up), from any
    // picker window.
    void selectWindowControllerDidSelectFrame(CoordinatedWindow& window, const Rect& frame);
    // Escape in the window picker: the bar forgets it, on a later turn (the
    // picker is still in its own key event). The area stays as it was.
    void selectWindowControllerDidCancel(SXSelectWindowController& picker) override;
    void selectWindowControllerDidCancel(CoordinatedWindow& window);
    void webcamSettingsWindowControllerDidOpenCamera() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void windowDidLoad();
    void updateAudioButtonImage();
    void updateCursorButtonImage();
    void closePicker(std::unique_ptr<CoordinatedWindow>& picker);
    // Stores the area, a recording frame and opens the region window on it.
    void useRecordFrame(uint64_t area, const Rect& frame);
    void popUp(std::unique_ptr<QMenu> menu, QWidget* under);
    void windowDidClose();
    // Runs on a later turn, unless the bar is gone by then.
    void tellDelegateLater(void (SXVideoRecordSettingsWindowControllerDelegate::*tell)());

    std::shared_ptr<SXVideoRecordSettingsWindowCoordinator> coordinator_;
    SXVideoRecordSettingsWindowControllerDelegate* delegate_;  // not owned
    std::unique_ptr<QWidget> window_;
    SXToolBarButton* cameraButton_ = nullptr;  // children of the window
    SXToolBarButton* videoSettingButton_ = nullptr;
    SXToolBarButton* audioSettingButton_ = nullptr;
    SXToolBarButton* cursorButton_ = nullptr;
    QAbstractButton* playButton_ = nullptr;
    QAbstractButton* closeButton_ = nullptr;
    QWidget* seperatorView_ = nullptr;
    std::unique_ptr<CoordinatedWindow> cropWindowController_;
    std::unique_ptr<CoordinatedWindow> selectWindowController_;
    bool hasMouseDown_ = false;
    QPoint lastMousePoint_;  // in the window, Qt's top-left coordinates
    bool closed_ = false;
};

}  // namespace sx
