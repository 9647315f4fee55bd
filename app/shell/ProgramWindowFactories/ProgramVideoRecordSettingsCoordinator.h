#pragma once
// The recording settings bar's way to the program's window registry: each
// question and opening goes to the coordinator it was given, which must
// outlive this object. Main thread only.
//
// Linux asks no per-program permission for the microphone, so that check
// answers yes at once.

#include "app/capture/SXVideoRecordSettingsWindowController/SXVideoRecordSettingsWindowCoordinator.h"

namespace sx {

class MainWindowCoordinator;

class ProgramVideoRecordSettingsCoordinator final : public SXVideoRecordSettingsWindowCoordinator {
public:
    explicit ProgramVideoRecordSettingsCoordinator(MainWindowCoordinator& coordinator)
        : coordinator_(coordinator) {}

    bool cameraIsRunning() const override;
    void openCameraWindow() override;
    void closeCameraWindow() override;
    std::unique_ptr<CoordinatedWindow> openCropWindowWithDelegate(
        PickerWindowDelegate* delegate) override;
    std::unique_ptr<CoordinatedWindow> openSelectWindowWithDelegate(
        PickerWindowDelegate* delegate) override;
    void openVideoRecordRectangleWindowWithFrame(const Rect& frame) override;
    void closeVideoRecordRangeRectangleWindow() override;
    void openAudioSettingWindow() override;
    void openWebcamSettingWindowWithDelegate(WebcamSettingsWindowDelegate* delegate) override;
    void stopModal() override;
    void checkMicrophonePermission(bool showAuthorizationAlert,
                                   std::function<void(bool granted)> completion) override;
    std::string valueStringForHotkeyDefine(uint64_t hotkeyDefine) const override;
    void sendFeatureAnalytics(int64_t feature) override;

private:
    MainWindowCoordinator& coordinator_;
};

}  // namespace sx
