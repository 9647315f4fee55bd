#pragma once
// The webcam settings window: the camera, its quality, the corner the webcam
// window takes, its mask and mirroring, with Start (Done) and Cancel, run
// modally by the coordinator.
//
// Rules:
// - Main thread only. Each opening makes a new controller and view model.
// - The camera, corner, mask and mirror are stored as they are chosen, and
//   Cancel keeps them; the quality is stored only by Done, which then tells
//   the delegate (not owned; may be null) that the camera may open.
// - The camera list follows the system's: a camera plugged in or out while
//   the window is open rebuilds the list, keeping the stored camera when it
//   is still there. With no camera the pop-up says so and cannot be used.
// - A stored corner, mask or quality outside its list shows no item, and is
//   stored only when the user picks one.

#include <QDialog>

#include <memory>

#include "app/shell/MainWindowCoordinator/CoordinatorWindowFactories.h"
#include "app/shell/MainWindowCoordinator/ModalRunner.h"
#include "app/shell/WebcamSettingsWindowController/WebcamSettingsWindowViewModel.h"
#include "platform/cameras/VideoInputs.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace sx {

class SXButton1;

class WebcamSettingsWindowController : public CoordinatedWindow {
public:
    // Where the camera quality lives: the room's own while a cloud-board
    // room is open, else the program's.
    struct QualityStore {
        std::function<uint64_t()> get;
        std::function<bool(uint64_t)> set;
    };

    // `cameras` must outlive the controller.
    WebcamSettingsWindowController(VideoInputs& cameras, QualityStore quality,
                                   WebcamSettingsWindowDelegate* delegate, ModalRunner& runner);
    ~WebcamSettingsWindowController() override;
    WebcamSettingsWindowController(const WebcamSettingsWindowController&) = delete;
    WebcamSettingsWindowController& operator=(const WebcamSettingsWindowController&) = delete;

    void showWindow() override;
    void makeKeyAndOrderFront() override { showWindow(); }
    void center() override;
    void orderOut() override;
    void close() override { closeWindowAction(); }
    bool isVisible() const override;
    Rect frame() const override;
    void setFrameOrigin(Point origin) override;
    void endModalWindow() override;

    // The controls' actions.
    void onClickDeviceListButton();
    void onClickDeviceLocation();
    void onClickDeviceAppearanceButton();
    void onClickMirrorButton();
    void onClickDoneButton();
    void onClickCancelButton();
    // Stops the modal run and hides the window.
    void closeWindowAction();
    // Rebuilds the camera pop-up from the system's cameras.
    void reloadCameras();

    QDialog& window() { return *dialog_; }
    QComboBox& captureDeviceButton() { return *cameraPopup_; }
    QComboBox& movieFormatButton() { return *qualityPopup_; }
    QComboBox& locationButton() { return *locationPopup_; }
    QComboBox& appearanceButton() { return *maskPopup_; }
    QCheckBox& mirrowMovieCheckbox() { return *mirror_; }
    // False while no camera is connected.
    bool hasCamera() const { return hasCamera_; }
    WebcamSettingsWindowViewModel& viewModel() { return model_; }

private:
    class Dialog;
    void customUI();

    VideoInputs& cameras_;
    QualityStore quality_;
    WebcamSettingsWindowDelegate* delegate_;  // not owned
    ModalRunner& runner_;
    WebcamSettingsWindowViewModel model_;
    std::unique_ptr<QDialog> dialog_;
    // Owned by dialog_.
    QComboBox* cameraPopup_ = nullptr;
    QComboBox* qualityPopup_ = nullptr;
    QComboBox* locationPopup_ = nullptr;
    QComboBox* maskPopup_ = nullptr;
    QCheckBox* mirror_ = nullptr;
    SXButton1* doneButton_ = nullptr;
    SXButton1* cancelButton_ = nullptr;
    bool hasCamera_ = false;
    bool ended_ = false;
};

// The webcam settings window over the system's cameras, storing the quality
// where `quality` says, run by the application's modal runner.
std::unique_ptr<CoordinatedWindow> makeWebcamSettingsWindow(
    VideoInputs& cameras, WebcamSettingsWindowController::QualityStore quality,
    WebcamSettingsWindowDelegate* delegate);

}  // namespace sx
