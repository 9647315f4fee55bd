#pragma once
// What the toolbar's view controller asks of the window that holds it, and
// where its commands go.
//
// Every delegate method is optional: its default does nothing, and a
// question nobody answers is "no". The controller keeps no ownership of
// either object; the window controller outlives its bar.
//
// Every click, hot key, writing-board key and menu choice reaches the
// commands as a tag, never as a title: a localized title can change with the
// language or contain another title as a substring, so it cannot name a
// command.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/canvas/ScreenWindowController/BoardMenuCommand.h"

namespace sx {

class MainToolbarButton;
class MainToolbarViewController;
class ScreenWindowDrawingModel;

class MainToolbarViewControllerDelegate {
public:
    virtual ~MainToolbarViewControllerDelegate() = default;

    // ---- Questions (no answer counts as no) --------------------------------
    virtual bool mainToolbarViewControllerCanUndo(MainToolbarViewController*) { return false; }
    virtual bool mainToolbarViewControllerAskObjectInBoard(MainToolbarViewController*) {
        return false;
    }
    virtual bool mainToolbarViewControllerAskSnapWindowIsVisible(MainToolbarViewController*) {
        return false;
    }

    // ---- Requests -------------------------------------------------------------
    virtual void mainToolbarViewControllerDidUndo(MainToolbarViewController*) {}
    virtual void mainToolbarViewControllerDidClearScreen(MainToolbarViewController*) {}
    virtual void mainToolbarViewControllerDidClearBoardData(MainToolbarViewController*) {}
    virtual void mainToolbarViewControllerDidClearAllBoardData(MainToolbarViewController*) {}
    virtual void mainToolbarViewControllerDidDeleteSelectedObject(MainToolbarViewController*) {}
    virtual void mainToolbarViewControllerDidInsertGraph(MainToolbarViewController*) {}
    // models: the objects of a board note being reopened; empty otherwise.
    virtual void mainToolbarViewControllerDidChangeBoardWithDrawingModels(
        MainToolbarViewController*, const std::vector<std::shared_ptr<ScreenWindowDrawingModel>>&) {
    }
    virtual void mainToolbarViewControllerDidCloseBoard(MainToolbarViewController*) {}
    virtual void mainToolbarViewControllerDidMinimizeBoard(MainToolbarViewController*) {}
    virtual void mainToolbarViewControllerDidBackToCloudBoard(MainToolbarViewController*) {}
    virtual void mainToolbarViewControllerDidClickDisplayNote(MainToolbarViewController*) {}
    virtual void mainToolbarViewControllerDidClickUnDisplayNote(MainToolbarViewController*) {}
    virtual void mainToolbarViewControllerDidClickMagnifier(MainToolbarViewController*) {}
    virtual void mainToolbarViewControllerDidScreenshot(MainToolbarViewController*) {}
    virtual void mainToolbarViewControllerDidVideoRecord(MainToolbarViewController*) {}
    virtual void mainToolbarViewControllerDidStartOrStopVideoRecord(MainToolbarViewController*) {}
    virtual void mainToolbarViewControllerDidPauseOrContinueVideoRecord(
        MainToolbarViewController*) {}
    virtual void mainToolbarViewControllerExitSnapwindowByESC(MainToolbarViewController*) {}
    virtual void mainToolbarViewControllerDidMouseExit(MainToolbarViewController*) {}
    virtual void mainToolbarViewControllerDidTerminate(MainToolbarViewController*) {}

    // ---- Note writing ---------------------------------------------------------
    // choice: 0 writing over the desktop, 2 from the writing board's key,
    // 3 the ink editor's wizard.
    virtual void mainToolbarViewControllerDidEnterPostItNotesWithWizardChoice(
        MainToolbarViewController*, int64_t choice) {
        (void)choice;
    }
    // message: shown once note writing has ended; empty for none.
    virtual void mainToolbarViewControllerDidExitPostItNotesWithMsg(MainToolbarViewController*,
                                                                    const std::string& message) {
        (void)message;
    }
    // Stores the collected strokes as a note, shows the message and runs the
    // completion; with nothing collected it says so and skips the completion.
    virtual void mainToolbarViewControllerDidSendPostItNotesWithCompletion(
        MainToolbarViewController*, std::function<void()> completion,
        const std::string& displayedMsg) {
        (void)completion, (void)displayedMsg;
    }
    virtual void mainToolbarViewControllerDidAddVideoPostItNotes(MainToolbarViewController*) {}
    virtual void mainToolbarViewControllerDidShowPostItNotesGuide(MainToolbarViewController*) {}
};

// The items of the settings menu, carried by each item.
enum SettingMenuItemTag : uint64_t {
    SettingMenuItemTagSettings = 1,
    SettingMenuItemTagFAQ = 2,
    SettingMenuItemTagProblemReport = 3,
};

// The toolbar's commands. The bar only routes: a click on any button hands
// the button here (its current tag says what it does), a choice in a popup
// tool menu its menu's tag and the choice, an item of the settings menu its
// item tag. A press of a tag (hot key, writing-board key, another window)
// arrives as onClickButtonTag, which may do less than a click: some tags act
// only through their button. The defaults do nothing, except that a click
// counts as a press of the button's tag.
class MainToolbarCommandHandler {
public:
    virtual ~MainToolbarCommandHandler() = default;
    virtual void onClickButtonTag(MainToolbarViewController*, uint64_t tag) { (void)tag; }
    // The button is alive for the call; its tag is the one it has now.
    virtual void onClickToolbarButton(MainToolbarViewController* bar, MainToolbarButton* button);
    virtual void onChooseMenuItem(MainToolbarViewController*, uint64_t menuTag, uint64_t choice) {
        (void)menuTag;
        (void)choice;
    }
    virtual void onClickSettingMenuItem(MainToolbarViewController*, SettingMenuItemTag item) {
        (void)item;
    }
    // A key of the writing board was let go (key: its Q9BoardKey mask bit).
    virtual void onReleaseQ9Key(MainToolbarViewController*, uint32_t key) { (void)key; }
    // A command chosen in a board's context menu.
    virtual void onChooseBoardMenuCommand(MainToolbarViewController*,
                                          const BoardMenuChoice& choice) {
        (void)choice;
    }
};

}  // namespace sx
