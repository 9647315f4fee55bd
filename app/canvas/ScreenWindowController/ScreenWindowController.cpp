/*
 * Runs one board, tying its window and content view to the view model that holds the drawing.
 * Mouse and drop events come in from the view and go on to the view model; its completions come
 * back here, where they update the page bar, tell the delegate or decide anew whether clicks pass
 * through the window. The page bar and the side window exist only while a board with pages is
 * shown, and both act on the same view model. contentSize_ remembers the size the drawing was last
 * fitted to, so that a screen change can scale it by the right ratio.
 */
#include "app/canvas/ScreenWindowController/ScreenWindowController.h"

#include <QDebug>

#include <cmath>

#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXMatomoController.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/SXAlertMsgWindowController/SXAlertMsgWindowController.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/windows/OverlayWindow.h"

namespace sx {

namespace {

Rect deepestVisibleFrame() {
    return Screens::shared().deepestScreen().visibleFrame;
}

// Note ink dropped on the blackboard is drawn in white, whatever the
// post-it pen colour.
constexpr uint64_t kBlackboardNoteInkColor = 19;

// Written as a negated test so that a NaN side counts as empty too, as do zero and negative ones.
bool isEmpty(Size s) {
    return !(s.width > 0 && s.height > 0);
}

}  // namespace

// Builds the window first, then the root layer, then the view model that works on the view, and
// only then the callbacks that use them. The window stays hidden until showWindow.
ScreenWindowController::ScreenWindowController(const BoardStyle& style)
    : style_(style), window_(std::make_unique<ScreenWindow>()) {
    ScreenWindowView* view = window_->contentView();
    view->setDelegate(this);
    view->setDisableDropping(style.drawsOverDesktop);

    const Rect frame = deepestVisibleFrame();
    setWindowFrameInScreenSpace(window_.get(), frame);
    view->resize(int(frame.width()), int(frame.height()));
    // Kept unrounded, while the view above gets whole points; fitWindowToScreen compares and
    // divides by this value.
    contentSize_ = frame.size;

    auto content = std::make_shared<Layer>();
    content->setFrame(Rect(0, 0, frame.width(), frame.height()));
    // Nearly clear is still there: the window keeps taking clicks where
    // the desktop shows through it.
    content->setBackgroundColor(style.background);
    view->setRootLayer(content);

    viewModel_ = ScreenWindowViewModel::screenWindowViewModelWithSuperView(view);
    viewModel_->backgroundImageIsMine = !style.drawsOverDesktop;

    // The callbacks hold a guarded pointer, which turns null once this object is gone, so one that
    // fires later does nothing.
    QPointer<ScreenWindowController> self(this);
    viewModel_->registerInsertObjectSuccessCompletion([self] {
        if (self && self->delegate_)
            self->delegate_->screenWindowControllerDidEndInsertObject(*self);
    });
    viewModel_->registerRightMouseMenuItemCompletion([self](const BoardMenuChoice& choice) {
        if (self && self->delegate_) {
            self->delegate_->screenWindowControllerDidChooseMenuCommand(*self, choice);
        }
    });
    // The cursor state and the number of objects both feed the click-through test, so the
    // completions for cursor changes, removals and undo all run it again.
    viewModel_->registerCursorStateCompletion([self](bool) {
        if (self) self->checkCanReceiveMouseEvent();
    });
    viewModel_->registerRemoveObjectSuccessCompletion([self] {
        if (self) self->checkCanReceiveMouseEvent();
    });
    viewModel_->registerUndoCompletion([self] {
        if (self) self->checkCanReceiveMouseEvent();
    });
    viewModel_->registerPageInfoCompletion([self] {
        if (self) {
            self->setBottomToolBarCurPage(self->viewModel_->curPage(),
                                          self->viewModel_->totalPage());
        }
    });

    window_->onBecomeKey = [self] {
        if (self) self->windowDidBecomeKey();
    };
    window_->onResignKey = [self] {
        if (self) self->windowDidResignMain();
    };
    window_->onScreenChanged = [self] {
        if (self) self->windowDidChangeScreen();
    };
    // A resolution change or a new panel changes the visible frame without
    // moving the window to another screen; the board follows it all the same.
    connect(&Screens::shared(), &Screens::screensChanged, this,
            &ScreenWindowController::windowDidChangeScreen);

    // A hidden board ignores this notification; windowDidBecomeKey fetches the snapshot background
    // again once the board is shown and becomes active.
    observers_.push_back(NotificationCenter::defaultCenter().addObserver(
        "SX_NotificationKey_UseSmallEraser", [self](const Notification&) {
            if (self && self->isVisible()) self->fetchSnapshotBgImageAndUpdate();
        }));

    // Comes last because it needs both the window and the view model.
    checkCanReceiveMouseEvent();
}

// Takes things down from user to used. The side window holds a plain pointer to the view model and
// so must go before it; the view model works on the content view, which belongs to the window, so
// the window goes last. The view's delegate is this object and is cleared before either is
// released.
ScreenWindowController::~ScreenWindowController() {
    observers_.clear();
    dismissToolBarWindowController();
    dismissSideWindowController();
    if (window_) window_->contentView()->setDelegate(nullptr);
    viewModel_.reset();
    window_.reset();
}

// ---------------------------------------------------------------- window

void ScreenWindowController::showWindow() {
    // The screen may have changed while the board was hidden, since windowDidChangeScreen does
    // nothing then; the fit catches up here.
    fitWindowToScreen();
    if (style_.drawsOverDesktop && !hasCompositingManager()) {
        // Nothing can show through the window: the board shows the desktop as
        // it was when the board came up.
        window_->setFrozenDesktop(grabDesktop(deepestVisibleFrame()));
    } else {
        window_->setFrozenDesktop(QImage());
    }
    checkCanReceiveMouseEvent();
    window_->show();
    window_->raise();
    window_->activateWindow();
    // Boards of their own have pages; notes on the live desktop do not.
    if (!style_.drawsOverDesktop) {
        presentSideWindowController();
        presentToolBarWindowController();
    }
}

// Only hides the board: the window, the view model and the drawing stay for the next showWindow.
// The two page windows are destroyed and made anew when they are next needed.
void ScreenWindowController::close() {
    dismissToolBarWindowController();
    dismissSideWindowController();
    window_->hide();
}

bool ScreenWindowController::isVisible() const {
    return window_ && window_->isVisible();
}

// Moves the board onto the deepest screen's visible frame and stretches the drawing to match. From
// 1600 by 900 to 1920 by 1080 both factors are 1.2; when the proportions differ, x and y scale by
// different factors. Calling it again without a change of screen scales nothing.
void ScreenWindowController::fitWindowToScreen() {
    const Rect visible = deepestVisibleFrame();
    if (isEmpty(visible.size)) {
        qWarning("Board: no screen to cover; the board keeps its size");
        return;
    }
    const Rect current = windowFrameInScreenSpace(window_.get());
    // The frame is set only when it differs, which spares the window needless move and resize
    // events.
    if (current.origin != visible.origin || current.size != visible.size) {
        setWindowFrameInScreenSpace(window_.get(), visible);
    }
    window_->contentView()->resize(int(visible.width()), int(visible.height()));
    // A move to a frame of equal size ends here, because the drawing needs no scaling.
    if (visible.size == contentSize_) return;
    const Size before = contentSize_;
    // Stored before scaling, so each change is measured from the size just before it and the
    // factors do not pile up.
    contentSize_ = visible.size;
    // A board built while no screen was known has no size to divide by; it takes the new size and
    // leaves the data unscaled.
    if (isEmpty(before)) return;
    viewModel_->scaleAllDataWithScaleX(visible.width() / before.width,
                                       visible.height() / before.height);
}

// Clicks go through to the desktop only when all three hold: the cursor tool is chosen, the board
// type in use is the screen annotation, and the view model counts no objects in its draw map. One
// object is enough to make the window take clicks again, so that it can be selected. Whatever
// changes one of these three values must be followed by this call.
void ScreenWindowController::checkCanReceiveMouseEvent() {
    const bool passThrough = PreferenceController::toolState() == tool::kCursor &&
                             PreferenceController::nowUseBoardType() == kScreenAnnotation &&
                             viewModel_->objectCountInDrawMap() == 0;
    ignoresMouseEvents_ = passThrough;
    setTransparentForInput(window_.get(), passThrough);
}

// The fit and the delegate's call happen at once, while the cursor and the snapshot wait for a
// later turn of the main loop. The delegate or other code may destroy the board before then, hence
// the guarded pointer and its test.
void ScreenWindowController::windowDidBecomeKey() {
    fitWindowToScreen();
    if (delegate_) delegate_->screenWindowControllerDidBecomeKeyWindow(*this);
    QPointer<ScreenWindowController> self(this);
    runLater([self] {
        if (!self) return;
        self->updateCursorImage();
        self->viewModel_->fetchSnapshotBgImageAndUpdate();
    });
    // The page windows stay in front of their board.
    if (side_ && side_->window()) side_->window()->raise();
    if (toolbar_ && toolbar_->window()) toolbar_->window()->raise();
}

void ScreenWindowController::windowDidResignMain() {
    // The page bar stays with its board: a click on the bar itself takes the
    // front from the board, and must still reach the bar.
}

// Reached both from the window moving to another screen and from a change of the screens
// themselves; a second call for the same change finds equal sizes and does no scaling.
void ScreenWindowController::windowDidChangeScreen() {
    if (!isVisible()) return;
    fitWindowToScreen();
}

// ---------------------------------------------------------------- requests

void ScreenWindowController::onClickClearScreen() {
    viewModel_->clearScreen();
    // Clearing can bring the object count to zero, which may let clicks through again.
    checkCanReceiveMouseEvent();
}

void ScreenWindowController::onClickUndo() {
    // The click-through test is left to the undo completion registered in the constructor.
    viewModel_->undo();
}

void ScreenWindowController::resetAllData() {
    viewModel_->resetAllData();
    checkCanReceiveMouseEvent();
}

void ScreenWindowController::updateCursorImage() {
    viewModel_->setCustomCursorImage();
}

bool ScreenWindowController::canUndo() const {
    return viewModel_->canUndo();
}

void ScreenWindowController::deleteSelectedObject() {
    viewModel_->deleteSelectedObject();
}

bool ScreenWindowController::hasMapObject() const {
    // A page out of sight is as much the board's as the page on show.
    return viewModel_->objectInBoard();
}

void ScreenWindowController::redrawDataFromScreenWindowDrawingModels(
    const DrawingModelList& models) {
    viewModel_->redrawPagesFromScreenWindowDrawingModels(models);
    // The loaded pages can differ in number from the old ones, so the bar is brought up to date
    // before the click-through test.
    setBottomToolBarCurPage(viewModel_->curPage(), viewModel_->totalPage());
    checkCanReceiveMouseEvent();
}

void ScreenWindowController::fetchSnapshotBgImageAndUpdate() {
    viewModel_->fetchSnapshotBgImageAndUpdate();
}

void ScreenWindowController::showInsertObjectAlertView() {
    SXAlertMsgWindowController::sharedWindowController().showCenterMsg(
        viewModel_->alertMsgWhenInsertingGraph(), 0, 2.0, nullptr);
}

void ScreenWindowController::insertImages(const std::vector<QImage>&) {}

// ---------------------------------------------------------------- pages

void ScreenWindowController::presentToolBarWindowController() {
    if (!toolbar_) {
        toolbar_ = std::make_unique<SXScreenToolBarWindowController>();
        toolbar_->setDelegate(this);
    }
    setBottomToolBarCurPage(viewModel_->curPage(), viewModel_->totalPage());
    QWidget* bar = toolbar_->window();
    const Rect board = windowFrameInScreenSpace(window_.get());
    const Rect barFrame = windowFrameInScreenSpace(bar);
    // Centres the bar across the board and puts its minY on the board's: on a board from x 0 to
    // 1920, a bar 300 wide starts at 960 - 150 = 810. The bar keeps its own size.
    setWindowFrameInScreenSpace(bar, Rect(board.midX() - barFrame.width() / 2, board.minY(),
                                          barFrame.width(), barFrame.height()));
    bar->show();
    bar->raise();
    bar->activateWindow();
}

void ScreenWindowController::dismissToolBarWindowController() {
    // Safe to call twice, as happens when a closed board is destroyed.
    if (!toolbar_) return;
    if (toolbar_->window()) toolbar_->window()->close();
    toolbar_.reset();
}

void ScreenWindowController::presentSideWindowController() {
    if (!side_) {
        side_ = std::make_unique<SXScreenSideWindowController>();
        side_->setDelegate(this);
        // The pointer is lent, not owned, so the side window has to be dismissed before the view
        // model is released.
        side_->setViewModel(viewModel_.get());
    }
    side_->moveWindowToLeftSide();
    side_->window()->show();
    side_->window()->raise();
    side_->window()->activateWindow();
}

void ScreenWindowController::dismissSideWindowController() {
    if (!side_) return;
    qDebug("%s", "-[ScreenWindowController dismissSideWindowController]");
    if (side_->window()) side_->window()->close();
    side_.reset();
}

void ScreenWindowController::setBottomToolBarCurPage(uint64_t curPage, uint64_t totalPage) {
    // A board over the live desktop has no bar, yet its view model may still report pages; the
    // report is then dropped.
    if (!toolbar_) return;
    toolbar_->setCurPage(curPage);
    toolbar_->setTotalPage(totalPage);
    toolbar_->updatePageInfoDisplay();
}

void ScreenWindowController::screenToolBarWindowControllerRequestPageChanged() {
    if (!toolbar_) return;
    // The bar has already changed its page number, so here the bar leads and the view model
    // follows. The page must be set before the redraw, which draws whichever page is current.
    viewModel_->setCurPage(toolbar_->curPage());
    viewModel_->redrawOnCurPage();
    checkCanReceiveMouseEvent();
}

void ScreenWindowController::screenToolBarWindowControllerRequestInsertPage() {
    if (!toolbar_) return;
    // The bar's page number is passed on as it stands. This handler does not write the new numbers
    // back to the bar; the page-info completion from the constructor is the path for that.
    viewModel_->insertPageAtIndex(toolbar_->curPage());
    viewModel_->redrawOnCurPage();
    checkCanReceiveMouseEvent();
}

void ScreenWindowController::screenToolBarWindowControllerRequestDeleteInsertPage() {
    if (!toolbar_) return;
    viewModel_->deletePageAtIndex(toolbar_->curPage());
    // The page shown may be the one just removed, so the current page is drawn again and its
    // objects are counted anew.
    viewModel_->redrawOnCurPage();
    checkCanReceiveMouseEvent();
}

void ScreenWindowController::screenSideWindowControllerDidSelectPage(uint64_t page) {
    viewModel_->setCurPage(page);
    viewModel_->redrawOnCurPage();
    // The choice came from the side window, so the bar still shows the old page. It is given the
    // view model's own values rather than the requested page.
    setBottomToolBarCurPage(viewModel_->curPage(), viewModel_->totalPage());
    checkCanReceiveMouseEvent();
}

// ---------------------------------------------------------------- events

void ScreenWindowController::screenWindowViewMouseDown(Point point) {
    viewModel_->onMouseDownForPoint(point);
}

void ScreenWindowController::screenWindowViewMouseDragged(Point point) {
    viewModel_->onMouseDragForPoint(point);
}

void ScreenWindowController::screenWindowViewMouseUp(Point point, int clickCount) {
    viewModel_->onMouseUpForPoint(point, clickCount);
}

void ScreenWindowController::screenWindowViewMouseMoved(Point point) {
    viewModel_->onMouseMoveForPoint(point);
}

// The cursor is set again on each entry because the pointer may have taken another shape outside
// the view.
void ScreenWindowController::screenWindowViewMouseEntered() {
    viewModel_->setCustomCursorImage();
}

void ScreenWindowController::screenWindowViewRightMouseClickAtPoint(Point point) {
    viewModel_->rightMouseClickForPoint(point);
}

// Checks a dropped note and puts it on the board at the given point. Every refusal returns before
// the delegate is told and before the view model is touched, so a refused note leaves the board as
// it was. A note with strokes is added as note ink; one without is added as a picture.
void ScreenWindowController::screenWindowViewDropNotePayload(const QByteArray& payload,
                                                             Point point) {
    // The payload is read in bounded stages, cheapest first, so that a note
    // that will be refused is never decoded further (VXCustomDragModel.h).
    Error error;
    auto note = VXCustomDragModel::customDragModelWithData(
        std::span(reinterpret_cast<const uint8_t*>(payload.constData()), size_t(payload.size())),
        &error);
    if (!note) {
        qWarning("Board: a dropped note was refused: %s", error.failureReason().c_str());
        AlertController::showAlertWithMessage(localized("MLS_NotSupportControlAction"));
        return;
    }
    // An empty picture is no error: the drop ends without a message to the user.
    if (note->imageData.empty()) {
        qInfo("Board: a dropped note without a picture leaves the board as it is");
        return;
    }
    // A folder outside the working folder is not the note's: no movie.
    Error folderError;
    const std::string folder =
        note->validMovieFolderPath(SXToolController::workingFolder(), &folderError);
    if (!folderError.domain.empty())
        qWarning("Board: %s; the note counts as one without a movie",
                 folderError.failureReason().c_str());
    if (VXCustomDragModel::hasMovieInFolder(folder)) {
        qInfo("Board: a video note cannot be dropped on a board");
        AlertController::showAlertWithMessage(localized("MLS_NotSupportControlAction"));
        return;
    }
    const QImage image = note->image(&error);
    std::optional<StrokeModelList> strokes;
    // Strokes are decoded only once the picture has been. No value means that decoding was skipped
    // or failed, while an empty list is a good result for a note without strokes.
    if (!image.isNull()) strokes = note->strokeDataToStrokeModels(&error);
    if (image.isNull() || !strokes) {
        qWarning("Board: a dropped note was refused: %s", error.failureReason().c_str());
        AlertController::showAlertWithMessage(localized("MLS_NotSupportControlAction"));
        return;
    }

    // From here on the note is accepted; the delegate hears of it before anything is inserted.
    if (delegate_) delegate_->screenWindowControllerReceivePostItNote(*this);
    // Counts the drop under the board type held in the preferences; a type outside the three cases
    // sends nothing.
    switch (PreferenceController::nowUseBoardType()) {
        case kWhiteboard:
            SXMatomoController::sendLogWithFeature(SXMatomoFeatureDragNoteToWhiteboard);
            break;
        case kBlackboard:
            SXMatomoController::sendLogWithFeature(SXMatomoFeatureDragNoteToBlackboard);
            break;
        case kDiscussionBoard:
            SXMatomoController::sendLogWithFeature(SXMatomoFeatureDragNoteToDiscussionBoard);
            break;
        default:
            break;
    }
    if (strokes->empty()) {
        viewModel_->insertImageShapeLayer(image, *note, point);
    } else {
        const QSize content = window_->contentView()->size();
        // A setting that is missing counts as its default: every stroke
        // keeps its own colour.
        const uint64_t setting = PreferenceController::postItNotePenColor();
        // The blackboard's colour wins over the stored setting. On other boards a missing setting
        // becomes kNoteInkOwnColors, so the missing-value marker is never passed on as if it were
        // a colour index.
        const uint64_t color = style_.boardType == kBlackboard ? kBlackboardNoteInkColor
                               : setting == PreferenceController::kMissingInteger
                                   ? ScreenWindowViewModel::kNoteInkOwnColors
                                   : setting;
        // The rectangle handed over is half the view in each direction: 960 by 540 for a view of
        // 1920 by 1080.
        viewModel_->addPostItNoteWithImage(
            image, point, Rect(0, 0, content.width() / 2.0, content.height() / 2.0),
            StrokeEdgeInsets::all(ScreenWindowViewModel::kNoteInkInset), *note, *strokes, color);
    }
    // The note may be the first object on the board, in which case the window must stop letting
    // clicks through.
    checkCanReceiveMouseEvent();
}

void ScreenWindowController::screenWindowViewNoSupportMsg() {
    qInfo("Board: a drop was refused: the board takes only post-it notes");
    AlertController::showAlertWithMessage(localized("MLS_NotSupportControlAction"));
}

}  // namespace sx
