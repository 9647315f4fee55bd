// The note commands: showing and hiding the notes, writing a note with the
// writing board, new media notes, and the note service's notifications.

#include <QtDebug>

#include "app/canvas/ScreenWindowController/ScreenWindowViewModel.h"
#include "app/canvas/StrokeDrawingService.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/MainToolbarViewController/MainToolbarButton.h"
#include "app/shell/MainToolbarViewController/MainToolbarCommands.h"
#include "app/shell/MainToolbarViewController/MainToolbarViewController.h"
#include "app/shell/MainToolbarViewModel/MainToolbarViewModel.h"
#include "app/shell/MainWindowCoordinator/MainWindowCoordinator.h"
#include "app/shell/Neighbours/NoteServices.h"

namespace sx {

namespace {

using VM = MainToolbarViewModel;
using P = PreferenceController;

// The bar that follows note writing, by the board in use.
uint64_t barAfterNoteWriting(uint64_t board) {
    // Maps the board in use to a bar type. For example, board 3 ends on the shared board bar and
    // board 6 on the temporary whiteboard's own bar. A new board number needs a case here, or note
    // writing ends on the main bar.
    switch (board) {
        case 6:
            return ToolbarTypeTemporaryWhiteBoard;
        case 1:
            return ToolbarTypeScreenAnnotation;
        case 0:
            return ToolbarTypeMain;
        case 2:
        case 3:
        case 4:
        case 5:
            return ToolbarTypeBoard;
        default:
            qWarning("Toolbar: board %llu is unknown; note writing ends on the main bar",
                     static_cast<unsigned long long>(board));
            return ToolbarTypeMain;
    }
}

}  // namespace

// ---- Show and hide the notes -------------------------------------------------------------

void MainToolbarCommands::onClickHideMemo(MainToolbarButton* sender) {
    // The mode outlasts this press: requestExitPostItNoteModeWithDisplayingMsg reads it and leaves
    // the notes hidden when the user hid them.
    noteServices().setEnterHideMemoMode(true);
    noteServices().hideWindows();
    bar_.resetStateAfterClickingButton(sender);
    // One button serves both commands. Its new tag sends the next press to onClickShowMemo, which
    // turns it back.
    retagButton(sender, ToolbarButtonTagShowPostItNotes, localized("MLS_DisplayPostItNote"));
}

void MainToolbarCommands::onClickShowMemo(MainToolbarButton* sender) {
    noteServices().setEnterHideMemoMode(false);
    // With no board in use every note is shown. Over a board the video notes stay hidden.
    if (P::nowUseBoardType() == 0) {
        noteServices().showWindows();
    } else {
        noteServices().showAllWindowsButVideo();
    }
    noteServices().layoutAllWindow();
    bar_.resetStateAfterClickingButton(sender);
    retagButton(sender, ToolbarButtonTagHidePostItNotes, localized("MLS_HidePostItNote"));
}

// ---- Note writing --------------------------------------------------------------------------

void MainToolbarCommands::onClickPostItNote(MainToolbarButton*) {
    // Any result other than 1 makes a new video note at once. The stored note kind is consulted
    // only when the call returns 1.
    if (SXToolController::sharedInstance().connectQ9Board() != 1) {
        requestNewPostItNote();
        return;
    }
    // The stored kinds are not wizard choices: kind 1 enters note writing with wizard choice 0,
    // and kind 0 makes a new note.
    switch (P::toolBarPostItNoteType()) {
        case 1:
            return requestEnterPostItNotesWithWizardChoice(0);
        case 0:
            return requestNewPostItNote();
        default:
            qInfo("Toolbar: note kind %llu is not made from the add-note button",
                  static_cast<unsigned long long>(P::toolBarPostItNoteType()));
            return;
    }
}

void MainToolbarCommands::onClickGuide(MainToolbarButton*) {
    if (auto* d = delegate()) d->mainToolbarViewControllerDidShowPostItNotesGuide(&bar_);
}

void MainToolbarCommands::onClickExitPostItNoteMode(MainToolbarButton*) {
    requestExitPostItNoteModeWithDisplayingMsg(true);
}

void MainToolbarCommands::onClickSendPostItNote(MainToolbarButton*) {
    if (!noteServices().canAddPostItNoteForType(kPostItNoteWriting)) {
        // Leaving note writing tells the user why nothing was stored.
        runLaterIfAlive([this] { requestExitPostItNoteModeWithDisplayingMsg(true); });
        return;
    }
    // The notes are hidden by the completion, not at once. Note writing goes on afterwards:
    // neither the tool nor the bar is changed here.
    requestSendPostItNoteWithCompletion(
        [] { noteServices().hideWindows(); },
        stringWithArguments(localized("MLS_ObjectSuccessToSavePostItNote"),
                            {localized("MLS_Ink")}));
}

// Discards the ink in each place it is held. If the collected strokes were left, leaving note
// writing would still count them and send them as a note.
void MainToolbarCommands::onClickGarbage(MainToolbarButton*) {
    if (clearWritingBoard) clearWritingBoard();
    noteServices().resetCollectedStrokes();
    StrokeDrawingService::sharedService().clearDrawPoints();
}

void MainToolbarCommands::requestEnterPostItNotesWithWizardChoice(int64_t choice) {
    MainWindowCoordinator& windows = coordinator();
    // Checked before the change flag is reset, so a refused start alters nothing.
    if (windows.openImageInkVideoSelectWindowVisible() ||
        windows.openImageInkVideoSettingsWindowVisible()) {
        qInfo("Toolbar: note writing does not start while the note wizard is open");
        return;
    }
    // Starts a fresh record of note changes. On leaving, the flag then tells only of notes added
    // or closed since this point.
    bar_.setHasMemoChangeEvent(false);
    if (auto* d = delegate())
        d->mainToolbarViewControllerDidEnterPostItNotesWithWizardChoice(&bar_, choice);
}

void MainToolbarCommands::requestNewPostItNote() {
    // roomForNote shows its own alert, so a full store is reported before the cloud board is even
    // considered.
    if (!roomForNote(kPostItNoteVideo)) return;
    if (coordinator().cloudBoardWorkingWindowIsVisible()) {
        AlertController::showAlertWithMessage(localized("MLS_NotSupportControlAction"));
        return;
    }
    if (auto* d = delegate()) d->mainToolbarViewControllerDidAddVideoPostItNotes(&bar_);
}

// Leaves note writing in three stages: the notes are shown again unless the user hid them,
// collected strokes are sent if there is room, and the delegate is told, with a message when there
// is none.
void MainToolbarCommands::requestExitPostItNoteModeWithDisplayingMsg(bool displayMsg) {
    NoteServices& notes = noteServices();
    const uint64_t board = P::nowUseBoardType();
    // Notes added or closed while writing show again with the others.
    if (bar_.hasMemoChangeEvent()) notes.setEnterHideMemoMode(false);
    // Read after the line above, which may just have ended the hiding.
    const bool hidden = notes.enterHideMemoMode();
    // Worked out now, from the board in use at the start, because the completion below may run
    // later and must use the same bar.
    const uint64_t target = barAfterNoteWriting(board);
    if (!hidden) {
        if (board == 0) {
            notes.showWindows();
        } else {
            notes.showAllWindowsButVideo();
        }
        notes.layoutAllWindow();
    }

    // Both values are taken before sending and settle the outcome. With 12 strokes and room, they
    // are sent and the completion switches the bar. With 0 strokes, a send without completion is
    // requested and the bar switches at once. With 12 strokes and no room, nothing is sent.
    const bool room = notes.canAddPostItNoteForType(kPostItNoteWriting);
    const uint64_t strokes = notes.collectedStrokeCount();
    if (strokes != 0 && room) {
        std::weak_ptr<bool> alive = alive_;
        requestSendPostItNoteWithCompletion(
            [this, alive, target] {
                // The completion belongs to the delegate's work and may outlive these commands, so
                // the flag is tested before any member is used.
                const auto flag = alive.lock();
                if (!flag || !*flag) return;
                VM::setToolState(tool::kCursor);
                bar_.updateToolBarWithType(target);
            },
            localized("MLS_DragItemToAnotherApplication"));
    } else {
        // With nothing collected the window says so; strokes without room
        // stay collected, and the message below says why.
        if (strokes == 0) {
            requestSendPostItNoteWithCompletion(nullptr,
                                                localized("MLS_DragItemToAnotherApplication"));
        }
        VM::setToolState(tool::kCursor);
        bar_.updateToolBarWithType(target);
    }

    // The text is passed only when a message was asked for and there was no room; otherwise the
    // delegate gets an empty one.
    if (auto* d = delegate()) {
        d->mainToolbarViewControllerDidExitPostItNotesWithMsg(
            &bar_, displayMsg && !room ? localized("MLS_FullPostItNotesBuffer") : std::string());
    }
}

// ---- Notifications ---------------------------------------------------------------------------

void MainToolbarCommands::receiveDragWindowMouseDownNotificaiton() {
    // The bar gets out of the way of a dragged note, except over a board.
    const uint64_t type = bar_.toolBarType();
    if (type == ToolbarTypeBoard || type == ToolbarTypeTemporaryWhiteBoard) return;
    onClickButtonTag(ToolbarButtonTagHideToolbar);
}

void MainToolbarCommands::receiveDragWindowMouseUpNotificaiton() {
    // Undoes the collapse made on mouse down. A bar that stayed up over a board is not collapsed,
    // so nothing happens to it.
    if (bar_.toolBarType() == ToolbarTypeCollapsed) onClickButtonTag(ToolbarButtonTagShowToolbar);
}

void MainToolbarCommands::receivePlayVideoRecordNotificaiton() {
    // Skipped when the notes are already hidden, so the button is not retagged and hide mode is
    // not set a second time.
    if (!noteServices().isHideWindows()) onClickButtonTag(ToolbarButtonTagHidePostItNotes);
}

void MainToolbarCommands::receiveChangeMemoCountNotification() {
    // requestExitPostItNoteModeWithDisplayingMsg reads this flag to decide whether hidden notes
    // come back.
    bar_.setHasMemoChangeEvent(true);
    const bool enabled = noteServices().postItNoteWindowValidCount() != 0;
    // Showing and hiding share one button that changes its tag, so both tags are tried and a
    // missing one is skipped. With a count of 0 the button is disabled.
    for (uint64_t tag : {ToolbarButtonTagShowPostItNotes, ToolbarButtonTagHidePostItNotes}) {
        if (MainToolbarButton* button = bar_.buttonForTag(tag)) button->setEnabled(enabled);
    }
}

}  // namespace sx
