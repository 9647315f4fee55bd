#include "app/shell/ProgramWindowFactories/ProgramWindowFactories.h"

#include <QtGlobal>

#include "app/capture/SXRectangleWindowController/SXRectangleWindowController.h"
#include "app/capture/SXSelectWindowController/SXSelectWindowController.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/shell/HotKeys/HotkeySettingWindowController.h"
#include "app/shell/SXAudioSettingWindowController/SXAudioSettingWindowController.h"
#include "app/shell/SettingsWindowController/SettingsWindowController.h"
#include "app/shell/WebcamSettingsWindowController/WebcamSettingsWindowController.h"

namespace sx {

ProgramWindowFactories::ProgramWindowFactories(AudioDevices* audioDevices)
    : audioDevices_(audioDevices) {}

ProgramWindowFactories::~ProgramWindowFactories() = default;

void ProgramWindowFactories::setVideoInputs(std::unique_ptr<VideoInputs> videoInputs) {
    videoInputs_ = std::move(videoInputs);
}

std::unique_ptr<CoordinatedWindow> ProgramWindowFactories::makeWindow(CoordinatedWindowKind kind) {
    switch (kind) {
        case CoordinatedWindowKind::Settings:
            return makeSettingsWindow();
        case CoordinatedWindowKind::AudioSettings:
            if (!audioDevices_) {
                qWarning(
                    "The audio settings need the system's sound devices, and none were "
                    "handed in");
                return nullptr;
            }
            return makeAudioSettingWindow(*audioDevices_);
        default:
            return CoordinatorWindowFactories::makeWindow(kind);
    }
}

std::unique_ptr<CoordinatedWindow> ProgramWindowFactories::makeWebcamSettingsWindow(
    WebcamSettingsWindowDelegate* delegate) {
    if (!videoInputs_) videoInputs_ = makeSystemVideoInputs();
    // A room keeps a quality of its own while its window is up.
    WebcamSettingsWindowController::QualityStore quality{
        [] { return SXToolController::movieQuality(); },
        [](uint64_t value) { return SXToolController::setMovieQuality(value); }};
    return sx::makeWebcamSettingsWindow(*videoInputs_, std::move(quality), delegate);
}

std::unique_ptr<RectangleWindow> ProgramWindowFactories::makeRectangleWindow() {
    return sx::makeRectangleWindow();
}

std::unique_ptr<CoordinatedWindow> ProgramWindowFactories::makePickerWindow(
    CoordinatedWindowKind kind, PickerWindowDelegate* delegate,
    const PickerWindowOptions& options) {
    switch (kind) {
        case CoordinatedWindowKind::Select:
            return makeSelectWindow(delegate, options);
        default:
            return CoordinatorWindowFactories::makePickerWindow(kind, delegate, options);
    }
}

bool ProgramWindowFactories::openHotKeyEditWindow(int64_t hotkeyDefine,
                                                  std::function<void()> completion) {
    if (hotkeyDefine <= 0) return false;
    HotkeySettingWindowController::openWindowForHotkeyDefine(
        static_cast<uint64_t>(hotkeyDefine), [completion = std::move(completion)](bool saved) {
            if (saved && completion) completion();
        });
    return true;
}

}  // namespace sx
