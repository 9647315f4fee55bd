// The writing board's keys, once let go: what each does depends on whether
// the note ink editor is up and which bar shows.

#include <QtDebug>

#include "app/canvas/StrokeDrawingService.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/MainToolbarViewController/MainToolbarCommands.h"
#include "app/shell/MainToolbarViewController/MainToolbarViewController.h"
#include "app/shell/MainToolbarViewModel/MainToolbarViewModel.h"
#include "app/shell/MainWindowCoordinator/MainWindowCoordinator.h"
#include "app/shell/Neighbours/NoteServices.h"
#include "app/shell/Q9HardwareService/Q9BoardReport.h"

namespace sx {

// Keys are resolved by precedence: an open ink editor takes the key first, and the bar decides
// only when no editor is up.
void MainToolbarCommands::onReleaseQ9Key(MainToolbarViewController*, uint32_t key) {
    MainWindowCoordinator& windows = coordinator();
    const bool editor = windows.imageInkEditWindowIsVisible();
    const bool noteBar = bar_.toolBarType() == ToolbarTypePostItNotesMinibar;
    switch (key) {
        case Q9BoardKeyClear:
            // The collected strokes and drawn points go in either case; an open editor is asked to
            // clear itself as well.
            noteServices().resetCollectedStrokes();
            StrokeDrawingService::sharedService().clearDrawPoints();
            if (editor) windows.imageInkEditWindowRequestClear();
            return;
        case Q9BoardKeyB:
            if (editor) return windows.imageInkEditWindowControllerRequestSwitchPenOrEraser();
            // Null is fine as the button, because the send command does not use it.
            if (noteBar) return onClickSendPostItNote(nullptr);
            qInfo("Toolbar: the writing board's key B does nothing on bar %llu",
                  static_cast<unsigned long long>(bar_.toolBarType()));
            return;
        case Q9BoardKeyA:
            // Key A saves in the editor. Elsewhere it switches note writing: it leaves when the
            // note bar shows, and enters with wizard choice 2 on any other bar.
            if (editor) return windows.imageInkEditWindowControllerRequestSave();
            // Tested ahead of the bar, so this alert stands in the way of leaving note writing as
            // well as entering it.
            if (!windows.canEnterPostItNote()) {
                AlertController::showAlertWithMessage(localized("MLS_UsePostItNoteAfterCloudBoard"),
                                                      localized("MLS_YesIKnow"));
                return;
            }
            if (noteBar) return requestExitPostItNoteModeWithDisplayingMsg(true);
            return requestEnterPostItNotesWithWizardChoice(2);
        default:
            qInfo("Toolbar: the writing board's key %#x has no command", key);
            return;
    }
}

}  // namespace sx
