#pragma once
// The toolbar's commands: what a click, a pressed tag, a popup-menu choice, a
// settings item, a board's context-menu command or a note notification does.
// Each command stores tool settings, paints the bar, sends a usage event,
// switches the bar to another type, opens a window through the coordinator,
// or asks the toolbar's window (the bar's delegate) to act on the current
// board.
//
// Clicks and presses: a click performs its button's action, chosen by the
// button's tag at the moment of the click (the board button that became the
// minimise button minimises). A pressed tag may do less: the tags that act
// through their button (pen, eraser, undo, ...) do nothing on a bar without
// that button; cursor, shape, minimise, guide, notes and back-to-main run
// without one; the laser pointer and the magnifier flip their button first;
// settings opens the settings window; every other tag does nothing, which
// the log notes.
//
// Notes full: a command that would make a note the note service has no room
// for shows "MLS_FullPostItNotesBuffer" and changes nothing, neither a
// setting nor the board in use. In particular a board is never wiped or
// closed because the notes are full, and a board choice refused for that
// reason is not stored.
//
// Requests to the window go through the bar's delegate; without one they do
// nothing and the questions answer "no". Refusals the user must hear of go
// through AlertController with their localized key.
//
// Lifetime: the object makes itself the bar's command handler and observes
// the five note notifications until it goes; the bar must outlive it.
// Deferred steps (the cloud-board opening, back-to-main from the temporary
// whiteboard, leaving note writing after a refused send) run on a later turn
// of the main loop and are dropped if the object has gone by then.
//
// Main thread only.

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/MainToolbarViewController/MainToolbarViewControllerDelegate.h"
#include "app/shell/MainWindowCoordinator/CoordinatorWindowFactories.h"
#include "app/shell/Neighbours/CaptureServices.h"
#include "platform/NotificationCenter.h"

namespace sx {

class MainToolbarButton;
class MainToolbarViewController;
class MainWindowCoordinator;
struct ReopenBoardNote;

class MainToolbarCommands : public QObject,
                            public MainToolbarCommandHandler,
                            public WebcamSettingsWindowDelegate {
public:
    // Sends a usage event (SXMatomoFeature).
    using FeatureSender = std::function<void(unsigned feature)>;

    // Becomes the bar's command handler and observes the five notifications
    // until it goes.
    explicit MainToolbarCommands(MainToolbarViewController& bar);
    ~MainToolbarCommands() override;  // un-sets itself as handler
    MainToolbarCommands(const MainToolbarCommands&) = delete;
    MainToolbarCommands& operator=(const MainToolbarCommands&) = delete;

    // Usage events go here instead of the analytics server (null restores it).
    void setFeatureSender(FeatureSender sender);
    // The coordinator the commands open windows through; null is the shared
    // one. Not owned.
    void setCoordinator(MainWindowCoordinator* coordinator) { coordinator_ = coordinator; }

    // Clears the writing board's own screen; empty until its reader exists.
    std::function<void()> clearWritingBoard;

    // The objects and archive of a board note being reopened: the objects go
    // to the board that opens next, once; the archive's folder is deleted
    // once the reopened board has been stored again.
    std::vector<std::shared_ptr<ScreenWindowDrawingModel>> curScreenWindowDrawingModels;
    std::string needToDeleteDataPath;

    // ---- MainToolbarCommandHandler --------------------------------------------
    void onClickButtonTag(MainToolbarViewController*, uint64_t tag) override;
    void onClickToolbarButton(MainToolbarViewController*, MainToolbarButton* button) override;
    void onChooseMenuItem(MainToolbarViewController*, uint64_t menuTag, uint64_t choice) override;
    void onClickSettingMenuItem(MainToolbarViewController*, SettingMenuItemTag item) override;
    void onChooseBoardMenuCommand(MainToolbarViewController*,
                                  const BoardMenuChoice& choice) override;
    // The writing board's keys (MainToolbarCommands+Q9.cpp): with the note
    // ink editor up they save (A), switch pen and eraser (B) and clear it;
    // otherwise A starts or ends note writing (or says why it cannot start),
    // B sends the note from the note bar, and clear forgets the strokes.
    void onReleaseQ9Key(MainToolbarViewController*, uint32_t key) override;

    // The press of a tag, as a hot key makes it.
    void onClickButtonTag(uint64_t tag);
    // The action of a button by its current tag, as its click runs it.
    void performButtonAction(MainToolbarButton* button);

    // ---- Handlers (sender: the button, or null when pressed without one) -----
    void onClickUnDisplayNote(MainToolbarButton* sender);
    void onClickDisplayNote(MainToolbarButton* sender);
    void onClickCursor(MainToolbarButton* sender);
    void onClickPen(MainToolbarButton* sender);
    void onClickEraser(MainToolbarButton* sender);
    void onClickInsertGraph(MainToolbarButton* sender);
    // Selects the shape tool without opening the shape menu.
    void buttonClickInsertGraph(MainToolbarButton* sender);
    void onClickTextRectangle(MainToolbarButton* sender);
    void onClickPenSize(MainToolbarButton* sender);
    void onClickUndo(MainToolbarButton* sender);
    void onClickClearScreen(MainToolbarButton* sender);
    void onClickBoard(MainToolbarButton* sender);
    void onClickCloseBoard(MainToolbarButton* sender);
    void onClickMinizeBoard(MainToolbarButton* sender);
    void onClickWebCam(MainToolbarButton* sender);
    void onClickLazer(MainToolbarButton* sender);
    void onClickScreenshot(MainToolbarButton* sender);
    void onClickScreenRecord(MainToolbarButton* sender);
    void onClickSettings(MainToolbarButton* sender);
    void onClickColor(MainToolbarButton* sender);
    void onClickMagnifier(MainToolbarButton* sender);
    void onClickExit(MainToolbarButton* sender);
    void onClickBackToCloudBoard(MainToolbarButton* sender);
    void onClickExitPostItNoteMode(MainToolbarButton* sender);
    void onClickSendPostItNote(MainToolbarButton* sender);
    void onClickGarbage(MainToolbarButton* sender);
    void onClickGuide(MainToolbarButton* sender);
    void onClickPostItNote(MainToolbarButton* sender);
    void onClickHideMemo(MainToolbarButton* sender);
    void onClickShowMemo(MainToolbarButton* sender);
    void onClickScreenAnnotation(MainToolbarButton* sender);
    void onClickLefnib(MainToolbarButton* sender);
    void onClickBackToMainbar(MainToolbarButton* sender);
    void onClickTemporaryBoard(MainToolbarButton* sender);

    // Opens the board in use (nowUseBoardType) with the bar of boards.
    void buttonClickBoard();
    // Opens the cloud board's start window when its gate lets it, on a later
    // turn.
    void buttonClickCloudBoard();
    // Deletes the folder of the board note that was reopened, if any.
    void clearKeepMaximizeBoardData();

    // ---- Note writing ---------------------------------------------------------
    // choice: 0 writing over the desktop, 2 the writing board's key, 3 the
    // wizard. Nothing while a page of the wizard is up.
    void requestEnterPostItNotesWithWizardChoice(int64_t choice);
    // displayMsg: tell the user when the collected strokes found no room.
    void requestExitPostItNoteModeWithDisplayingMsg(bool displayMsg);
    void requestNewPostItNote();

    // The webcam settings window applied new settings: the camera reopens
    // with them.
    void webcamSettingsWindowControllerDidOpenCamera();

    // ---- Notifications ----------------------------------------------------------
    // A board note asks to be a board again; the current board other than
    // the annotation board becomes a note first.
    void receiveMaximizeBoardNotification(const ReopenBoardNote& note);
    void receiveDragWindowMouseDownNotificaiton();
    void receiveDragWindowMouseUpNotificaiton();
    void receivePlayVideoRecordNotificaiton();
    void receiveChangeMemoCountNotification();

    // ---- Requests to the window (each does nothing without a delegate) --------
    void requestClearScreen();
    void requestUndo();
    void requestInsertGraph();
    void requestScreenshot();
    void requestChangeBoard();
    void requestMinimizeBoard();
    void requestCloseBoard();
    void requestClearBoardData();
    void requestMagnifier();
    void requestDisplayNote();
    void requestUnDisplayNote();
    void requestVideoRecord();
    void requestStartOrStopVideoRecord();
    void requestPauseOrContinueVideoRecord();
    void requestDeleteSelectObject();
    void requestSendPostItNoteWithCompletion(std::function<void()> completion,
                                             const std::string& displayedMsg);
    bool requestAskObjectInMap();
    bool requestAskSnapWindowIsVisible();
    void requestExitSnapWindowByESC();

private:
    MainToolbarViewControllerDelegate* delegate() const;
    MainWindowCoordinator& coordinator() const;
    void sendFeature(unsigned feature);
    // Tool state, then the bar's selection painting of the button.
    void selectTool(uint64_t toolState, MainToolbarButton* button);
    void backToCursor();
    // True when the note service has room for a note of the type; shows
    // the full-notes alert otherwise.
    bool roomForNote(int64_t type);
    // The bar's refresh of a button after its menu; a pen size or colour is
    // announced to the boards also when this bar has no such button.
    void refreshButton(uint64_t tag);
    // The minimise steps; false when the board stays (no room for its note).
    bool minimizeBoard(MainToolbarButton* sender);
    // The board button's steps, with the kind a menu chose (0: the stored
    // kind); false when refused.
    bool openBoard(MainToolbarButton* sender, uint64_t chosenKind);
    void retagButton(MainToolbarButton* button, uint64_t tag, const std::string& tooltip);
    // Keeps the window's top edge while it takes a new size.
    void resizeWindowKeepingTop(double width, double height);
    void runLaterIfAlive(std::function<void()> step);

    MainToolbarViewController& bar_;
    MainWindowCoordinator* coordinator_ = nullptr;  // not owned; null: the shared one
    FeatureSender featureSender_;
    std::vector<ObserverToken> observers_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace sx
