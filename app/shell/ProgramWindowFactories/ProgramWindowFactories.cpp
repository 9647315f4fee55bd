#include "app/shell/ProgramWindowFactories/ProgramWindowFactories.h"

#include "app/shell/HotKeys/HotkeySettingWindowController.h"
#include "app/shell/SettingsWindowController/SettingsWindowController.h"

namespace sx {

std::unique_ptr<CoordinatedWindow> ProgramWindowFactories::makeWindow(CoordinatedWindowKind kind) {
    switch (kind) {
        case CoordinatedWindowKind::Settings:
            return makeSettingsWindow();
        default:
            return CoordinatorWindowFactories::makeWindow(kind);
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
