/*
 * Turns hot-key commands, Escape, Delete and the middle-button switch into toolbar presses, stored
 * preferences and board requests. The handler keeps no state of its own beyond its references: the
 * bar's type, the buttons present on it and the preferences are read afresh at each call, so the
 * same hot key can act differently as the bar changes. Commands that carry a choice store it first
 * and then refresh the bar or press the button. A choice that can't be stored is logged and the
 * command still goes on.
 */
#include "app/shell/HotKeys/ToolbarHotkeyHandler.h"

#include <QApplication>
#include <QtDebug>

#include "app/canvas/SXToolController+Cursor.h"
#include "app/canvas/ScreenWindowController/ScreenWindowController.h"
#include "app/canvas/ScreenWindowController/ScreenWindowControllerKinds.h"
#include "app/foundation/PreferenceController.h"
#include "app/shell/MainToolbarViewController/MainToolbarButton.h"
#include "app/shell/MainToolbarViewController/MainToolbarCommands.h"
#include "app/shell/MainToolbarViewController/MainToolbarView.h"
#include "app/shell/MainToolbarViewController/MainToolbarViewController.h"
#include "app/shell/MainToolbarViewModel/MainToolbarViewModel.h"
#include "app/shell/MainToolbarWindowController/MainToolbarWindowController.h"
#include "app/shell/MainWindowCoordinator/MainWindowCoordinator.h"
#include "app/shell/MenuWindowController/MenuWindowController.h"
#include "app/shell/Neighbours/NoteServices.h"
#include "platform/NotificationCenter.h"

namespace sx {

namespace {

using hotkeys::HotkeyCommand;
using VM = MainToolbarViewModel;
using P = PreferenceController;

constexpr const char* kUseSmallEraserNotification = "SX_NotificationKey_UseSmallEraser";
constexpr uint64_t kSmallEraser = 0;
constexpr uint64_t kLargeEraser = 2;
constexpr uint64_t kDiscussionBoard = 4;
constexpr uint64_t kLeaveWithoutSaving = 1;  // screenAnnotationBoardChoice

}  // namespace

ToolbarHotkeyHandler::ToolbarHotkeyHandler(MainToolbarWindowController& toolbar,
                                           MainToolbarCommands& commands,
                                           MainWindowCoordinator* coordinator)
    : toolbar_(toolbar), commands_(commands), coordinator_(coordinator) {}

// Dereferenced without a test, so the toolbar must already have its view controller before any
// call that reaches the bar.
MainToolbarViewController& ToolbarHotkeyHandler::bar() const {
    return *toolbar_.toolBarViewController();
}

// The shared coordinator is looked up at each use, not at construction, so building the handler
// doesn't touch it.
MainWindowCoordinator& ToolbarHotkeyHandler::coordinator() const {
    return coordinator_ ? *coordinator_ : MainWindowCoordinator::shareCoordinator();
}

bool ToolbarHotkeyHandler::onMainBar() const {
    return bar().toolBarType() == ToolbarTypeMain;
}

bool ToolbarHotkeyHandler::isPostItMinibar() const {
    return bar().toolBarType() == ToolbarTypePostItNotesMinibar;
}

bool ToolbarHotkeyHandler::hotkeysPaused() const {
    // The Settings window edits the hot keys themselves; a modal dialog (the
    // hot-key editor, an alert) answers the keys it is given.
    return QApplication::activeModalWidget() != nullptr || coordinator().settingWindowIsVisible();
}

int64_t ToolbarHotkeyHandler::toolState() const {
    return static_cast<int64_t>(P::toolState());
}

void ToolbarHotkeyHandler::clickButtonTag(uint64_t tag) {
    commands_.onClickButtonTag(tag);
}

void ToolbarHotkeyHandler::refreshBoardCursorAt(const QPoint&) {
    // The point is not needed: the cursor is set for the current board's whole window, or with a
    // null window when there is no board.
    ScreenWindowController* board = toolbar_.curScreenWindowController();
    setCustomCursorImageByPreference(board ? board->window() : nullptr);
}

bool ToolbarHotkeyHandler::isOnToolbar(const QPoint& globalPosition) const {
    const QWidget* view = bar().view();
    // The point is turned into the view's own coordinates because rect() starts at 0,0. A hidden
    // bar never counts as hit, even at a point inside its old place.
    return view && view->isVisible() && view->rect().contains(view->mapFromGlobal(globalPosition));
}

// Exactly one route announces the choice: the button's update when the bar has one, otherwise the
// notification posted here. Posting in both cases would tell the boards twice.
void ToolbarHotkeyHandler::refreshChoice(uint64_t tag) {
    const bool hasButton = bar().buttonForTag(tag) != nullptr;
    bar().updateButtonImageAfterClosingMenuForButtonTag(tag);
    // The bar announces the choice only through its button.
    if (!hasButton) NotificationCenter::defaultCenter().post(kChangePenColorAndPenSizeNotification);
}

void ToolbarHotkeyHandler::performHotkeyCommand(uint64_t id, const HotkeyCommand& command) {
    using K = HotkeyCommand::Kind;
    switch (command.kind) {
        case K::None:
            qInfo("Hot keys: hot key %llu has no command", static_cast<unsigned long long>(id));
            return;
        case K::Tag:
            return clickButtonTag(command.value);
        case K::ShowOrHideToolbar:
            // The bar's current button tells which way to toggle: with a hide button present the
            // bar is hidden, otherwise the show tag is pressed.
            return clickButtonTag(bar().buttonForTag(ToolbarButtonTagHideToolbar)
                                      ? ToolbarButtonTagHideToolbar
                                      : ToolbarButtonTagShowToolbar);
        case K::Pen:
            // From the main bar this takes two presses in order, annotation first and then the
            // pen; on any other bar the pen is pressed directly.
            if (onMainBar()) clickButtonTag(ToolbarButtonTagScreenAnnotation);
            return clickButtonTag(ToolbarButtonTagPen);
        case K::SmallEraser:
        case K::Eraser:
            // Both erasers share this path. The small one posts its notification first and stores
            // size 0; the other stores 2 with no notification.
            if (command.kind == K::SmallEraser) {
                NotificationCenter::defaultCenter().post(kUseSmallEraserNotification);
            }
            if (!VM::setEraserSize(command.kind == K::SmallEraser ? kSmallEraser : kLargeEraser)) {
                qWarning("Hot keys: the eraser size was not stored");
            }
            bar().updateButtonImageAfterClosingMenuForButtonTag(ToolbarButtonTagEraser);
            return commands_.onClickEraser(bar().buttonForTag(ToolbarButtonTagEraser));
        case K::Shape:
            if (onMainBar()) clickButtonTag(ToolbarButtonTagScreenAnnotation);
            if (!VM::setInsertObjectType(command.value)) {
                qWarning("Hot keys: the shape %llu was not stored",
                         static_cast<unsigned long long>(command.value));
            }
            // The button is looked up only after the annotation press above, so it comes from the
            // bar as that press left it. A pointer taken earlier could belong to the previous bar.
            commands_.buttonClickInsertGraph(bar().buttonForTag(ToolbarButtonTagInsertShape));
            bar().updateButtonImageAfterClosingMenuForButtonTag(ToolbarButtonTagInsertShape);
            return;
        case K::Text:
            if (onMainBar()) clickButtonTag(ToolbarButtonTagScreenAnnotation);
            return clickButtonTag(ToolbarButtonTagTextRectangle);
        case K::Board:
            // One hot key both opens and leaves a board. While the bar has a board button, the
            // kind is stored before the click that uses it; without that button, the press closes
            // or minimises the board and the requested kind is not stored.
            if (MainToolbarButton* button = bar().buttonForTag(ToolbarButtonTagBoard)) {
                if (!VM::setBoardType(command.value)) {
                    qWarning("Hot keys: the board kind %llu was not stored",
                             static_cast<unsigned long long>(command.value));
                }
                return commands_.onClickBoard(button);
            }
            return exitOrMinimizeBoard();
        case K::PauseOrContinueRecording:
            return commands_.requestPauseOrContinueVideoRecord();
        case K::StartOrStopRecording:
            return commands_.requestStartOrStopVideoRecord();
        case K::PenSize:
            if (!VM::setPenSize(command.value)) qWarning("Hot keys: the pen size was not stored");
            // Must follow the store, since the refresh carries only the tag and not the new size.
            return refreshChoice(ToolbarButtonTagPenSize);
        case K::PenColour:
            if (!VM::setPenColor(command.value)) {
                qWarning("Hot keys: the pen colour was not stored");
            }
            return refreshChoice(ToolbarButtonTagPenColor);
        case K::CloudBoard:
            // Any bar other than the main one is left first, so the cloud board request comes
            // after the press that goes back.
            if (!onMainBar()) clickButtonTag(ToolbarButtonTagBackToMainToolbar);
            return commands_.buttonClickCloudBoard();
        case K::BackToMainBar:
            // The hot key does nothing while the cloud board's working window is visible.
            if (coordinator().cloudBoardWorkingWindowIsVisible()) return;
            return clickButtonTag(ToolbarButtonTagBackToMainToolbar);
    }
}

void ToolbarHotkeyHandler::exitOrMinimizeBoard() {
    // Only choice 1 closes the board; every other stored value minimises it.
    clickButtonTag(P::screenAnnotationBoardChoice() == kLeaveWithoutSaving
                       ? ToolbarButtonTagCloseBoard
                       : ToolbarButtonTagMinimizeBoard);
}

void ToolbarHotkeyHandler::escapePressed() {
    // There are three outcomes. With no overlay, the board is left, after the notes are shown if
    // it is board type 4. With the overlay up, an empty discussion board is left too, while any
    // other board, or a discussion board with objects, stays as it is.
    const bool discussion = P::nowUseBoardType() == kDiscussionBoard;
    if (!commands_.requestAskSnapWindowIsVisible()) {
        if (discussion) noteServices().showAllWindowsButVideo();
        exitOrMinimizeBoard();
        return;
    }
    // The overlay takes Escape itself; an empty discussion board beneath it
    // goes too, since nothing on it would be kept.
    if (discussion && !commands_.requestAskObjectInMap()) {
        noteServices().showWindows();
        exitOrMinimizeBoard();
    }
}

bool ToolbarHotkeyHandler::closePopups() {
    bool closed = false;
    if (const MenuWindowController* menu = bar().menuWindowController()) {
        // Visibility is read before the close request, because afterwards it could no longer tell
        // whether this Escape had a menu to close. The request itself is made even for a hidden
        // menu.
        closed = menu->window() && menu->window()->isVisible();
        bar().reuestCloseMenuWindow();
    }
    // The loop doesn't stop at the first hit, so a single Escape closes the pop-ups of all boards
    // together.
    for (ScreenWindowController* board : boards()) {
        if (board && board->screenWindowViewModel().closePopups()) closed = true;
    }
    return closed;
}

// The pointers are borrowed and gathered anew at each call. Entries from the toolbar can be null,
// so callers test each one before use.
std::vector<ScreenWindowController*> ToolbarHotkeyHandler::boards() const {
    return {
        toolbar_.basisScreenWindowController(),
        toolbar_.whiteboardScreenWindowController(),
        toolbar_.blackboardScreenWindowController(),
        toolbar_.discussionBoardWindowController(),
        &SXTempWhiteboardScreenWindowController::sharedWindowController(),
    };
}

bool ToolbarHotkeyHandler::isBoardWindow(const QWidget* window) const {
    if (!window) return false;
    for (const ScreenWindowController* board : boards()) {
        // Comparing with the widget's top-level window lets a child widget of a board count as
        // that board too.
        if (board && board->window() == window->window()) return true;
    }
    return false;
}

void ToolbarHotkeyHandler::deleteSelectedObject() {
    commands_.requestDeleteSelectObject();
}

}  // namespace sx
