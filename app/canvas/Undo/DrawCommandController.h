#pragma once
// Runs drawing commands. Commands act at once and keep no history, so the
// controller keeps none either: undo works on snapshots (MementoController).
// One shared instance, made on first use. Main thread only.

#include <memory>

#include "app/canvas/Undo/DrawCommand.h"

namespace sx {

class DrawCommandController {
public:
    static DrawCommandController& sharedCommadController();

    // Executes the command now; nothing for none.
    void saveAndRunCommand(const std::shared_ptr<DrawCommand>& command);
};

}  // namespace sx
