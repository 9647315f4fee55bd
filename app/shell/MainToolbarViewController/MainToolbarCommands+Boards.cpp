// The board commands: opening, minimising, closing and leaving boards, the
// screen-annotation and temporary boards, board notes reopened as boards,
// the board menu's choice and the board's context menu.

#include <QtDebug>

#include "app/canvas/ScreenWindowController/ScreenWindowController.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXMatomoController.h"
#include "app/shell/MainToolbarViewController/MainToolbarButton.h"
#include "app/shell/MainToolbarViewController/MainToolbarCommands.h"
#include "app/shell/MainToolbarViewController/MainToolbarViewController.h"
#include "app/shell/MainToolbarViewModel/MainToolbarViewModel.h"
#include "app/shell/MainWindowCoordinator/MainWindowCoordinator.h"
#include "app/shell/Neighbours/CloudBoardServices.h"
#include "app/shell/Neighbours/NoteServices.h"
#include "platform/MainLoop.h"

namespace sx {

namespace {

using VM = MainToolbarViewModel;
using P = PreferenceController;

// nowUseBoardType
constexpr uint64_t kNoBoard = 0;
// The same number serves the stored board kind and the board in use: openBoard compares it with
// boardType(), and onChooseMenuItem compares it with the menu's choice.
constexpr uint64_t kCloudBoard = 5;

// screenAnnotationBoardChoice
constexpr uint64_t kLeaveWithoutSaving = 1;

}  // namespace

// ---- Opening a board ---------------------------------------------------------------------

void MainToolbarCommands::onClickBoard(MainToolbarButton* sender) {
    // Zero means that no kind was asked for, so openBoard uses the stored kind, or the button's
    // picture when none is stored. The result can be dropped because roomForNote has already
    // alerted the user.
    openBoard(sender, 0);
}

// Settles which kind of board to open, stores it, and hands over to the plain or the cloud path.
// False means there was no room for a note and nothing was stored. True means only that the check
// was passed: the cloud board's gate can still refuse afterwards.
bool MainToolbarCommands::openBoard(MainToolbarButton* sender, uint64_t chosenKind) {
    // Asked before any preference is written, so a refused press leaves the stored kind, the board
    // in use and the button's picture as they were.
    if (!roomForNote(kPostItNoteBoard)) return false;
    if (chosenKind != 0) {
        // An explicit kind replaces the stored one and skips the picture test below, so this
        // branch sends no feature either.
        P::setBoardType(chosenKind);
    } else if (P::orZero(P::boardType()) == 0 && sender) {
        // No kind chosen yet: the button's drawing says which board it offers.
        const std::string image = sender->imageName();
        // The picture's name is compared exactly, so a renamed image must be renamed here as well,
        // or the button no longer yields a kind.
        if (image == "ic_menu_board-white") {
            P::setBoardType(ScreenWindowController::kWhiteboard);
            sendFeature(SXMatomoFeatureWhiteboardMode);
        } else if (image == "ic_menu_board-black") {
            P::setBoardType(ScreenWindowController::kBlackboard);
            sendFeature(SXMatomoFeatureBlackboardMode);
        } else if (image == "ic_menu_board-problem-solving") {
            P::setBoardType(ScreenWindowController::kDiscussionBoard);
            sendFeature(SXMatomoFeatureDiscussionBoardMode);
        } else {
            qWarning("Toolbar: no board kind is chosen and the button shows %s; no kind is stored",
                     image.c_str());
        }
    }
    // Must follow the storing above and come before buttonClickBoard, which picks its bar from the
    // board in use and not from the stored kind.
    VM::setNowUseBoardTypeFromToolBoardType();
    if (sender) bar_.updateButtonImageAfterClosingMenuForButtonTag(sender->tag());
    if (P::boardType() == kCloudBoard) {
        buttonClickCloudBoard();
    } else {
        buttonClickBoard();
    }
    return true;
}

// Brings up the bar and the board for the board in use, and ends with the pen selected. Callers
// must set the board in use first, because it is read here and never set.
void MainToolbarCommands::buttonClickBoard() {
    noteServices().hideWindows();
    // onClickTemporaryBoard has already stored the bar type, so here the bar only follows it. The
    // other boards share one bar type, which is passed in directly.
    if (P::nowUseBoardType() == ScreenWindowController::kTemporaryWhiteboard) {
        bar_.updateToolBarByType();
    } else {
        bar_.updateToolBarWithType(ToolbarTypeBoard);
    }
    // Hands over the objects of a reopened note, if there are any. requestChangeBoard empties the
    // list as it passes it on, so a second call would deliver none.
    requestChangeBoard();
    VM::setPenType(0);
    // The pen press looks for its button on the current bar and does nothing without one, so it
    // has to come after the bar was switched above.
    onClickButtonTag(ToolbarButtonTagPen);
    bar_.updateToolTips();
    VM::checkIfResetPenColorsWithCompletion([this](bool reset) {
        if (reset) bar_.updatePenColorButtonImage();
    });
}

// Asks the cloud board's gate and, if it agrees, requests the entry window in a later step.
// Neither the stored kind nor the board in use is written here; callers that want them changed do
// it first.
void MainToolbarCommands::buttonClickCloudBoard() {
    // Runs before the gate is asked, so the cursor is the tool in use even when the cloud board is
    // then refused.
    backToCursor();
    if (!cloudBoardServices().prepareToOpenCloudBoard()) {
        qInfo("Toolbar: the cloud board's gate kept its room closed");
        return;
    }
    sendFeature(SXMatomoFeatureCloudBoardMode);
    // The request waits for a later turn of the main loop, and is dropped if these commands are
    // destroyed before then.
    runLaterIfAlive([] { cloudBoardServices().requestOpenCloudEntryWindowWithRoomID(""); });
}

// Opens the temporary whiteboard without touching the stored board kind, so the board button still
// offers the kind chosen earlier. Room for a note is not asked for here.
void MainToolbarCommands::onClickTemporaryBoard(MainToolbarButton*) {
    // buttonClickBoard passes no type for this board and relies on the one stored here, so this
    // line has to come first.
    bar_.setToolBarType(ToolbarTypeTemporaryWhiteBoard);
    VM::setNowUseBoardType(ScreenWindowController::kTemporaryWhiteboard);
    buttonClickBoard();
}

// Puts the annotation board in use. A refusal returns before anything changes, and
// onClickBackToMainbar relies on that: it reads the board in use afterwards to learn whether the
// switch took place.
void MainToolbarCommands::onClickScreenAnnotation(MainToolbarButton*) {
    // A board that is left without saving needs no room for a note. With choice 1 the check is
    // skipped; with choice 0, or none stored, a full note store stops the command here.
    if (P::orZero(P::screenAnnotationBoardChoice()) != kLeaveWithoutSaving &&
        !roomForNote(kPostItNoteDiscussion)) {
        return;
    }
    // Has to run while the temporary whiteboard is still recorded as the board in use, since the
    // next steps overwrite that record.
    if (P::nowUseBoardType() == ScreenWindowController::kTemporaryWhiteboard) requestCloseBoard();
    noteServices().hideWindows();
    VM::setNowUseBoardType(ScreenWindowController::kScreenAnnotation);
    bar_.updateToolBarWithType(ToolbarTypeScreenAnnotation);
    requestChangeBoard();
    VM::setPenType(0);
    onClickButtonTag(ToolbarButtonTagPen);
}

// ---- Leaving a board -----------------------------------------------------------------------

void MainToolbarCommands::onClickCloseBoard(MainToolbarButton* sender) {
    // Closing differs from minimising: no note is made, so neither the board's objects nor the
    // room for a note is asked about. The bar's type is not switched here either.
    if (sender) bar_.updateButtonImageAfterClosingMenuForButtonTag(sender->tag());
    bar_.updateToolTips();
    requestCloseBoard();
    backToCursor();
}

// The result is not needed for a press, since a refusal has already been shown to the user by
// roomForNote.
void MainToolbarCommands::onClickMinizeBoard(MainToolbarButton* sender) {
    minimizeBoard(sender);
}

// Turns the board into a note and returns to the main bar. A board without objects needs no room,
// so the note store is asked only when there is something to keep.
// receiveMaximizeBoardNotification uses the result to hold a reopened note back while the current
// board cannot leave.
bool MainToolbarCommands::minimizeBoard(MainToolbarButton* sender) {
    // Asked before anything changes: a board whose note has no room stays
    // up as it is, button and bar included.
    if (requestAskObjectInMap() && !roomForNote(kPostItNoteBlackboard)) return false;
    if (sender) bar_.updateButtonImageAfterClosingMenuForButtonTag(sender->tag());
    bar_.updateToolTips();
    // Besides telling the delegate, this settles what happens to the stored file of a note that
    // was reopened onto this board.
    requestMinimizeBoard();
    bar_.updateToolBarWithType(ToolbarTypeMain);
    backToCursor();
    return true;
}

// Deletes the stored data of a reopened note, if one is remembered. Only the path is handled here;
// the drawing models are separate state that callers clear themselves.
void MainToolbarCommands::clearKeepMaximizeBoardData() {
    if (needToDeleteDataPath.empty()) return;
    noteServices().removeDataFromLocalPath(needToDeleteDataPath);
    // Forgetting the path makes a second call harmless and stops a later minimise from treating
    // the removed data as a note to be replaced.
    needToDeleteDataPath.clear();
}

// Leaves the board in use for the main bar. From the temporary whiteboard it takes two passes: the
// first switches to the annotation board, the second runs this method again with that board in
// use. Other boards leave in a single pass.
void MainToolbarCommands::onClickBackToMainbar(MainToolbarButton*) {
    // Taken once, at the start. The temporary branch changes the board in use, so it has to ask
    // the preference again instead of using this copy.
    const uint64_t board = P::nowUseBoardType();
    if (board == ScreenWindowController::kTemporaryWhiteboard) {
        // The temporary whiteboard lies over the annotation board: leave it
        // for that board now, and that board on the next turn.
        onClickScreenAnnotation(nullptr);
        // onClickScreenAnnotation returns nothing, so the board in use is the only sign of
        // success. Going on after a refusal would send the second pass back into this same branch.
        if (P::nowUseBoardType() != ScreenWindowController::kScreenAnnotation) {
            qWarning("Toolbar: the temporary whiteboard stays; the annotation board did not open");
            return;
        }
        // Stays up between the two passes; the deferred step hides it before it leaves the
        // annotation board.
        MainWindowCoordinator::showBusyWindow();
        runLaterIfAlive([this] {
            MainWindowCoordinator::hideBusyWindow();
            // Pressed through its tag, which works even when the current bar has no such button.
            // This time the board is the annotation board, so the code below the branch runs.
            onClickButtonTag(ToolbarButtonTagBackToMainToolbar);
        });
        return;
    }

    // How the board goes: Minimize lets the delegate keep it as a note, ClearAndClose discards it.
    // Minimize is the default, and only the annotation board can change it.
    enum class Leave { Minimize, ClearAndClose };
    Leave leave = Leave::Minimize;
    if (board != ScreenWindowController::kScreenAnnotation && requestAskObjectInMap() &&
        !roomForNote(kPostItNoteBoard)) {
        // The board stays in use with its objects; the user can make room.
        return;
    }
    // The notes come back only after a refusal is ruled out, because a board that stays up keeps
    // them as they are.
    noteServices().showWindows();
    noteServices().layoutAllWindow();
    if (board == ScreenWindowController::kScreenAnnotation) {
        // Only the annotation board consults this choice. The other boards arrive here with
        // Leave::Minimize and keep it.
        if (P::orZero(P::screenAnnotationBoardChoice()) == kLeaveWithoutSaving) {
            if (!curScreenWindowDrawingModels.empty() && !needToDeleteDataPath.empty()) {
                // A reopened board note goes back to being a note.
                requestMinimizeBoard();
                bar_.updateToolBarWithType(ToolbarTypeMain);
                clearKeepMaximizeBoardData();
                curScreenWindowDrawingModels.clear();
                backToCursor();
                return;
            }
            leave = Leave::ClearAndClose;
        } else {
            clearKeepMaximizeBoardData();
            curScreenWindowDrawingModels.clear();
        }
    }

    if (leave == Leave::ClearAndClose) {
        // No note is made on this path. For example, an annotation board with choice 1 and no
        // reopened note has its data cleared, is closed, and then shares the return to the main
        // bar below.
        requestClearBoardData();
        requestCloseBoard();
    } else {
        requestMinimizeBoard();
    }
    bar_.updateToolBarWithType(ToolbarTypeMain);
    backToCursor();
}

// ---- A board note reopened -------------------------------------------------------------------

void MainToolbarCommands::receiveMaximizeBoardNotification(const ReopenBoardNote& note) {
    // Reopening happens in three steps: the board in use makes way, the note's objects and path
    // are stored, and the matching board is opened to take them.
    const uint64_t board = P::nowUseBoardType();
    // The annotation board lies over the desktop and is not replaced; any
    // other board becomes a note first, and when it cannot, the note waits.
    if (board != kNoBoard && board != ScreenWindowController::kScreenAnnotation &&
        !minimizeBoard(bar_.buttonForTag(ToolbarButtonTagMinimizeBoard))) {
        qInfo("Toolbar: the board note is not reopened; the board in use has no room as a note");
        return;
    }
    // Stored only after minimizeBoard has run. That call works with the path of the note reopened
    // before this one, and would otherwise mistake the new note's file for the one to replace.
    curScreenWindowDrawingModels = note.drawingModels;
    // Kept while the board is up, so that storing the board again can replace this data instead of
    // adding a second note.
    needToDeleteDataPath = note.dataPath;
    // The whiteboard is the fallback: a note that is neither of the discussion nor of the
    // blackboard type opens on it.
    uint64_t kind = ScreenWindowController::kWhiteboard;
    if (note.postItNoteType == kPostItNoteDiscussion)
        kind = ScreenWindowController::kDiscussionBoard;
    if (note.postItNoteType == kPostItNoteBlackboard) kind = ScreenWindowController::kBlackboard;
    // Also changes what the board button offers later, since the stored kind is what openBoard
    // reads when no kind is passed.
    P::setBoardType(kind);
    VM::setNowUseBoardTypeFromToolBoardType();
    bar_.updateButtonImageAfterClosingMenuForButtonTag(ToolbarButtonTagBoard);
    // Hands the models stored above to the delegate through requestChangeBoard. The path is not
    // consumed by this step.
    buttonClickBoard();
}

// ---- Menus -----------------------------------------------------------------------------------

void MainToolbarCommands::onChooseMenuItem(MainToolbarViewController*, uint64_t menuTag,
                                           uint64_t choice) {
    switch (menuTag) {
        case ToolbarButtonTagBoard:
            // Tested ahead of the room check, so a full note store does not keep the user out of
            // the cloud board from this menu.
            if (choice == kCloudBoard) {
                P::setBoardType(choice);
                P::setNowUseBoardType(choice);
                bar_.updateButtonImageAfterClosingMenuForButtonTag(ToolbarButtonTagBoard);
                buttonClickCloudBoard();
                return;
            }
            // Returning before the two writes below keeps the former choice when there is no room.
            if (!roomForNote(kPostItNoteBoard)) return;
            // Both records are written here: one for the board button's next press, the other for
            // buttonClickBoard, which reads the board in use.
            P::setBoardType(choice);
            P::setNowUseBoardType(choice);
            bar_.updateButtonImageAfterClosingMenuForButtonTag(ToolbarButtonTagBoard);
            buttonClickBoard();
            return;
        case ToolbarButtonTagAddPostItNote:
            // The menu's numbers are not the wizard's. Choice 1 enters note writing with wizard
            // choice 0, choice 0 makes a new note directly, and any other choice enters with
            // wizard choice 3.
            if (choice == 1) {
                requestEnterPostItNotesWithWizardChoice(0);
            } else if (choice == 0) {
                requestNewPostItNote();
            } else {
                requestEnterPostItNotesWithWizardChoice(3);
            }
            return;
        case ToolbarButtonTagWebcam:
            // Choice 1 opens the settings. Any other choice acts as a press of the webcam button,
            // which opens or closes the camera and needs that button on the current bar.
            if (choice == 1) {
                coordinator().openWebcamSettingWindowWithDelegate(this);
            } else {
                onClickButtonTag(ToolbarButtonTagWebcam);
            }
            return;
        case ToolbarButtonTagInsertShape:
        case ToolbarButtonTagPenSize:
        case ToolbarButtonTagPenColor:
            // The menu stored the choice and the bar refreshed its button.
            return;
        default:
            qWarning("Toolbar: choice %llu of menu %llu has no command",
                     static_cast<unsigned long long>(choice),
                     static_cast<unsigned long long>(menuTag));
            return;
    }
}

void MainToolbarCommands::onChooseBoardMenuCommand(MainToolbarViewController*,
                                                   const BoardMenuChoice& choice) {
    using C = BoardMenuCommand;
    // The size is stored first, since refreshButton redraws the button or, on a bar without one,
    // tells the boards about the change.
    const auto penSize = [this](uint64_t size) {
        VM::setPenSize(size);
        refreshButton(ToolbarButtonTagPenSize);
    };
    // Enters insert mode without opening the shape menu, because the shape is already known. The
    // button may be missing from this bar; null is passed along in that case.
    const auto shape = [this](uint64_t insertObjectType) {
        buttonClickInsertGraph(bar_.buttonForTag(ToolbarButtonTagInsertShape));
        VM::setInsertObjectType(insertObjectType);
        refreshButton(ToolbarButtonTagInsertShape);
    };
    // Shared by the three close commands. It closes whichever board is in use and needs the close
    // button on the bar to do so.
    const auto closeBoard = [this] {
        MainToolbarButton* button = bar_.buttonForTag(ToolbarButtonTagCloseBoard);
        if (!button) {
            qInfo("Toolbar: no close-board button on this bar; the board stays");
            return;
        }
        onClickCloseBoard(button);
    };
    // The kind is never zero here, so openBoard takes it as given and ignores the button's
    // picture. With a button present, the kind is stored only if there is room for a note.
    const auto board = [this](uint64_t kind) {
        MainToolbarButton* button = bar_.buttonForTag(ToolbarButtonTagBoard);
        if (!button) {
            // No board can open from this bar; the choice is kept for the
            // board button.
            P::setBoardType(kind);
            qInfo("Toolbar: no board button on this bar; board kind %llu is kept for later",
                  static_cast<unsigned long long>(kind));
            return;
        }
        openBoard(button, kind);
    };

    // Each listed case returns, so the warning after the switch is reached only by a value that
    // has no case.
    switch (choice.command) {
        case C::BackToMainToolbar:
            return onClickButtonTag(ToolbarButtonTagBackToMainToolbar);
        case C::HideToolbar:
            return onClickButtonTag(ToolbarButtonTagHideToolbar);
        case C::EnableCursor:
            return onClickButtonTag(ToolbarButtonTagCursor);
        case C::EnablePencil:
            return onClickButtonTag(ToolbarButtonTagPen);
        case C::PenVeryThin:
            return penSize(1);
        case C::PenThin:
            return penSize(3);
        case C::PenNormal:
            return penSize(5);
        case C::PenThick:
            return penSize(7);
        case C::PenVeryThick:
            return penSize(9);
        case C::Eraser:
            // The size is stored before the press, and the button is redrawn after both, so the
            // picture follows the final state.
            VM::setEraserSize(2);
            onClickButtonTag(ToolbarButtonTagEraser);
            return refreshButton(ToolbarButtonTagEraser);
        case C::Line:
            // The argument is the insert object type and does not follow the order of the cases:
            // line is 3, rectangle 4, circle 5, arrow 6 and double arrow 7.
            return shape(3);
        case C::Circle:
            return shape(5);
        case C::Rectangle:
            return shape(4);
        case C::Arrow:
            return shape(6);
        case C::DoubleArrow:
            return shape(7);
        case C::TextRectangle:
            onClickButtonTag(ToolbarButtonTagTextRectangle);
            return refreshButton(ToolbarButtonTagTextRectangle);
        case C::ClearScreen:
            return onClickButtonTag(ToolbarButtonTagClear);
        case C::Undo:
            return onClickButtonTag(ToolbarButtonTagUndo);
        case C::CloseWhiteBoard:
        case C::CloseBlackBoard:
        case C::CloseDiscussionBoard:
            return closeBoard();
        case C::CloudBoard:
            // Goes straight to the cloud path: no room is asked for, no board button is needed,
            // and the stored kind stays as it was.
            return buttonClickCloudBoard();
        case C::DiscussionBoard:
            return board(ScreenWindowController::kDiscussionBoard);
        case C::WhiteBoard:
            return board(ScreenWindowController::kWhiteboard);
        case C::BlackBoard:
            return board(ScreenWindowController::kBlackboard);
        case C::Lazer:
            return onClickButtonTag(ToolbarButtonTagLaserPointer);
        case C::Screenshots:
            return onClickButtonTag(ToolbarButtonTagScreenshot);
        case C::Magnifier:
            return onClickButtonTag(ToolbarButtonTagMagnifier);
        case C::OpenWebcam:
            return onClickButtonTag(ToolbarButtonTagWebcam);
        case C::WebcamSettings:
            return coordinator().openWebcamSettingWindowWithDelegate(this);
        case C::ScreenRecordSetting:
            return onClickButtonTag(ToolbarButtonTagScreenRecording);
        case C::StartOrStopRecording:
            // Starting, stopping and pausing go directly to the delegate, so they work on a bar
            // that has no recording button.
            return requestStartOrStopVideoRecord();
        case C::PauseOrResumeRecording:
            return requestPauseOrContinueVideoRecord();
        case C::Settings:
            return onClickButtonTag(ToolbarButtonTagSettings);
        case C::PenColor:
            // Zero stands for no colour named, and it is turned away before the stored colour can
            // be touched.
            if (choice.penColor == 0) {
                qInfo("Toolbar: the board menu named no pen colour; nothing changes");
                return;
            }
            if (!VM::setPenColor(choice.penColor)) {
                qWarning("Toolbar: pen colour %llu was not stored",
                         static_cast<unsigned long long>(choice.penColor));
            }
            // Runs after a failed store too, so the button is refreshed in either case.
            return refreshButton(ToolbarButtonTagPenColor);
    }
    qWarning("Toolbar: board menu command %d is unknown; nothing is done",
             static_cast<int>(choice.command));
}

}  // namespace sx
