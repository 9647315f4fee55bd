#include "app/shell/ProgramWindowFactories/ProgramWindowFactories.h"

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

}  // namespace sx
