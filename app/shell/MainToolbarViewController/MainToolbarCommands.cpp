/*
 * Turns button presses, hot keys, menu choices and note notifications into changes of the tool,
 * the bar and the windows, and passes the rest of the work to the bar's delegate. A mouse press is
 * routed by the button's current tag, while a key press is routed by tag and then either needs a
 * matching button or runs without one. Handlers change the shared tool state and the bar, then
 * forward to the delegate through small request methods that do nothing when there is no delegate.
 * The drawing models and data path of a reopened note are carried between opening and minimising a
 * board. Deferred steps are guarded by a shared alive flag that the destructor clears.
 */
#include "app/shell/MainToolbarViewController/MainToolbarCommands.h"

#include <QtDebug>

#include <any>
#include <utility>

#include "app/canvas/ScreenWindowController/ScreenWindowViewModel.h"
#include "app/foundation/Extension/Image+Exif.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXMatomoController.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/MainToolbarViewController/MainToolbarButton.h"
#include "app/shell/MainToolbarViewController/MainToolbarViewController.h"
#include "app/shell/MainToolbarViewModel/HotkeyDisplayText.h"
#include "app/shell/MainToolbarViewModel/MainToolbarViewModel.h"
#include "app/shell/MainWindowCoordinator/MainWindowCoordinator.h"
#include "app/shell/Neighbours/CaptureServices.h"
#include "app/shell/Neighbours/NoteServices.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"

namespace sx {

namespace {

using VM = MainToolbarViewModel;
using P = PreferenceController;

// The log formats use %llu, while uint64_t may be a different type of the same width on some
// platforms; the cast makes argument and format agree.
unsigned long long ull(uint64_t v) {
    return static_cast<unsigned long long>(v);
}

}  // namespace

// Makes this object the bar's command handler and subscribes it to five notifications. The
// callbacks hold a bare this, so the subscriptions must end with the object. The bar is kept by
// reference and used again in the destructor, so it has to outlive these commands.
MainToolbarCommands::MainToolbarCommands(MainToolbarViewController& bar) : bar_(bar) {
    bar_.setCommandHandler(this);
    auto& center = NotificationCenter::defaultCenter();
    observers_.push_back(center.addObserver(kMaximizeBoard, [this](const Notification& n) {
        // The payload is tried as a plain record, then as a shared pointer to one, and last
        // through the note service, which may know its own form. A null shared pointer fails the
        // second test and moves on to the third.
        if (const auto* note = std::any_cast<ReopenBoardNote>(&n.object)) {
            receiveMaximizeBoardNotification(*note);
        } else if (const auto* shared = std::any_cast<std::shared_ptr<ReopenBoardNote>>(&n.object);
                   shared && *shared) {
            receiveMaximizeBoardNotification(**shared);
        } else if (const auto fromNotes = noteServices().reopenBoardNoteFromObject(n.object)) {
            receiveMaximizeBoardNotification(*fromNotes);
        } else {
            qWarning("Toolbar: a board note asked to reopen without its record; nothing reopens");
        }
    }));
    observers_.push_back(center.addObserver(kMouseDownInPostItNote, [this](const Notification&) {
        receiveDragWindowMouseDownNotificaiton();
    }));
    observers_.push_back(center.addObserver(kMouseUpInPostItNote, [this](const Notification&) {
        receiveDragWindowMouseUpNotificaiton();
    }));
    observers_.push_back(
        center.addObserver(kPlayVideoRecordNotification,
                           [this](const Notification&) { receivePlayVideoRecordNotificaiton(); }));
    observers_.push_back(center.addObserver(
        kChangedMemoCount, [this](const Notification&) { receiveChangeMemoCountNotification(); }));
}

// The flag goes down first, so deferred steps and completions that are still waiting find it
// false. The observers go next, because their callbacks use this object.
MainToolbarCommands::~MainToolbarCommands() {
    *alive_ = false;
    observers_.clear();
    // Another handler may have been set in the meantime; only our own registration is taken back.
    if (bar_.commandHandler() == this) bar_.setCommandHandler(nullptr);
}

void MainToolbarCommands::setFeatureSender(FeatureSender sender) {
    // Replaces where features are reported. An empty sender restores the default route through
    // SXMatomoController.
    featureSender_ = std::move(sender);
}

// ---- Helpers -------------------------------------------------------------------------

MainToolbarViewControllerDelegate* MainToolbarCommands::delegate() const {
    return bar_.delegate();
}

MainWindowCoordinator& MainToolbarCommands::coordinator() const {
    // A coordinator set on this object wins; the shared one is used when there is none.
    return coordinator_ ? *coordinator_ : MainWindowCoordinator::shareCoordinator();
}

void MainToolbarCommands::sendFeature(unsigned feature) {
    if (featureSender_) {
        featureSender_(feature);
    } else {
        SXMatomoController::sendLogWithFeature(feature);
    }
}

// The common path for tools that need no further setup. The tool changes even when the button is
// null, as happens when a key picks a tool that the current bar does not show.
void MainToolbarCommands::selectTool(uint64_t toolState, MainToolbarButton* button) {
    VM::setToolState(toolState);
    bar_.resetStateAfterClickingButton(button);
    bar_.setButtonSelected(button);
}

void MainToolbarCommands::backToCursor() {
    // Works on any bar, because the cursor's tag is routed to its handler whether or not a button
    // is found.
    onClickButtonTag(ToolbarButtonTagCursor);
}

// Asks the note service and, on refusal, both logs and alerts. Callers therefore just return on
// false and must not show a second message.
bool MainToolbarCommands::roomForNote(int64_t type) {
    if (noteServices().canAddPostItNoteForType(type)) return true;
    qInfo("Toolbar: no room for a note of type %lld", static_cast<long long>(type));
    AlertController::showAlertWithMessage(localized("MLS_FullPostItNotesBuffer"));
    return false;
}

void MainToolbarCommands::refreshButton(uint64_t tag) {
    // Looked up before the refresh, and needed after it to decide whether the boards have to be
    // told from here.
    const bool hasButton = bar_.buttonForTag(tag) != nullptr;
    bar_.updateButtonImageAfterClosingMenuForButtonTag(tag);
    // The boards apply a new size or colour to their selected object when
    // they hear of it, whichever bar is up.
    if (!hasButton && (tag == ToolbarButtonTagPenSize || tag == ToolbarButtonTagPenColor)) {
        // Only a size or colour change on a bar without that button gets here. For example, a pen
        // size picked from the board menu while the main bar has no size button still reaches the
        // selected object.
        NotificationCenter::defaultCenter().post(kChangePenColorAndPenSizeNotification);
    }
}

// Gives a button a new role. The tag matters most, since performButtonAction switches on it and
// the next press runs a different command. A null button is accepted, so key presses can use the
// same handlers.
void MainToolbarCommands::retagButton(MainToolbarButton* button, uint64_t tag,
                                      const std::string& tooltip) {
    if (!button) return;
    button->setTag(tag);
    button->setToolTip(QString::fromStdString(tooltip));
    const std::string name = VM::imageNameForButtonTag(tag);
    button->setImageName(name);
    // A tag without a picture keeps the image already drawn, although the tag, tooltip and stored
    // name have changed.
    if (name.empty()) return;
    const QImage image = imageWithName(name + "-Normal");
    if (image.isNull()) qWarning("Toolbar: image %s-Normal is missing", name.c_str());
    button->setImage(image);
}

// Changes the size while the top edge stays put. The frame's y axis points up, so the top is maxY
// and the lower edge has to move: with a top at 1000 and a new height of 96, the lower edge goes
// to 904.
void MainToolbarCommands::resizeWindowKeepingTop(double width, double height) {
    QWidget* window = bar_.view()->window();
    const Rect frame = bar_.windowFrame();
    const Rect resized(frame.minX(), frame.maxY() - height, width, height);
    // Qt measures y downwards, so the frame is converted with the main screen's height before it
    // is applied.
    window->setGeometry(toQtSpace(resized, Screens::shared().mainScreen().frame.height()));
}

// Queues a step that is skipped once this object is gone. Steps may capture this only because of
// that test, so deferred work should go through here and not straight to runLater.
void MainToolbarCommands::runLaterIfAlive(std::function<void()> step) {
    std::weak_ptr<bool> alive = alive_;
    runLater([alive, step = std::move(step)] {
        const auto flag = alive.lock();
        // Two ways to be gone: the lock fails once the flag itself was freed, and a false value
        // means the destructor has run while something else still held the flag.
        if (!flag || !*flag) {
            qInfo("Toolbar: a deferred command step was dropped; its commands have gone");
            return;
        }
        step();
    });
}

// ---- Routing ---------------------------------------------------------------------------

void MainToolbarCommands::onClickButtonTag(MainToolbarViewController*, uint64_t tag) {
    onClickButtonTag(tag);
}

void MainToolbarCommands::onClickToolbarButton(MainToolbarViewController*,
                                               MainToolbarButton* button) {
    // performButtonAction reads the tag without a test, so null has to stop here.
    if (button) performButtonAction(button);
}

// Runs a command by its tag, as hot keys, menus and other commands do. Tags fall into groups: some
// need their button on the current bar, some run with a null button, and those not listed can be
// started only by the button itself.
void MainToolbarCommands::onClickButtonTag(uint64_t tag) {
    MainToolbarButton* button = bar_.buttonForTag(tag);
    switch (tag) {
        case ToolbarButtonTagHideToolbar:
        case ToolbarButtonTagShowToolbar:
        case ToolbarButtonTagPen:
        case ToolbarButtonTagEraser:
        case ToolbarButtonTagTextRectangle:
        case ToolbarButtonTagPenSize:
        case ToolbarButtonTagUndo:
        case ToolbarButtonTagClear:
        case ToolbarButtonTagCloseBoard:
        case ToolbarButtonTagWebcam:
        case ToolbarButtonTagScreenshot:
        case ToolbarButtonTagScreenRecording:
        case ToolbarButtonTagPenColor:
        case ToolbarButtonTagScreenAnnotation:
            // These commands belong to what the bar currently offers, so a missing button means
            // that the command is not available now.
            if (!button) {
                qInfo("Toolbar: tag %llu has no button on bar %llu; the press does nothing",
                      ull(tag), ull(bar_.toolBarType()));
                return;
            }
            performButtonAction(button);
            return;
        case ToolbarButtonTagCursor:
            // From here on the handlers cope with a null button, so these commands also run on a
            // bar that does not show them.
            onClickCursor(button);
            return;
        case ToolbarButtonTagInsertShape:
            // A key enters insert mode without the menu, whereas a press of the button goes
            // through onClickInsertGraph, which also opens it.
            buttonClickInsertGraph(button);
            return;
        case ToolbarButtonTagMinimizeBoard:
            onClickMinizeBoard(button);
            return;
        case ToolbarButtonTagGuide:
            onClickGuide(button);
            return;
        case ToolbarButtonTagHidePostItNotes:
            onClickHideMemo(button);
            return;
        case ToolbarButtonTagShowPostItNotes:
            onClickShowMemo(button);
            return;
        case ToolbarButtonTagBackToMainToolbar:
            onClickBackToMainbar(button);
            return;
        case ToolbarButtonTagLaserPointer:
        case ToolbarButtonTagMagnifier:
            if (!button) {
                qInfo("Toolbar: tag %llu has no button on bar %llu; the press does nothing",
                      ull(tag), ull(bar_.toolBarType()));
                return;
            }
            // The handlers read the checked state to choose between starting and stopping, so a
            // key press has to flip it first. An unchecked laser button becomes checked and the
            // laser starts; the next press unchecks it and the cursor returns.
            button->setCheckable(true);
            button->setChecked(!button->isChecked());
            performButtonAction(button);
            return;
        case ToolbarButtonTagSettings:
            // Opens the window directly, whereas a press of the settings button shows its menu
            // first.
            coordinator().openSettingWindow();
            return;
        default:
            qInfo("Toolbar: tag %llu is not pressed by a key; only its button runs it", ull(tag));
            return;
    }
}

// Chooses the handler from the tag the button carries now, not the one it was created with, since
// hiding and showing change it. The button must not be null.
void MainToolbarCommands::performButtonAction(MainToolbarButton* button) {
    switch (button->tag()) {
        case ToolbarButtonTagHideToolbar:
            return onClickUnDisplayNote(button);
        case ToolbarButtonTagShowToolbar:
            return onClickDisplayNote(button);
        case ToolbarButtonTagCursor:
            return onClickCursor(button);
        case ToolbarButtonTagPen:
            return onClickPen(button);
        case ToolbarButtonTagEraser:
            return onClickEraser(button);
        case ToolbarButtonTagInsertShape:
            return onClickInsertGraph(button);
        case ToolbarButtonTagTextRectangle:
            return onClickTextRectangle(button);
        case ToolbarButtonTagPenSize:
            return onClickPenSize(button);
        case ToolbarButtonTagUndo:
            return onClickUndo(button);
        case ToolbarButtonTagClear:
            return onClickClearScreen(button);
        case ToolbarButtonTagBoard:
            // While the cloud board is in use the board button reopens its
            // room instead of choosing a board.
            if (button->imageName() == "ic_menu_cloud-board" && P::nowUseBoardType() == 5) {
                // Both the picture and the board in use have to match. If either differs, the
                // press goes through onClickBoard and its room check.
                return buttonClickCloudBoard();
            }
            return onClickBoard(button);
        case ToolbarButtonTagCloseBoard:
            return onClickCloseBoard(button);
        case ToolbarButtonTagMinimizeBoard:
            return onClickMinizeBoard(button);
        case ToolbarButtonTagWebcam:
            return onClickWebCam(button);
        case ToolbarButtonTagLaserPointer:
            return onClickLazer(button);
        case ToolbarButtonTagScreenshot:
            return onClickScreenshot(button);
        case ToolbarButtonTagScreenRecording:
            return onClickScreenRecord(button);
        case ToolbarButtonTagSettings:
            return onClickSettings(button);
        case ToolbarButtonTagPenColor:
            return onClickColor(button);
        case ToolbarButtonTagMagnifier:
            return onClickMagnifier(button);
        case ToolbarButtonTagExit:
            return onClickExit(button);
        case ToolbarButtonTagBackToCloudBoard:
            return onClickBackToCloudBoard(button);
        case ToolbarButtonTagBackToMouseMode:
            return onClickExitPostItNoteMode(button);
        case ToolbarButtonTagSendPostItNote:
            return onClickSendPostItNote(button);
        case ToolbarButtonTagClearPostItNote:
            return onClickGarbage(button);
        case ToolbarButtonTagGuide:
            return onClickGuide(button);
        case ToolbarButtonTagAddPostItNote:
            return onClickPostItNote(button);
        case ToolbarButtonTagHidePostItNotes:
            return onClickHideMemo(button);
        case ToolbarButtonTagShowPostItNotes:
            return onClickShowMemo(button);
        case ToolbarButtonTagScreenAnnotation:
            return onClickScreenAnnotation(button);
        case ToolbarButtonTagLeafnib:
            return onClickLefnib(button);
        case ToolbarButtonTagBackToMainToolbar:
            return onClickBackToMainbar(button);
        case ToolbarButtonTagTemporaryWhiteBoard:
            return onClickTemporaryBoard(button);
        default:
            qInfo("Toolbar: the button of tag %llu has no action", ull(button->tag()));
            return;
    }
}

void MainToolbarCommands::onClickSettingMenuItem(MainToolbarViewController*,
                                                 SettingMenuItemTag item) {
    switch (item) {
        case SettingMenuItemTagSettings:
            if (MainToolbarButton* button = bar_.buttonForTag(ToolbarButtonTagSettings)) {
                button->showNormalAppearance();
            }
            // The window runs modally; the hot keys it edits change the
            // tooltips.
            bar_.removeButtonTrackingEvent();
            coordinator().openSettingWindow();
            // Runs after the window has closed, so the tooltips show the hot keys as they were
            // left.
            bar_.updateToolTips();
            // Pairs with the removal before the window opened; an early return added between the
            // two would leave the buttons without tracking.
            bar_.addButtonTrackingEvent();
            return;
        case SettingMenuItemTagFAQ:
            if (!VM::openFAQ()) qWarning("Toolbar: the FAQ page did not open");
            return;
        case SettingMenuItemTagProblemReport:
            if (!VM::contactUs()) qWarning("Toolbar: the support page did not open");
            return;
    }
    // Each known item returns from its case, so only an unknown value gets this far.
    qWarning("Toolbar: settings item %llu is unknown; nothing is done", ull(item));
}

// ---- Tools -----------------------------------------------------------------------------

void MainToolbarCommands::onClickCursor(MainToolbarButton* sender) {
    selectTool(tool::kCursor, sender);
}

void MainToolbarCommands::onClickPen(MainToolbarButton* sender) {
    sendFeature(SXMatomoFeaturePen);
    selectTool(tool::kPen, sender);
}

void MainToolbarCommands::onClickEraser(MainToolbarButton* sender) {
    selectTool(tool::kEraser, sender);
}

void MainToolbarCommands::onClickInsertGraph(MainToolbarButton* sender) {
    // Insert mode is entered before the menu opens, so the tool is active even if no shape is then
    // picked.
    buttonClickInsertGraph(sender);
    bar_.openMenuWindowWithType(ToolbarButtonTagInsertShape);
}

// Shared by the button, the key and the board menu. The delegate is told last, once the tool state
// and the bar are already in place.
void MainToolbarCommands::buttonClickInsertGraph(MainToolbarButton* sender) {
    VM::setToolState(tool::kInsertShape);
    bar_.setButtonSelected(sender);
    bar_.resetStateAfterClickingButton(sender);
    requestInsertGraph();
}

void MainToolbarCommands::onClickTextRectangle(MainToolbarButton* sender) {
    sendFeature(SXMatomoFeatureText);
    selectTool(tool::kText, sender);
}

void MainToolbarCommands::onClickPenSize(MainToolbarButton*) {
    // Only the menu opens; the tool in use is left alone.
    bar_.openMenuWindowWithType(ToolbarButtonTagPenSize);
}

void MainToolbarCommands::onClickColor(MainToolbarButton*) {
    bar_.openMenuWindowWithType(ToolbarButtonTagPenColor);
}

void MainToolbarCommands::onClickUndo(MainToolbarButton*) {
    requestUndo();
}

void MainToolbarCommands::onClickClearScreen(MainToolbarButton*) {
    requestClearScreen();
}

// A switch for the camera: it opens when none is running and closes otherwise. The feature is
// reported on opening only.
void MainToolbarCommands::onClickWebCam(MainToolbarButton*) {
    bar_.checkCloseMenuWindow();
    MainWindowCoordinator& windows = coordinator();
    if (!windows.cameraIsRunning()) {
        sendFeature(SXMatomoFeatureCamera);
        windows.openCameraWindow();
        return;
    }
    windows.closeCameraWindow();
    // Closing falls back to the cursor, but a cursor that is already in use is not selected again.
    if (P::toolState() != tool::kCursor) backToCursor();
}

void MainToolbarCommands::webcamSettingsWindowControllerDidOpenCamera() {
    // onClickWebCam toggles, so a running camera has to be closed first; otherwise the call below
    // would close it instead of opening it.
    if (coordinator().cameraIsRunning()) coordinator().closeCameraWindow();
    onClickWebCam(bar_.buttonForTag(ToolbarButtonTagWebcam));
}

void MainToolbarCommands::onClickLazer(MainToolbarButton* sender) {
    bar_.resetStateAfterClickingButton(sender);
    // The checked state is already the new one when this runs, so checked means start. Unchecked,
    // or no button at all, ends at the cursor.
    if (sender && sender->isChecked()) {
        sendFeature(SXMatomoFeatureLaserPointer);
        VM::setToolState(tool::kLaserPointer);
        bar_.setButtonSelected(sender);
        return;
    }
    backToCursor();
}

void MainToolbarCommands::onClickScreenshot(MainToolbarButton*) {
    // No throw-away capture is taken to make the system ask: an X server
    // asks nothing, and the permission window says where to grant it.
    if (!captureServices().canScreenRecording()) {
        // Missing permission ends the command before room is asked for, notes are hidden or a
        // feature is reported.
        AlertController::showAlertWithMessage(localized("MLS_Error_NeedScreenRecording"));
        coordinator().openSystemPermissionWindow();
        return;
    }
    // From a room the shot goes to the room, not to a note.
    if (!coordinator().enterCloudWorkingBoard() && !roomForNote(kPostItNoteWriting)) return;
    // Has to come before the request, so that the notes are told to hide before the delegate
    // starts the capture.
    noteServices().hideWindows();
    sendFeature(SXMatomoFeatureScreenshot);
    requestScreenshot();
    // The button is looked up by tag, so a bar without one simply skips this step.
    if (MainToolbarButton* button = bar_.buttonForTag(ToolbarButtonTagScreenshot)) {
        button->showNormalAppearance();
    }
}

void MainToolbarCommands::onClickMagnifier(MainToolbarButton* sender) {
    // Switching off needs no permission, so this is settled before the capture check.
    if (!sender || !sender->isChecked()) {
        backToCursor();
        return;
    }
    if (!captureServices().canScreenRecording()) {
        AlertController::showAlertWithMessage(localized("MLS_Error_NeedScreenRecording"));
        coordinator().openSystemPermissionWindow();
        return;
    }
    sendFeature(SXMatomoFeatureMagnifier);
    // The tool becomes the magnifier only once permission is certain; a refused press leaves the
    // tool state as it was.
    selectTool(tool::kMagnifier, sender);
    bar_.updateButtonImageAfterClosingMenuForButtonTag(sender->tag());
    requestMagnifier();
}

void MainToolbarCommands::onClickScreenRecord(MainToolbarButton*) {
    sendFeature(SXMatomoFeatureScreenRecording);
    requestVideoRecord();
}

void MainToolbarCommands::onClickSettings(MainToolbarButton*) {
    bar_.showSettingMenu();
}

void MainToolbarCommands::onClickExit(MainToolbarButton*) {
    if (auto* d = delegate()) d->mainToolbarViewControllerDidTerminate(&bar_);
}

void MainToolbarCommands::onClickBackToCloudBoard(MainToolbarButton*) {
    if (auto* d = delegate()) d->mainToolbarViewControllerDidBackToCloudBoard(&bar_);
}

void MainToolbarCommands::onClickLefnib(MainToolbarButton*) {
    // openLeafnib shows its own alert when the page cannot be opened.
    VM::openLeafnib();
}

// ---- Show and hide the toolbar ---------------------------------------------------------

void MainToolbarCommands::onClickUnDisplayNote(MainToolbarButton* sender) {
    // Collapsing keeps the same button and turns it into the one that brings the bar back, so the
    // window can shrink around it.
    bar_.resetStateAfterClickingButton(sender);
    retagButton(sender, ToolbarButtonTagShowToolbar,
                localized("MLS_ShowMainToolbar") + "\n" + valueStringForHotkeyDefine(100001));
    // Only the height becomes 96 and the width the bar's standard one; the top edge stays where
    // the user had it.
    resizeWindowKeepingTop(MainToolbarViewController::kWidth, 96);
    // Must be stored before the next line overwrites the bar type. Otherwise the collapsed type
    // itself would be kept, and showing the toolbar would fall back to the main bar.
    VM::setLastToolbarType(bar_.toolBarType());
    bar_.setToolBarType(ToolbarTypeCollapsed);
    bar_.layoutSubviews();
    requestUnDisplayNote();
    backToCursor();
    noteServices().hideWindows();
}

// Undoes the collapse: the button gets its former role back, the kept bar type is restored, and
// the window grows again.
void MainToolbarCommands::onClickDisplayNote(MainToolbarButton* sender) {
    retagButton(sender, ToolbarButtonTagHideToolbar,
                localized("MLS_HideMainToolbar") + "\n" + valueStringForHotkeyDefine(100001));
    uint64_t type = VM::lastToolBarType();
    // A collapsed type here means there is nothing to go back to. Restoring it would leave the
    // user without a usable bar.
    if (type == ToolbarTypeCollapsed) {
        qWarning("Toolbar: no bar was kept when the toolbar collapsed; the main bar is shown");
        type = ToolbarTypeMain;
    }
    bar_.setToolBarType(type);
    if (type == ToolbarTypeScreenAnnotation) {
        // The annotation bar's buttons were kept while collapsed.
        const Size size = VM::toolbarSizeWithBoardType(type);
        // Only the size and layout are restored. The notes are not shown on this path, unlike on
        // the other bars.
        resizeWindowKeepingTop(size.width, size.height);
        bar_.layoutSubviews();
    } else {
        // The other bars are built anew for their type, and the notes return except for the video
        // ones.
        noteServices().showAllWindowsButVideo();
        bar_.updateToolBarWithType(type);
    }
    // Showing the toolbar also ends hide mode, so notes hidden with the button before the collapse
    // are no longer held back.
    noteServices().setEnterHideMemoMode(false);
    requestDisplayNote();
}

// ---- Requests ----------------------------------------------------------------------------

void MainToolbarCommands::requestClearScreen() {
    // Without a delegate the request is dropped silently. The plain forwarding methods that follow
    // keep to the same rule, so callers need no check of their own.
    if (auto* d = delegate()) d->mainToolbarViewControllerDidClearScreen(&bar_);
}
void MainToolbarCommands::requestUndo() {
    if (auto* d = delegate()) d->mainToolbarViewControllerDidUndo(&bar_);
}
void MainToolbarCommands::requestInsertGraph() {
    if (auto* d = delegate()) d->mainToolbarViewControllerDidInsertGraph(&bar_);
}
void MainToolbarCommands::requestScreenshot() {
    if (auto* d = delegate()) d->mainToolbarViewControllerDidScreenshot(&bar_);
}
void MainToolbarCommands::requestChangeBoard() {
    // The exchange sits inside this test, so without a delegate the models stay stored instead of
    // being lost.
    if (auto* d = delegate()) {
        // A reopened note's objects belong to the board it reopens onto: they
        // are handed over once, and any board opened later shows its own.
        d->mainToolbarViewControllerDidChangeBoardWithDrawingModels(
            &bar_, std::exchange(curScreenWindowDrawingModels, {}));
    }
}
// The replacement is announced first, the delegate then minimises the board, and whether the
// announcement can still be withdrawn tells what became of it. The order matters, because the new
// note has to find the replacement waiting when it is stored.
void MainToolbarCommands::requestMinimizeBoard() {
    // A board note taken back and stored again replaces its earlier
    // version, which goes once the new note is on disk and not before.
    const bool replacing = !needToDeleteDataPath.empty() &&
                           noteServices().replaceStoredNoteWithNextNote(needToDeleteDataPath);
    if (auto* d = delegate()) d->mainToolbarViewControllerDidMinimizeBoard(&bar_);
    // With no earlier note, or when the service did not accept the replacement, the path is left
    // exactly as it is.
    if (!replacing) return;
    // A failed withdrawal means that a new note has taken the replacement over. A successful one
    // means that none did; the earlier data then goes only if no board is in use any more, and
    // otherwise the path is kept for the next minimise.
    if (!noteServices().withdrawNoteReplacement()) {
        needToDeleteDataPath.clear();  // the new note deletes it
    } else if (P::nowUseBoardType() == 0) {
        // The board closed without becoming a note: the user emptied it.
        clearKeepMaximizeBoardData();
    }
}
void MainToolbarCommands::requestCloseBoard() {
    if (auto* d = delegate()) d->mainToolbarViewControllerDidCloseBoard(&bar_);
}
void MainToolbarCommands::requestClearBoardData() {
    if (auto* d = delegate()) d->mainToolbarViewControllerDidClearBoardData(&bar_);
}
void MainToolbarCommands::requestMagnifier() {
    if (auto* d = delegate()) d->mainToolbarViewControllerDidClickMagnifier(&bar_);
}
void MainToolbarCommands::requestDisplayNote() {
    if (auto* d = delegate()) d->mainToolbarViewControllerDidClickDisplayNote(&bar_);
}
void MainToolbarCommands::requestUnDisplayNote() {
    if (auto* d = delegate()) d->mainToolbarViewControllerDidClickUnDisplayNote(&bar_);
}
void MainToolbarCommands::requestVideoRecord() {
    if (auto* d = delegate()) d->mainToolbarViewControllerDidVideoRecord(&bar_);
}
void MainToolbarCommands::requestStartOrStopVideoRecord() {
    if (auto* d = delegate()) d->mainToolbarViewControllerDidStartOrStopVideoRecord(&bar_);
}
void MainToolbarCommands::requestPauseOrContinueVideoRecord() {
    if (auto* d = delegate()) d->mainToolbarViewControllerDidPauseOrContinueVideoRecord(&bar_);
}
void MainToolbarCommands::requestDeleteSelectObject() {
    if (auto* d = delegate()) d->mainToolbarViewControllerDidDeleteSelectedObject(&bar_);
}
// The completion is moved to the delegate, which decides when it runs. Without a delegate it is
// never called, so steps that must happen in any case do not belong in it.
void MainToolbarCommands::requestSendPostItNoteWithCompletion(std::function<void()> completion,
                                                              const std::string& displayedMsg) {
    if (auto* d = delegate()) {
        d->mainToolbarViewControllerDidSendPostItNotesWithCompletion(&bar_, std::move(completion),
                                                                     displayedMsg);
    }
}
bool MainToolbarCommands::requestAskObjectInMap() {
    auto* d = delegate();
    // No delegate counts as no objects, so minimizeBoard then skips the room check.
    return d && d->mainToolbarViewControllerAskObjectInBoard(&bar_);
}
bool MainToolbarCommands::requestAskSnapWindowIsVisible() {
    auto* d = delegate();
    // A missing delegate answers no, the same as a window that is not visible.
    return d && d->mainToolbarViewControllerAskSnapWindowIsVisible(&bar_);
}
void MainToolbarCommands::requestExitSnapWindowByESC() {
    if (auto* d = delegate()) d->mainToolbarViewControllerExitSnapwindowByESC(&bar_);
}

}  // namespace sx
