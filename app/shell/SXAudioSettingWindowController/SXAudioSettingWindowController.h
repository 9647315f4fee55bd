#pragma once
// The audio settings window: the microphone, the recording volume with its
// mute button, and a live level meter of the chosen microphone, with Done and
// Cancel, run modally by the coordinator.
//
// Rules:
// - Main thread only. Each opening makes a new controller and view model, so
//   Cancel gives back the settings as they were when this window opened.
// - Every choice is stored as it is made (see SXAudioSettingWindowViewModel):
//   Done only closes; Cancel writes the snapshot back and closes. Escape is
//   Cancel; the close button closes like Done.
// - The meter runs from the end of the set-up until the window closes, and
//   restarts on a newly chosen microphone. Its levels arrive on the meter's
//   own thread and are shown on the main thread; none is shown once the
//   window has closed.
// - The mute button only mutes: at 0 a click does nothing.
// - The output device's controls are built and kept hidden; the microphone's
//   controls stand where they would be.

#include <QDialog>

#include <memory>
#include <string>

#include "app/shell/MainWindowCoordinator/CoordinatorWindowFactories.h"
#include "app/shell/MainWindowCoordinator/ModalRunner.h"
#include "app/shell/SXAudioSettingWindowController/SXAudioSettingWindowViewModel.h"
#include "platform/audio/AudioDevices.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

namespace sx {

class SXButton1;

class SXAudioSettingWindowController : public CoordinatedWindow {
public:
    // The level indicator's steps.
    static constexpr int kLevelIndicatorMaximum = 10;
    // The sliders' steps for a volume of 0 to 1.
    static constexpr int kSliderSteps = 100;

    // `devices` must outlive the controller.
    SXAudioSettingWindowController(AudioDevices& devices, ModalRunner& runner);
    ~SXAudioSettingWindowController() override;
    SXAudioSettingWindowController(const SXAudioSettingWindowController&) = delete;
    SXAudioSettingWindowController& operator=(const SXAudioSettingWindowController&) = delete;

    void showWindow() override;
    void makeKeyAndOrderFront() override { showWindow(); }
    void center() override;
    void orderOut() override;
    void close() override { closeWindow(); }
    bool isVisible() const override;
    Rect frame() const override;
    void setFrameOrigin(Point origin) override;
    void endModalWindow() override;

    // The controls' actions.
    void onClickSystemMicButton();
    void onClickMicVolumeSlider2();
    void onClickMicVolumeButton();
    void onClickSystemAudioButton();
    void onClickSystemVolumeSlider2();
    void onClickSystemVolumeButton();
    void onClickDoneButton();
    void onClickCancelButton();

    // Stops the modal run and the meter and hides the window.
    void closeWindow();
    // The volume buttons' images from their sliders.
    void updateUIForVolume();
    // Shows a level (linear, 0 for silence) on the indicator.
    void updateDBUIForVolume(double level);
    void stopAndListenMicrophoneLevelMeter();

    QDialog& window() { return *dialog_; }
    QComboBox& systemMicButton() { return *micPopup_; }
    QSlider& systemMicSlider2() { return *micSlider_; }
    QPushButton& systemMicVolumeButton() { return *micVolumeButton_; }
    QWidget& systemMiclevelIndicator();
    int levelIndicatorValue() const;
    QComboBox& systemAudioButton() { return *outputPopup_; }
    QSlider& systemVolumeSlider2() { return *outputSlider_; }
    QPushButton& systemAudioVolumeButton() { return *outputVolumeButton_; }
    // The base image name the button shows ("ic_setting_volume" or
    // "ic_setting_mute").
    static std::string volumeImageName(const QPushButton& button);
    SXAudioSettingWindowViewModel& viewModel() { return model_; }

private:
    class Dialog;
    class LevelIndicator;
    void windowDidLoad();
    void updateVolumeButton(QPushButton& button, const QSlider& slider);

    SXAudioSettingWindowViewModel model_;
    ModalRunner& runner_;
    std::unique_ptr<QDialog> dialog_;
    // Owned by dialog_.
    QLabel* systemAudioLabel_ = nullptr;
    QComboBox* micPopup_ = nullptr;
    QSlider* micSlider_ = nullptr;
    QPushButton* micVolumeButton_ = nullptr;
    LevelIndicator* indicator_ = nullptr;
    QComboBox* outputPopup_ = nullptr;
    QSlider* outputSlider_ = nullptr;
    QPushButton* outputVolumeButton_ = nullptr;
    SXButton1* doneButton_ = nullptr;
    SXButton1* cancelButton_ = nullptr;
    bool ended_ = false;
};

// The audio settings window over the system's sound devices, run by the
// application's modal runner. `devices` must outlive the window.
std::unique_ptr<CoordinatedWindow> makeAudioSettingWindow(AudioDevices& devices);

}  // namespace sx
