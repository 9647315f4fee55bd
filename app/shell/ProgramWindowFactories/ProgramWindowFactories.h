#pragma once
// The windows this build has, handed to the coordinator at start-up. Kinds a
// later subsystem brings stay with the coordinator's defaults, which make
// nothing and say so. Main thread only.

#include <memory>

#include "app/shell/MainWindowCoordinator/CoordinatorWindowFactories.h"

namespace sx {

class ProgramWindowFactories final : public CoordinatorWindowFactories {
public:
    std::unique_ptr<CoordinatedWindow> makeWindow(CoordinatedWindowKind kind) override;
    // Runs the hot-key editor modally; the completion runs once the edit is
    // stored, not when the editor is cancelled.
    bool openHotKeyEditWindow(int64_t hotkeyDefine, std::function<void()> completion) override;
};

}  // namespace sx
