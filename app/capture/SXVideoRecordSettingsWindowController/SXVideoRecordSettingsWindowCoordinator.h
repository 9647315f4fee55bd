#pragma once
// What the recording settings bar asks of the program's window registry, and
// what it tells the one who opened it. Capture sits below the program's
// coordinator, so the shell implements the first interface and hands it to
// the bar, and the toolbar implements the second.
//
// Rules:
// - Main thread only.
// - Every method has a do-nothing default; a question without an answer is
//   "no" (no webcam runs, no permission, no picker opens).
// - Pickers are handed back to the bar, which owns them; everything else the
//   registry opens stays the registry's.

#include <functional>
#include <memory>
#include <string>

#include "app/shell/MainWindowCoordinator/CoordinatorWindowFactories.h"
#include "platform/Geometry.h"

namespace sx {

class SXVideoRecordSettingsWindowCoordinator {
public:
    virtual ~SXVideoRecordSettingsWindowCoordinator() = default;

    virtual bool cameraIsRunning() const { return false; }
    // Asks for the camera permission itself; refused, the webcam stays closed.
    virtual void openCameraWindow() {}
    virtual void closeCameraWindow() {}

    // Over the deepest screen; null when none could open.
    virtual std::unique_ptr<CoordinatedWindow> openCropWindowWithDelegate(
        PickerWindowDelegate* delegate) {
        (void)delegate;
        return nullptr;
    }
    virtual std::unique_ptr<CoordinatedWindow> openSelectWindowWithDelegate(
        PickerWindowDelegate* delegate) {
        (void)delegate;
        return nullptr;
    }

    // Screen space, y up.
    virtual void openVideoRecordRectangleWindowWithFrame(const Rect& frame) { (void)frame; }
    // Stores the region as the recording frame, then closes the window.
    virtual void closeVideoRecordRangeRectangleWindow() {}

    // Both run modally.
    virtual void openAudioSettingWindow() {}
    virtual void openWebcamSettingWindowWithDelegate(WebcamSettingsWindowDelegate* delegate) {
        (void)delegate;
    }
    // Ends the modal run the application is in, if any.
    virtual void stopModal() {}

    // Answers on the main loop whether the microphone may be used, showing
    // the refusal alert when asked to.
    virtual void checkMicrophonePermission(bool showAuthorizationAlert,
                                           std::function<void(bool granted)> completion) {
        (void)showAuthorizationAlert;
        if (completion) completion(false);
    }
    // The key text of a hot key ("⌘⇧R"), empty when it has none.
    virtual std::string valueStringForHotkeyDefine(uint64_t hotkeyDefine) const {
        (void)hotkeyDefine;
        return {};
    }
    // A feature of the program was used.
    virtual void sendFeatureAnalytics(int64_t feature) { (void)feature; }
};

// The bar's Start and its window's closing. Passed through the coordinator
// as a VideoRecordWindowDelegate.
class SXVideoRecordSettingsWindowControllerDelegate : public VideoRecordWindowDelegate {
public:
    virtual void videoRecordSettingWindowControllerDidVideoRecord() {}
    virtual void videoRecordSettingWindowControllerDidCloseWindow() {}
};

}  // namespace sx
