/*
 * Runs a drawing command the moment it is handed over and quietly skips a null one.
 */
#include "app/canvas/Undo/DrawCommandController.h"

namespace sx {

DrawCommandController& DrawCommandController::sharedCommadController() {
    static DrawCommandController shared;
    return shared;
}

void DrawCommandController::saveAndRunCommand(const std::shared_ptr<DrawCommand>& command) {
    if (command) command->execute();
}

}  // namespace sx
