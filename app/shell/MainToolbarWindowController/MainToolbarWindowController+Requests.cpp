// The toolbar window's requests: what the bar, the boards and the screenshot
// overlay ask of it.

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QWidget>
#include <QtGlobal>

#include <cmath>

#include "app/canvas/SXToolController+Cursor.h"
#include "app/canvas/ScreenWindowDrawingModel.h"
#include "app/capture/VXCameraView/ScreenSnapshot.h"
#include "app/capture/VXCameraView/VXCameraView.h"
#include "app/foundation/BuildSettings.h"
#include "app/foundation/Extension/FileManager+Additions.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXMatomoController.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/foundation/VXSystemInfoController/VXSystemInfoController.h"
#include "app/notes/PostItNoteDrawingService/PostItNoteDrawingService.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/MainToolbarViewModel/MainToolbarViewModel.h"
#include "app/shell/MainToolbarWindowController/MainToolbarWindowController.h"
#include "app/shell/MainWindowCoordinator/MainWindowCoordinator.h"
#include "app/shell/Neighbours/CloudBoardServices.h"
#include "app/shell/Neighbours/NoteServices.h"
#include "app/shell/Q9HardwareService/Q9HardwareService.h"
#include "app/shell/SXAlertMsgWindowController/SXAlertMsgWindowController.h"
#include "app/shell/WindowController+Additions.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/windows/OverlayWindow.h"

namespace sx {

namespace {

MainWindowCoordinator& coordinator() {
    return MainWindowCoordinator::shareCoordinator();
}

// An empty array stands for failure: whatever a failed save had already written is thrown away, so
// no caller gets half a picture. The default quality of -1 leaves the choice to Qt.
QByteArray encoded(const QImage& image, const char* format, int quality = -1) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format, quality)) data.clear();
    return data;
}

// The image's size in points.
Size pointSize(const QImage& image) {
    // A picture 2000 pixels wide with a ratio of 2 measures 1000 points. A ratio of zero or less
    // is taken as 1, so the divisions below cannot go wrong.
    const double ratio = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1;
    return {image.width() / ratio, image.height() / ratio};
}

// Recording size 1: a window; 2: the whole screen. While the room window is
// up the recording settings are the room's own.
constexpr uint64_t kRecordWindow = 1;
constexpr uint64_t kRecordFullScreen = 2;

uint64_t videoRecordSizeInForce(bool roomVisible) {
    return roomVisible ? uint64_t(PreferenceController::videoRecordSizeInCloudBoard())
                       : PreferenceController::videoRecordSize();
}

// Goes with the size above: both have to be asked with the same roomVisible, or the room's size
// would be paired with the frame stored for the desktop.
Rect videoRecordFrameInForce(bool roomVisible) {
    return roomVisible ? PreferenceController::videoRecordFrameInCloudBoard()
                       : PreferenceController::videoRecordFrame();
}

constexpr unsigned kFeatureScreenshotToNote = 64;
// Tool state 9: the writing board writes a note; the pointer does not move.
constexpr uint64_t kToolStatePostItNote = 9;
constexpr unsigned kFeatureMinimizeBoard = 62;

// The screen-annotation board's picture: the screen as it shows below the
// toolbar, so the board's ink over the desktop, without the toolbar or any
// menu of ours above it.
QImage screenBelowWindow(const QWidget* toolbar, const Rect& area) {
    // Without a window id there is nothing to take the picture below, so the image stays null and
    // takes the same fallback as a failed snapshot.
    const std::optional<uint64_t> id = windowID(toolbar);
    QImage picture = id ? ScreenSnapshot::snapshotImageWithRect(area, uint32_t(*id)) : QImage();
    if (picture.isNull()) {
        // A picture with the toolbar in it is still the user's board.
        qWarning("toolbar: no picture below the toolbar; the board's picture is the whole screen");
        picture = grabDesktop(area);
    }
    return picture;
}

}  // namespace

// ---- Boards ------------------------------------------------------------------------

ScreenWindowController* MainToolbarWindowController::curScreenWindowController() const {
    // The answer is worked out from the stored setting at each call, so a new board kind must be
    // stored before anyone asks for its window. Callers have to expect null, and the pointer stays
    // the property of this controller or, for the temporary whiteboard, of the shared instance.
    switch (PreferenceController::nowUseBoardType()) {
        case ScreenWindowController::kScreenAnnotation:
            return basis_.get();
        case ScreenWindowController::kWhiteboard:
            return whiteboard_.get();
        case ScreenWindowController::kBlackboard:
            return blackboard_.get();
        case ScreenWindowController::kDiscussionBoard:
            return discussion_.get();
        case ScreenWindowController::kTemporaryWhiteboard:
            return &SXTempWhiteboardScreenWindowController::sharedWindowController();
        default:
            return nullptr;  // none in use, or the cloud board
    }
}

// Requests made from code enter through the bar's own button handler, so the steps of a command
// stay in one place and are not repeated in this class.
void MainToolbarWindowController::pressTag(uint64_t tag) {
    toolBar_->onClickButtonTag(tag);
}

void MainToolbarWindowController::followUndoOf(ScreenWindowController* board) {
    // No board counts as nothing to undo and turns the button off, so callers may pass
    // curScreenWindowController() unchecked.
    toolBar_->setUndoButtonEable(board && board->canUndo());
}

void MainToolbarWindowController::clearScreenWindowData() {
    // The test below is a range, so the kinds that may be cleared must keep adjacent numbers from
    // kScreenAnnotation to kDiscussionBoard. A stored 0, no board in use, falls below the range
    // and clears nothing.
    const uint64_t type = PreferenceController::nowUseBoardType();
    // The temporary whiteboard keeps its content until the program ends.
    if (type < ScreenWindowController::kScreenAnnotation ||
        type > ScreenWindowController::kDiscussionBoard) {
        return;
    }
    if (ScreenWindowController* board = curScreenWindowController()) board->resetAllData();
}

// Works as a pair with showScreenMapView. Neither changes the stored board kind, so showing finds
// the very board that was closed, and nothing here clears its content.
void MainToolbarWindowController::closeScreenMapView() {
    if (ScreenWindowController* board = curScreenWindowController()) board->close();
}

void MainToolbarWindowController::showScreenMapView() {
    if (ScreenWindowController* board = curScreenWindowController()) {
        board->showWindow();
        // Comes after showWindow, as it does wherever a board is shown here: the stacking can only
        // be put right once the board is up.
        keepAboveBoards();
    }
}

void MainToolbarWindowController::miniaturizeCurrentBoard() {
    pressTag(ToolbarButtonTagMinimizeBoard);
}

void MainToolbarWindowController::clickUnDisplayNoteButton() {
    pressTag(ToolbarButtonTagHideToolbar);
}

void MainToolbarWindowController::toolbarstateToCursor() {
    pressTag(ToolbarButtonTagCursor);
}

void MainToolbarWindowController::restoreBoardTypeToNormal() {
    // Choice 1 goes back through the main-toolbar button. Any other value presses minimize, whose
    // request is served by mainToolbarViewControllerDidMinimizeBoard, where a board with objects
    // becomes a note.
    pressTag(PreferenceController::screenAnnotationBoardChoice() == 1
                 ? ToolbarButtonTagBackToMainToolbar
                 : ToolbarButtonTagMinimizeBoard);
}

void MainToolbarWindowController::hideToolBarView() {
    toolBar_->setToolbarButtonHidden(true);
}

void MainToolbarWindowController::showToolBarView() {
    toolBar_->setToolbarButtonHidden(false);
}

void MainToolbarWindowController::showToolbarButtons() {
    showToolBarView();
}

void MainToolbarWindowController::setMainToolbarHidden(bool hidden) {
    if (hidden) {
        closeScreenMapView();
        hideToolBarView();
    } else {
        showScreenMapView();
        showToolBarView();
    }
}

void MainToolbarWindowController::requestOnlyScreenshot() {
    toolBar_->updateToolBarWithType(ToolbarTypeScreenshotMinibar);
}

void MainToolbarWindowController::requestDefaultBar() {
    // Rebuilds the bar from the type it reports itself, so a caller that leaves the screenshot bar
    // need not know which toolbar was there before.
    toolBar_->updateToolBarWithType(toolBar_->toolBarType());
}

void MainToolbarWindowController::requestShowMessageInPostItNote(const std::string& text) {
    const double alpha =
        PreferenceController::nowUseBoardType() == ScreenWindowController::kScreenAnnotation ? 0.2
                                                                                             : 0;
    SXAlertMsgWindowController::sharedWindowController().showCenterMsg(text, alpha, 3, nullptr);
}

// Closes every board, not just the one in use, so none stays up when the stored kind and the
// screen disagree. Content is not cleared: a caller that wants that has to call
// clearScreenWindowData first, because the kind it goes by is set to 0 here.
void MainToolbarWindowController::closeBoard() {
    showToolBarView();
    if (snapshot_) snapshot_->close();  // the overlay itself stays kept
    basis_->close();
    blackboard_->close();
    whiteboard_->close();
    discussion_->close();
    SXTempWhiteboardScreenWindowController::sharedWindowController().close();
    if (!PreferenceController::setNowUseBoardType(0)) {
        qWarning("toolbar: the board in use could not be stored as none");
    }
    // With no board in use the notes get their edit and save buttons back.
    noteServices().updateWindowControllerToolbarButtons();
    // The kind is 0 by now and curScreenWindowController() would give null, so the annotation
    // board is named directly and the undo button follows its ink.
    followUndoOf(basis_.get());
}

// ---- The bar's requests -------------------------------------------------------------

bool MainToolbarWindowController::mainToolbarViewControllerCanUndo(MainToolbarViewController*) {
    ScreenWindowController* board = curScreenWindowController();
    return board && board->canUndo();
}

bool MainToolbarWindowController::mainToolbarViewControllerAskObjectInBoard(
    MainToolbarViewController*) {
    ScreenWindowController* board = curScreenWindowController();
    return board && board->hasMapObject();
}

bool MainToolbarWindowController::mainToolbarViewControllerAskSnapWindowIsVisible(
    MainToolbarViewController*) {
    // Tells whether an overlay is held, not whether it is on the screen: after closeBoard the
    // overlay is closed but kept, and the answer is still true.
    return snapshot_ != nullptr;
}

void MainToolbarWindowController::mainToolbarViewControllerDidUndo(MainToolbarViewController*) {
    if (ScreenWindowController* board = curScreenWindowController()) board->onClickUndo();
}

void MainToolbarWindowController::mainToolbarViewControllerDidClearScreen(
    MainToolbarViewController*) {
    if (ScreenWindowController* board = curScreenWindowController()) board->onClickClearScreen();
}

void MainToolbarWindowController::mainToolbarViewControllerDidClearBoardData(
    MainToolbarViewController*) {
    clearScreenWindowData();
}

void MainToolbarWindowController::mainToolbarViewControllerDidClearAllBoardData(
    MainToolbarViewController*) {
    // The boards are addressed one by one and not through the board in use, so closed ones are
    // emptied too. The temporary whiteboard is left out, in keeping with clearScreenWindowData.
    basis_->resetAllData();
    blackboard_->resetAllData();
    whiteboard_->resetAllData();
    discussion_->resetAllData();
}

void MainToolbarWindowController::mainToolbarViewControllerDidDeleteSelectedObject(
    MainToolbarViewController*) {
    if (ScreenWindowController* board = curScreenWindowController()) board->deleteSelectedObject();
}

void MainToolbarWindowController::mainToolbarViewControllerDidInsertGraph(
    MainToolbarViewController*) {
    if (coordinator().isVideoRecording()) return;
    if (ScreenWindowController* board = curScreenWindowController()) {
        board->showInsertObjectAlertView();
    }
}

void MainToolbarWindowController::mainToolbarViewControllerDidChangeBoardWithDrawingModels(
    MainToolbarViewController*,
    const std::vector<std::shared_ptr<ScreenWindowDrawingModel>>& models) {
    // The new kind must be stored before this request, since the lookup on the next line reads it.
    // The annotation board is closed whatever the new kind is; when it is itself the board in use,
    // showWindow further down brings it back.
    basis_->close();
    ScreenWindowController* board = curScreenWindowController();
    if (!board) {
        qWarning("toolbar: board kind %llu has no board window; nothing is opened",
                 static_cast<unsigned long long>(PreferenceController::nowUseBoardType()));
        return;
    }
    // Given models replace the board's drawing before it is shown. Without models the discussion
    // board takes the screenshot way and returns, its window being shown later by
    // snapshotWindowControllerTakeShotImage; any other board is shown with the content it already
    // has.
    if (!models.empty()) {
        board->redrawDataFromScreenWindowDrawingModels(models);
    } else if (board == discussion_.get()) {
        // The discussion board starts from a picture of the screen.
        hideToolBarView();
        // Bar buttons and notes are gone before the overlay opens. A cancelled shot brings both
        // back, outside the screenshot bar; a finished one brings back the buttons but leaves the
        // notes hidden, as the discussion board is then in use.
        noteServices().hideWindows();
        openSnapshotWindow(localized("MLS_ScreenshotForDiscussionAlertMsg"));
        return;
    }
    board->showWindow();
    keepAboveBoards();
    followUndoOf(board);
}

void MainToolbarWindowController::mainToolbarViewControllerDidCloseBoard(
    MainToolbarViewController*) {
    closeBoard();
}

void MainToolbarWindowController::mainToolbarViewControllerDidMinimizeBoard(
    MainToolbarViewController*) {
    SXMatomoController::sendLogWithFeature(kFeatureMinimizeBoard);
    ScreenWindowController* board = curScreenWindowController();
    if (!board || !board->hasMapObject()) {
        closeBoard();  // an empty board never becomes a note
        return;
    }
    ScreenWindowViewModel& model = board->screenWindowViewModel();
    // The note's picture is of the page it opens on: the page on show, or
    // when that is empty the first page with objects.
    model.showPageWithObjects();
    // The picture shows the board as it is once the hand has left it: a text
    // being typed in its object, nothing selected.
    model.endTextEditing();
    model.unSelectFocusedLayers();
    model.removeUnuseLayers();
    // One rectangle serves both the screen picture and, further down, the note's screenSize, so
    // the note records the same area its picture is asked for.
    const Rect visible = Screens::shared().deepestScreen().visibleFrame;
    const QImage image = model.boardImageWithRatio(
        1, [this, visible] { return screenBelowWindow(window(), visible); });
    if (image.isNull())
        qWarning("toolbar: the board's picture could not be made; its note has none");

    NewPostItNote note;
    // The discussion board and the blackboard hand over their drawing models, so the note keeps
    // separate objects. The default case does the same for the whiteboard and the temporary
    // whiteboard. The cloud board cannot get here, because it has no board window and was turned
    // away above.
    switch (PreferenceController::nowUseBoardType()) {
        case ScreenWindowController::kDiscussionBoard:
            note.drawingModels = model.boardNoteDrawingModels();
            note.windowTitle = localized("MLS_WhiteBoardForDiscuss");
            note.postItNoteType = kPostItNoteDiscussion;
            break;
        case ScreenWindowController::kBlackboard:
            note.drawingModels = model.boardNoteDrawingModels();
            note.windowTitle = localized("MLS_BlackBoard");
            note.postItNoteType = kPostItNoteBlackboard;
            break;
        case ScreenWindowController::kScreenAnnotation: {
            // The desktop under the ink is in no drawing model, so the whole picture becomes a
            // single BoardImage object and the note counts as a discussion note. The object is
            // given by two opposite corners: a rectangle at (100, 50) of 800 by 600 gives (100,
            // 650) and (900, 50).
            const Rect r = centerOfScreenRectForImage(image);
            note.drawingModels = {ScreenWindowDrawingModel::drawingModelFromFirstPoint(
                {r.minX(), r.maxY()}, {r.maxX(), r.minY()}, DrawingObjectType::BoardImage, image,
                false, 0)};
            note.windowTitle = localized("MLS_WhiteBoardForDiscuss");
            note.postItNoteType = kPostItNoteDiscussion;
            break;
        }
        default:
            note.drawingModels = model.boardNoteDrawingModels();
            note.windowTitle = localized("MLS_WhiteBoard");
            note.postItNoteType = kPostItNoteBoard;
            break;
    }
    note.imageData = encoded(image, "PNG");
    note.screenSize = visible.size;
    NoteServices& notes = noteServices();
    // The note service hears where the toolbar is before the note is added, here and at the other
    // places that add one, so the frame it holds is the current one for this note.
    notes.setTargetToolbarFrame(windowFrame());
    if (!notes.addNote(note)) {
        // The board keeps its content: nothing is lost when no note was made.
        qWarning("toolbar: the board was not turned into a note; it stays as it is");
        return;
    }
    // Clearing must come before closing: closeBoard stores 0 as the board in use, and
    // clearScreenWindowData would then find no board. The temporary whiteboard passes through here
    // with its content kept.
    clearScreenWindowData();
    closeBoard();
}

void MainToolbarWindowController::mainToolbarViewControllerDidBackToCloudBoard(
    MainToolbarViewController*) {
    coordinator().finishScreenshotFlowFromCloudBoard();
}

void MainToolbarWindowController::mainToolbarViewControllerDidClickDisplayNote(
    MainToolbarViewController*) {
    showScreenMapView();
}

void MainToolbarWindowController::mainToolbarViewControllerDidClickUnDisplayNote(
    MainToolbarViewController*) {
    closeScreenMapView();
}

void MainToolbarWindowController::mainToolbarViewControllerDidClickMagnifier(
    MainToolbarViewController*) {
    if (!magnifier_) return noMagnifier("showing it");
    magnifier_->makeKeyAndOrderFront();
}

void MainToolbarWindowController::mainToolbarViewControllerDidVideoRecord(
    MainToolbarViewController*) {
    requestVideoRecordFlow();
}

void MainToolbarWindowController::mainToolbarViewControllerDidStartOrStopVideoRecord(
    MainToolbarViewController*) {
    // With the settings window open the command means its record button, so the checks for disk
    // space, room among the notes and permission run before the countdown. Without that window the
    // recording is switched on or off directly.
    if (coordinator().videoRecordSettingWindowIsOpen()) {
        videoRecordSettingWindowControllerDidVideoRecord();
        return;
    }
    coordinator().startOrStopVideoRecording();
}

void MainToolbarWindowController::mainToolbarViewControllerDidPauseOrContinueVideoRecord(
    MainToolbarViewController*) {
    coordinator().pauseOrContinueVideoRecording();
}

void MainToolbarWindowController::mainToolbarViewControllerExitSnapwindowByESC(
    MainToolbarViewController*) {
    // From here on mainToolbarViewControllerAskSnapWindowIsVisible answers false.
    snapshot_.reset();
}

void MainToolbarWindowController::mainToolbarViewControllerDidTerminate(
    MainToolbarViewController*) {
    terminateProgram();
}

// ---- Note writing ----------------------------------------------------------------------------

Q9HardwareService& MainToolbarWindowController::q9Service() const {
    // A service set on this controller takes precedence over the shared one, so code in this class
    // should reach the hardware through here and not through sharedService().
    return q9Service_ ? *q9Service_ : Q9HardwareService::sharedService();
}

bool MainToolbarWindowController::snapshotSelectionInProgress() const {
    // The cast gives null both for no overlay and for a window of another type, and either means
    // no selection. An overlay on which no area has been drawn yet has a width of 0 and does not
    // count.
    const auto* overlay = dynamic_cast<const SnapshotWindow*>(snapshot_.get());
    return overlay && overlay->getSnapshotRect().width() > 0;
}

// The strokes are drawn, the note is added, and only then are the strokes dropped and the
// completion called. Either early return leaves the strokes collected for another try and does not
// call the completion, so a caller must not rely on being told of a failure.
void MainToolbarWindowController::sendQ9PointsToBufferWithDisplayedMsg(
    const std::string& message, std::function<void()> completion) {
    SXMatomoController::sendLogWithFeature(SXMatomoFeatureNoteFromHandwriting);
    PostItNoteDrawingService& collector =
        PostItNoteDrawingService::sharedPostItNoteDrawingService();
    // The picture shows the ink at the scale of a view half the size of the
    // annotation board's content.
    Size board = Screens::shared().deepestScreen().frame.size;
    // The annotation board's real size is used once its window has one; before that the full
    // screen stands in. A board of 1920 by 1080 gives a view of 960 by 540.
    if (QWidget* w = basis_ ? basis_->window() : nullptr; w && w->width() > 0 && w->height() > 0)
        board = {double(w->width()), double(w->height())};
    const std::optional<QByteArray> picture =
        collector.notePictureData({board.width / 2, board.height / 2});
    if (!picture) {
        qWarning(
            "toolbar: the writing board's strokes could not be drawn as a note; they stay "
            "collected");
        return;
    }
    noteServices().setTargetToolbarFrame(windowFrame());
    NewPostItNote note;
    note.imageData = *picture;
    note.strokes = collector.sourceStrokeModels();
    note.windowTitle = localized("MLS_PostItNotes");
    note.postItNoteType = kPostItNoteWriting;
    note.screenSize = Screens::shared().deepestScreen().frame.size;
    // Registered before addNote, so that a save reported straight away finds its message waiting.
    // An empty message registers nothing.
    if (!message.empty()) showMessageOnceNextNoteIsSaved(message);
    if (!noteServices().addNote(note)) {
        qWarning(
            "toolbar: the writing board's strokes were not stored as a note; they stay "
            "collected");
        noteServices().reportNextNoteSave(nullptr);  // no later note takes its message
        return;
    }
    // The strokes now belong to the stored note. The collector and the writing board are emptied
    // together, or the next note would begin with ink that is already in this one.
    collector.resetStrokeModels();
    q9Service().clearBoard();
    if (completion) completion();
}

// The refusals come first and return with the bar and the tool state unchanged; next whatever
// stands in the way of writing is closed; last the choice picks the writing mode or the wizard. A
// new refusal belongs in the first part, or the user loses an overlay for nothing.
void MainToolbarWindowController::mainToolbarViewControllerDidEnterPostItNotesWithWizardChoice(
    MainToolbarViewController*, int64_t choice) {
    if (snapshotSelectionInProgress()) {
        qWarning("toolbar: note writing does not start while a screenshot is being selected");
        return;
    }
    MainWindowCoordinator& c = coordinator();
    if (c.settingWindowIsVisible()) {
        qInfo("toolbar: note writing does not start while the settings window is open");
        AlertController::showAlertWithMessage(localized("MLS_PlzCloseSettingAndThePostItNote"));
        return;
    }
    NoteServices& notes = noteServices();
    if (!notes.canAddPostItNoteForType(kPostItNoteWriting)) {
        qInfo("toolbar: the notes are full; note writing does not start");
        AlertController::showAlertWithMessage(localized("MLS_FullPostItNotesBuffer"));
        return;
    }
    // Both settings are read once and used twice, in the check below and in the switch at the end,
    // so the check is made for the same mode that is then entered.
    const uint64_t remembered = PreferenceController::preferSelection();
    const bool wizard = PreferenceController::showRecordSettingImageInkWindow();
    // Checked before anything is closed or cleared, so that a refusal leaves
    // the screen as the user had it.
    if (choice == 2 && remembered == 1 && !wizard &&
        !notes.canAddPostItNoteForType(kPostItNoteVideo)) {
        qInfo("toolbar: the notes are full; no video note is written");
        AlertController::showAlertWithMessage(localized("MLS_FullPostItNotesBuffer"));
        return;
    }
    // This is a discussion board still waiting for its first picture: the overlay is held, but the
    // board has no object. Its kind is set back to 0, as otherwise a board that was never shown
    // would stay stored as the one in use.
    if (snapshot_ &&
        PreferenceController::nowUseBoardType() == ScreenWindowController::kDiscussionBoard &&
        !mainToolbarViewControllerAskObjectInBoard(toolBar_.get())) {
        if (!PreferenceController::setNowUseBoardType(0))
            qWarning("toolbar: the board in use could not be stored as none");
    }
    if (c.dialogBubbleWindowIsVisible()) c.closeDialogBubbleWindow();
    // An overlay that closeBoard closed but kept is not visible and is left alone; only one on the
    // screen has to be cancelled.
    if (auto* overlay = dynamic_cast<SnapshotWindow*>(snapshot_.get());
        overlay && overlay->isVisible()) {
        overlay->cancelAndCloseSnapshot();
    }
    if (curToolbarType() == ToolbarTypeScreenshotMinibar) c.finishScreenshotFlowFromCloudBoard();
    // A connected board is cleared before the mode starts, so that earlier writing does not run
    // into the first note.
    if (SXToolController::sharedInstance().connectQ9Board() == SXToolController::kQ9BoardConnected)
        q9Service().clearBoard();

    // Choice 0 writes in the background, 3 opens the selection window, and 2 uses what was
    // remembered unless the wizard is to be shown. With choice 2, the wizard off and a remembered
    // 1, a video note is made; with a remembered 0 it is background writing. Other values have had
    // the closing and clearing above but start no mode.
    switch (choice) {
        case 0:
            toggleToBgWritingMode();
            return;
        case 3:
            openImageInkSelectWindowWithParams({0, {}, remembered});
            return;
        case 2:
            if (wizard) {
                // The first member is the state of the wizard's check mark. It is 2 here and 0 for
                // choice 3, but the selection window only tells zero from non-zero and is given 1.
                openImageInkSelectWindowWithParams({2, {}, remembered});
            } else if (remembered == 1) {
                toggleToForeWritingMode();
            } else {
                toggleToBgWritingMode();
            }
            return;
        default:
            qInfo("toolbar: note writing choice %lld asks for nothing more",
                  static_cast<long long>(choice));
            return;
    }
}

void MainToolbarWindowController::openImageInkSelectWindowWithParams(
    const ImageInkWizardParams& params) {
    // The queued steps below may run after this controller is gone. They hold only a weak copy of
    // its flag and do nothing unless the flag still exists and is true.
    std::weak_ptr<bool> alive = alive_;
    coordinator().openImageInkVideoSelectWindowWithCompletion(
        [this, alive](uint64_t selection, int64_t queryCheck, Rect frame) {
            if (toolBar_->toolBarType() != ToolbarTypeMain)
                pressTag(ToolbarButtonTagBackToMainToolbar);
            // A non-zero selection leads on to the settings window, placed where this window
            // stood, and nothing is stored yet. Only selection 0 is final here: it is remembered
            // as 0, the wizard stays on just when queryCheck is 1, and background writing starts.
            if (selection != 0) {
                // The next window is opened from the main loop, after the completion of this one
                // has returned.
                runLater([this, alive, selection, queryCheck, frame] {
                    if (auto a = alive.lock(); a && *a)
                        openImageInkSettingsWindowWithParams({queryCheck, frame.origin, selection});
                });
                return;
            }
            if (!PreferenceController::setPreferSelection(0))
                qWarning("toolbar: the chosen writing mode could not be stored");
            if (!PreferenceController::setShowRecordSettingImageInkWindow(queryCheck == 1))
                qWarning("toolbar: whether the wizard shows could not be stored");
            runLater([this, alive] {
                if (auto a = alive.lock(); a && *a) toggleToBgWritingMode();
            });
        },
        params.selection, params.queryCheck != 0 ? 1 : 0, params.windowOrigin);
}

void MainToolbarWindowController::openImageInkSettingsWindowWithParams(
    const ImageInkWizardParams& params) {
    std::weak_ptr<bool> alive = alive_;
    // When done, the mode is remembered as 1 and the video note follows. Otherwise the selection
    // window comes back with 1 selected and the check mark carried along, so the user can go back
    // and forth between the two windows without losing either choice. The selection in params is
    // not used here.
    coordinator().openImageInkVideoSettingsWindowWithCompletion(
        [this, alive](bool done, int64_t queryCheck, uint64_t, Rect) {
            if (done) {
                if (!PreferenceController::setPreferSelection(1))
                    qWarning("toolbar: the chosen writing mode could not be stored");
                runLater([this, alive] {
                    if (auto a = alive.lock(); a && *a) toggleToForeWritingMode();
                });
                return;
            }
            runLater([this, alive, queryCheck] {
                if (auto a = alive.lock(); a && *a)
                    openImageInkSelectWindowWithParams({queryCheck, {}, 1});
            });
        },
        params.queryCheck, params.windowOrigin);
}

void MainToolbarWindowController::toggleToBgWritingMode() {
    NoteServices& notes = noteServices();
    // The mode is set before the notes are hidden, and the screenshot code asks for it before
    // showing notes again, so the notes stay away while the user writes. The tool state is stored
    // before the bar, the notification and the cursor follow, so that whoever reads it then finds
    // the writing state.
    notes.setEnterHideMemoMode(true);
    notes.hideWindows();
    if (!MainToolbarViewModel::setToolState(kToolStatePostItNote))
        qWarning("toolbar: the note writing tool state could not be stored");
    toolBar_->updateToolBarWithType(ToolbarTypePostItNotesMinibar);
    NotificationCenter::defaultCenter().post(kTogglePostItNoteModeNotification);
    if (ScreenWindowController* board = curScreenWindowController()) board->updateCursorImage();
    requestShowMessageInPostItNote(localized("MLS_EnterPostItNotesMode"));
    // While the room window is up the bar's buttons are shown just for note writing;
    // mainToolbarViewControllerDidExitPostItNotesWithMsg hides them again under the same
    // condition.
    if (coordinator().cloudBoardWorkingWindowIsVisible()) toolBar_->setToolbarButtonHidden(false);
}

void MainToolbarWindowController::toggleToForeWritingMode() {
    std::weak_ptr<bool> alive = alive_;
    // The permission answer arrives through a callback, possibly after a prompt, so the controller
    // is tested for being alive before it is used. A refusal ends here with a log line and no
    // further change.
    VXCameraView::checkScreenVideoRecordFullPermissionWithShowAuthorizationAlert(
        true, [this, alive](bool granted) {
            if (!granted) {
                qInfo("toolbar: no screen recording permission; no video note is written");
                return;
            }
            if (auto a = alive.lock(); !a || !*a) return;
            // A collapsed bar is opened first, so the frame given to the note service on the next
            // step is that of the open toolbar.
            if (toolBar_->toolBarType() == ToolbarTypeCollapsed)
                pressTag(ToolbarButtonTagShowToolbar);
            noteServices().setTargetToolbarFrame(windowFrame());
            NewPostItNote note;
            note.windowTitle = localized("MLS_MultipleVideo");
            note.postItNoteType = kPostItNoteVideo;
            note.screenSize = Screens::shared().deepestScreen().frame.size;
            // The editor opens for exactly this note once it is stored.
            if (!noteServices().addNoteAndEdit(note))
                qWarning("toolbar: the video note was not added; the editor does not open");
        });
}

std::string MainToolbarWindowController::postItNotesGuideURL(int language) {
    // A language without an article of its own, unknown numbers included, gets the English one.
    switch (language) {
        case VXSystemLanguageTraditionalChinese:
            return kPostItGuideURLTraditionalChinese;
        case VXSystemLanguageJapanese:
            return kPostItGuideURLJapanese;
        case VXSystemLanguageSimplifiedChinese:
            return kPostItGuideURLSimplifiedChinese;
        default:
            return kPostItGuideURLEnglish;
    }
}

void MainToolbarWindowController::mainToolbarViewControllerDidExitPostItNotesWithMsg(
    MainToolbarViewController*, const std::string& message) {
    // The commands set the bar's type to the one to return to.
    uint64_t type = toolBar_->toolBarType();
    // When no command has set a type to go back to, the bar still reports the note bar; rebuilding
    // that would keep the user in note writing, so the main toolbar is taken.
    if (type == ToolbarTypePostItNotesMinibar) type = ToolbarTypeMain;
    toolBar_->updateToolBarWithType(type);
    // Entering and leaving post the same notification, so a listener has to read the direction
    // from the current state. It is posted once the bar has been rebuilt.
    NotificationCenter::defaultCenter().post(kTogglePostItNoteModeNotification);
    if (coordinator().cloudBoardWorkingWindowIsVisible()) toolBar_->setToolbarButtonHidden(true);
    if (!message.empty()) requestShowMessageInPostItNote(message);
}

void MainToolbarWindowController::mainToolbarViewControllerDidSendPostItNotesWithCompletion(
    MainToolbarViewController*, std::function<void()> completion, const std::string& displayedMsg) {
    // With no strokes the user gets a message and the completion is not called, unlike in
    // sendPostItNoteWithCompletion below.
    if (noteServices().collectedStrokeCount() == 0) {
        requestShowMessageInPostItNote(localized("MLS_NoContentInPostItNotes"));
        return;
    }
    sendQ9PointsToBufferWithDisplayedMsg(displayedMsg, std::move(completion));
}

void MainToolbarWindowController::mainToolbarViewControllerDidAddVideoPostItNotes(
    MainToolbarViewController*) {
    toggleToForeWritingMode();
}

void MainToolbarWindowController::mainToolbarViewControllerDidShowPostItNotesGuide(
    MainToolbarViewController*) {
    const std::string url = postItNotesGuideURL(VXSystemInfoController::language());
    // An opener set here takes over the whole job: its outcome is not looked at, and the alert
    // below is not shown for it.
    if (urlOpener_) {
        urlOpener_(url);
        return;
    }
    // One handler serves both a missing launcher and a failed launch, so the user sees the same
    // alert for either. It captures nothing, so it may be called after this controller is gone.
    auto opened = [](const LaunchOutcome& outcome) {
        if (outcome.opened) return;
        // The user asked for the page (or finished the guide that leads to
        // it) and would otherwise wait for a browser that never comes.
        qWarning("toolbar: no browser opened the post-it notes article: %s", outcome.why.c_str());
        AlertController::showAlertWithMessage(localized("MLS_NoBrowserForPage"));
    };
    if (!programLauncher_) {
        opened({false, "no program launcher is set"});
        return;
    }
    programLauncher_->openUrlWithCompletion(url, std::move(opened));
}

void MainToolbarWindowController::sendPostItNoteWithCompletion(std::function<void()> completion) {
    // Nothing to send counts as done, so the caller carries on at once. When there are strokes but
    // their note is refused, the completion is not called.
    if (noteServices().collectedStrokeCount() == 0) {
        if (completion) completion();
        return;
    }
    sendQ9PointsToBufferWithDisplayedMsg({}, std::move(completion));
}

void MainToolbarWindowController::exitPostItNoteMode() {
    // The empty message makes the way out silent; everything else is the same as leaving through
    // the bar.
    mainToolbarViewControllerDidExitPostItNotesWithMsg(toolBar_.get(), {});
}

// ---- The boards' reports ---------------------------------------------------------------------

void MainToolbarWindowController::screenWindowControllerDidEndInsertObject(
    ScreenWindowController&) {
    // With continued insertion on, the shape tool stays in hand for the next shape. In every other
    // case one inserted object brings the cursor back.
    if (PreferenceController::toolState() == tool::kInsertShape &&
        PreferenceController::continueInsertingPolygon()) {
        return;
    }
    pressTag(ToolbarButtonTagCursor);
}

void MainToolbarWindowController::screenWindowControllerDidChooseMenuCommand(
    ScreenWindowController&, const BoardMenuChoice& choice) {
    MainToolbarCommandHandler* handler = toolBar_->commandHandler();
    if (!handler) {
        qWarning("toolbar: a board's menu command arrived with no command handler; it is dropped");
        return;
    }
    handler->onChooseBoardMenuCommand(toolBar_.get(), choice);
}

void MainToolbarWindowController::screenWindowControllerDidBecomeKeyWindow(
    ScreenWindowController&) {
    // A board that becomes the key window may come in front of the magnifier, so in the magnifier
    // state the magnifier is made key again straight after.
    if (PreferenceController::toolState() != kToolStateMagnifier) return;
    if (!magnifier_) return noMagnifier("bringing it forward");
    magnifier_->makeKeyAndOrderFront();
}

void MainToolbarWindowController::screenWindowControllerReceivePostItNote(ScreenWindowController&) {
    // Both calls are needed: the type the bar reports is what requestDefaultBar and the exit from
    // note writing go back to, while the update rebuilds the bar for it.
    toolBar_->setToolBarType(ToolbarTypeBoard);
    toolBar_->updateToolBarWithType(ToolbarTypeBoard);
    pressTag(ToolbarButtonTagCursor);
}

// ---- Screenshots --------------------------------------------------------------------------------

Rect MainToolbarWindowController::centerOfScreenRectForImage(const QImage& image) const {
    // Fits the picture into 80 percent of the visible area by its longer side and centres it. In
    // an area of 1000 by 800, a picture of 1600 by 800 points becomes 800 by 400 at (100, 200).
    // The origin counts from the corner of the visible area, not of the screen. A null picture
    // gives an empty rectangle in the middle.
    const Rect v = Screens::shared().deepestScreen().visibleFrame;
    const Size size = pointSize(image);
    double w = size.width, h = size.height;
    if (w >= h && w > 0.8 * v.width()) {
        // The new height needs the old width, so it is computed before the width is overwritten;
        // the other branch does the same with the sides exchanged.
        h = std::floor(h * v.width() * 0.8 / w);
        w = 0.8 * v.width();
    } else if (h >= w && h > 0.8 * v.height()) {
        w = std::floor(w * v.height() * 0.8 / h);
        h = 0.8 * v.height();
    }
    return Rect((v.width() - w) / 2, (v.height() - h) / 2, w, h);
}

void MainToolbarWindowController::openSnapshotWindow(const std::string& alertMessage) {
    // The old overlay is closed and let go before a new one is asked for, so there is at most one.
    // If the opening fails, snapshot_ stays null and the other methods see no overlay.
    if (snapshot_) snapshot_->close();
    snapshot_.reset();
    snapshot_ = coordinator().openSnapshotWindowWithDelegate(this, false, alertMessage);
    if (!snapshot_) {
        // The coordinator has said why; the bar must not stay without buttons.
        showToolBarView();
    }
}

void MainToolbarWindowController::mainToolbarViewControllerDidScreenshot(
    MainToolbarViewController*) {
    hideToolBarView();
    openSnapshotWindow(localized("MLS_ScreenshotAlertMsg"));
}

void MainToolbarWindowController::leaveSnapshot() {
    auto* overlay = dynamic_cast<SnapshotWindow*>(snapshot_.get());
    if (!overlay) {
        qWarning("toolbar: there is no screenshot overlay to leave");
        return;
    }
    // The overlay is only asked to cancel; letting go of snapshot_ is left to
    // snapshotWindowControllerCancel, which waits until the overlay's call is over.
    overlay->cancelAndCloseSnapshot();
}

void MainToolbarWindowController::sendImageToPasteboard(const QImage& image) {
    // A null picture leaves the clipboard as it was.
    if (image.isNull()) return;
    QGuiApplication::clipboard()->setImage(image);
}

void MainToolbarWindowController::sendImageToBuffer(const QImage& image, bool displayingMsg,
                                                    std::function<void()> completion) {
    SXMatomoController::sendLogWithFeature(kFeatureScreenshotToNote);
    // The picture goes into the note twice: as encoded image data, and as one BoardImage object in
    // this rectangle, the same form in which the annotation board is turned into a note.
    const Rect r = centerOfScreenRectForImage(image);
    NewPostItNote note;
    note.imageData = encoded(image, "PNG");
    note.windowTitle = localized("MLS_WhiteBoardForDiscuss");
    note.postItNoteType = kPostItNoteDiscussion;
    note.drawingModels = {ScreenWindowDrawingModel::drawingModelFromFirstPoint(
        {r.minX(), r.maxY()}, {r.maxX(), r.minY()}, DrawingObjectType::BoardImage, image, false,
        0)};
    note.screenSize = Screens::shared().deepestScreen().visibleFrame.size;
    noteServices().setTargetToolbarFrame(windowFrame());
    if (displayingMsg) {
        // With a board window in use the message says that the screenshot was saved as a note;
        // without one it uses the text about dragging to another application.
        showMessageOnceNextNoteIsSaved(
            curScreenWindowController()
                ? stringWithArguments(localized("MLS_ObjectSuccessToSavePostItNote"),
                                      {localized("MLS_Screenshots")})
                : localized("MLS_DragItemToAnotherApplication"));
    }
    if (!noteServices().addNote(note)) {
        qWarning("toolbar: the screenshot was not stored as a note");
        noteServices().reportNextNoteSave(nullptr);  // no later note takes its message
        return;
    }
    // Called when the note service has accepted the note, which is not yet the save on disk; that
    // is reported separately through reportNextNoteSave.
    if (completion) completion();
}

void MainToolbarWindowController::showMessageOnceNextNoteIsSaved(const std::string& message) {
    // Nothing is announced before it is on disk; a note that is not says so
    // itself.
    std::weak_ptr<bool> alive = alive_;
    noteServices().reportNextNoteSave([this, alive, message](bool saved) {
        if (auto a = alive.lock(); a && *a && saved) requestShowMessageInPostItNote(message);
    });
}

void MainToolbarWindowController::sendImageToCloudBoard(
    const QImage& image, const std::string& roomID,
    std::function<void(bool success, std::string error)> completion) {
    if (image.isNull()) {
        // Without this the busy window shown for the upload would stay up.
        qWarning("toolbar: there is no picture to send to the room");
        if (completion) completion(false, "There is no picture to send.");
        return;
    }
    // Every failure up to here answers through the completion, because the caller's busy window
    // waits for it. An empty array is how encoded() reports that the picture could not be written.
    const QByteArray jpeg = encoded(image, "JPEG", 60);
    if (jpeg.isEmpty()) {
        qWarning("toolbar: the picture could not be encoded for the room");
        if (completion) completion(false, "The picture could not be prepared for sending.");
        return;
    }
    const std::string base64 =
        "data:image/jpeg;base64," + jpeg.toBase64(QByteArray::Base64Encoding).toStdString();
    // A missing account id is passed on as empty text. From here the completion belongs to the
    // cloud service, so this method must not call it as well.
    cloudBoardServices().insertPhoto(PreferenceController::cloudBoardAccountID().value_or(""),
                                     roomID, base64, std::move(completion));
}

void MainToolbarWindowController::uploadShotToRoom(const QImage& shot) {
    QImage image = shot;
    const Size size = pointSize(image);
    if (size.width > kCloudPictureMaxLength || size.height > kCloudPictureMaxLength) {
        const double ratio = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1;
        // The limit is in points but scaled() counts pixels, hence the ratio. Were the limit 1000
        // points, a picture of 3000 by 1500 pixels with a ratio of 2 would measure 1500 by 750
        // points, go into a box of 2000 by 2000 pixels and come out as 2000 by 1000.
        const int longest = int(kCloudPictureMaxLength * ratio);
        image = image.scaled(longest, longest, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    std::weak_ptr<bool> alive = alive_;
    sendImageToCloudBoard(image, PreferenceController::curCloudBoardRoomID().value_or(""),
                          [this, alive](bool success, std::string error) {
                              // The answer is moved to the main thread before any window is
                              // touched. The busy window goes first, for success and failure
                              // alike. Only the new shot at the end uses this controller, so only
                              // there is the alive flag tested.
                              runOnMain([this, alive, success, error] {
                                  MainWindowCoordinator::hideBusyWindow();
                                  if (success) {
                                      coordinator().finishScreenshotFlowFromCloudBoard();
                                      return;
                                  }
                                  qWarning("toolbar: the picture did not reach the room: %s",
                                           error.c_str());
                                  (void)AlertController::showAlertWithMessage(error);
                                  // The user can shoot again.
                                  if (auto a = alive.lock(); a && *a)
                                      pressTag(ToolbarButtonTagScreenshot);
                              });
                          });
}

void MainToolbarWindowController::snapshotWindowControllerTakeShotImage(CoordinatedWindow& window,
                                                                        const QImage& image) {
    if (auto* overlay = dynamic_cast<SnapshotWindow*>(&window)) {
        MainWindowCoordinator::showBusyWindow();
        // The shot has one destination. From the screenshot bar it goes to the room; otherwise to
        // the discussion board if that is in use, else to the clipboard if the overlay was set to
        // it, else into a note.
        if (curToolbarType() == ToolbarTypeScreenshotMinibar) {
            uploadShotToRoom(image);
        } else {
            // On this way nothing reports back later, so the hiding is queued now and runs once
            // the work below has returned. For the room, uploadShotToRoom hides the busy window
            // when the answer comes.
            runLater([] { MainWindowCoordinator::hideBusyWindow(); });
            showToolBarView();
            if (PreferenceController::nowUseBoardType() ==
                ScreenWindowController::kDiscussionBoard) {
                // The discussion board was held back when it was chosen without content; this is
                // where its window first appears, ready to receive the picture.
                discussion_->showWindow();
                keepAboveBoards();
                discussion_->insertImages({image});
            } else if (overlay->writeToPasteBoard()) {
                sendImageToPasteboard(image);
            } else {
                sendImageToBuffer(image, true, nullptr);
            }
        }
    }
    const uint64_t type = PreferenceController::nowUseBoardType();
    // Notes return only when nothing wants them hidden: with no board, the whiteboard or the
    // blackboard stored as in use, and neither the cloud board nor note writing entered. The video
    // notes stay out even then.
    if (type != ScreenWindowController::kScreenAnnotation &&
        type != ScreenWindowController::kDiscussionBoard &&
        type != ScreenWindowController::kTemporaryWhiteboard &&
        !coordinator().enterCloudWorkingBoard() && !noteServices().enterHideMemoMode()) {
        noteServices().showAllWindowsButVideo();
    }
    followUndoOf(curScreenWindowController());
    // The overlay may be the kept one: it goes last, after its last use.
    if (&window == snapshot_.get()) {
        // The move empties snapshot_ at once, so every question about the overlay is answered with
        // none, while the queued empty step keeps the object alive until the overlay's own call
        // has returned.
        std::shared_ptr<CoordinatedWindow> done(std::move(snapshot_));
        runLater([done] {});
    }
}

// The bar has no use for a picked location, so the report is accepted and ignored.
void MainToolbarWindowController::snapshotWindowControllerTakeScreenLocation(CoordinatedWindow&,
                                                                             Point, const QImage&) {
}

void MainToolbarWindowController::snapshotWindowControllerCancel(CoordinatedWindow& window) {
    showToolBarView();
    // Only the overlay held here is let go. The cancel of any other window still brings back the
    // buttons and, outside the screenshot bar, the notes.
    if (dynamic_cast<SnapshotWindow*>(&window) && &window == snapshot_.get()) {
        // The overlay is inside its own call: let it unwind first.
        std::shared_ptr<CoordinatedWindow> done(std::move(snapshot_));
        runLater([done] {});
    }
    if (curToolbarType() != ToolbarTypeScreenshotMinibar) noteServices().showAllWindowsButVideo();
}

void MainToolbarWindowController::snapshotWindowControllerDidClickRightButton(
    CoordinatedWindow& window, Point point) {
    QMenu menu;
    QAction* leave = menu.addAction(QString::fromStdString(localized("MLS_Leave")));
    connect(leave, &QAction::triggered, this, [this] { leaveSnapshot(); });
    // The click is relative to the overlay while the menu needs a screen position: an overlay at
    // (200, 100) and a click at (30, 40) give (230, 140). That point is then converted to Qt's
    // coordinates, for which the height of the primary screen is needed.
    const Rect overlay = window.frame();
    const double primary = Screens::shared().mainScreen().frame.height();
    menu.exec(
        toQtSpace(Point{overlay.minX() + point.x, overlay.minY() + point.y}, primary).toPoint());
}

// ---- Recording ---------------------------------------------------------------------------------

void MainToolbarWindowController::videoRecordSettingWindowControllerDidVideoRecord() {
    // A recording of an hour at full size takes about this much.
    constexpr uint64_t kRecordingFreeBytes = 2'000'000'000;
    if (!hasEnoughDiskSpaceWithSize(kRecordingFreeBytes, SXToolController::workingFolder())) {
        qWarning("toolbar: too little free space for a recording");
        AlertController::showAlertWithMessage(
            localized("MLS_HarddiskSpaceNotEnoughtAndPleaseClearIt"));
        return;
    }
    // Checked ahead of the permission prompt and the countdown, so a user whose notes are full
    // learns it before waiting for either.
    if (!noteServices().canAddPostItNoteForType(kPostItNoteWriting)) {
        qWarning("toolbar: the notes are full; no recording is started");
        AlertController::showAlertWithMessage(localized("MLS_FullPostItNotesBuffer"));
        return;
    }
    VXCameraView::checkScreenVideoRecordFullPermissionWithShowAuthorizationAlert(
        true, [this](bool granted) {
            if (!granted) return;
            MainWindowCoordinator& c = coordinator();
            // The region is read and stored while its window can still be asked, before the
            // settings window closes and the region is locked against editing. A failed store does
            // not stop the recording.
            if (!SXToolController::setVideoRecordFrame(c.videoRecordRectangleValidFrame())) {
                qWarning("toolbar: the recording region was not stored; the last one is used");
            }
            c.closeVideoRecordSettingsWindow();
            c.videoRecordRectangleWindowForbidEdit();
            c.openCountDownWindowWithCompletion([this] {
                // The recording bar opens from the main loop, after the countdown's completion has
                // returned.
                runLater([this] {
                    coordinator().openVideoRecordPlayWindowWithDelegate(recordBarDelegate());
                });
            });
        });
}

void MainToolbarWindowController::videoRecordPlayWindowControllerFinishVideoRecord() {
    MainWindowCoordinator& c = coordinator();
    // With the settings window already open there is nothing to bring back, and returning here
    // also keeps a second region window from being opened. Otherwise the user gets the settings
    // again, with the region unless the whole screen is recorded.
    if (c.videoRecordSettingWindowIsOpen()) return;
    c.openVideoRecordSettingWindowWithDelegate(
        static_cast<SXVideoRecordSettingsWindowControllerDelegate*>(this));
    if (SXToolController::videoRecordSize() != kRecordFullScreen) {
        c.openVideoRecordRectangleWindowWithFrame(SXToolController::videoRecordFrame());
    }
}

void MainToolbarWindowController::videoRecordSettingWindowControllerDidCloseWindow() {
    coordinator().clearVideoRecordSettingWindow();
}

void MainToolbarWindowController::openScreenPlayWindow() {
    coordinator().openVideoRecordPlayWindowWithDelegate(recordBarDelegate());
}

VideoRecordWindowDelegate* MainToolbarWindowController::recordBarDelegate() {
    // The controller is the delegate of the settings window as well, so the cast names the base
    // through which the pointer is converted. The settings window is given the other base in the
    // same manner.
    return static_cast<SXVideoRecordPlayWindowControllerDelegate*>(this);
}

void MainToolbarWindowController::requestVideoRecordFlow() {
    MainWindowCoordinator& c = coordinator();
    // The same command ends, closes or opens, depending on what is there. A running or paused
    // recording is stopped after the user confirms, and goes on if the user declines; an open
    // settings window is closed with what belongs to it; otherwise the settings are opened.
    if (c.isVideoRecording() || c.isPauseVideoRecording()) {
        if (AlertController::showConfirmAlert(localized("MLS_Done"), localized("MLS_Cancel"),
                                              localized("MLS_StopRecordBeforeAction"))) {
            c.startOrStopVideoRecording();
        }
    } else if (c.videoRecordSettingWindowIsOpen()) {
        c.closeVideoRecordRelatedWindow();
    } else {
        c.openVideoRecordSettingWindowWithDelegate(
            static_cast<SXVideoRecordSettingsWindowControllerDelegate*>(this));
        const bool room = c.cloudBoardWorkingWindowIsVisible();
        if (room) {
            // The room's values are stored first and read back below through the same helpers as
            // the desktop's, so the region window opens around the room. If the size cannot be
            // stored the frame is not tried, and the earlier values are used.
            if (!PreferenceController::setVideoRecordSizeInCloudBoard(kRecordWindow) ||
                !PreferenceController::setVideoRecordFrameInCloudBoard(
                    c.cloudBoardWorkingWindowFrame())) {
                qWarning("toolbar: the room's recording area could not be stored");
            }
        }
        // Whole-screen recording has no region to draw, so the region window opens for the other
        // sizes only. In the room the size has just been set to a window, so it normally opens
        // there.
        if (videoRecordSizeInForce(room) != kRecordFullScreen) {
            c.openVideoRecordRectangleWindowWithFrame(videoRecordFrameInForce(room));
        }
    }
    // Posted on every way through, also when the user declined to stop, so a listener has to look
    // up the recording state and not take this as a start.
    NotificationCenter::defaultCenter().post(kPlayVideoRecordNotification);
}

}  // namespace sx
