/*
 * Runs the floating toolbar's window from construction to quitting. The constructor wires the bar,
 * the boards and the magnifier together, windowDidLoad shows the window, and a queued step then
 * finishes start-up through a chain of completions: hardware test, guide, notes. Mouse events on
 * the window's background come to the controller as a press, drags and a release, and each
 * resulting window move comes back through moveEvent to windowDidMove, which records the origin
 * and tells the notes. Callbacks that may outlive the controller check a shared flag the
 * destructor clears. Quit requests go through one replaceable sequence object, built from
 * long-lived collaborators.
 */
#include "app/shell/MainToolbarWindowController/MainToolbarWindowController.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainterPath>
#include <QRegion>
#include <QTimer>
#include <QWidget>
#include <QtGlobal>

#include "app/canvas/MagnifierWindowController/MagnifierWindowController.h"
#include "app/canvas/SXToolController+Cursor.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/MainToolbarViewModel/MainToolbarViewModel.h"
#include "app/shell/MainToolbarWindowController/ProgramQuitParts.h"
#include "app/shell/MainWindowCoordinator/MainWindowCoordinator.h"
#include "app/shell/Neighbours/NoteServices.h"
#include "app/shell/Q9HardwareService/Q9HardwareService.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/usb/UsbDevices.h"
#include "platform/windows/OverlayWindow.h"

namespace sx {

namespace {

// How often the start-up looks again whether an alert is still up.
constexpr int kGuideRetryMs = 200;

// Puts pointer positions in the same space as windowFrame(), so that the controller can add
// pointer differences straight to a window origin. The conversion needs the main screen's height,
// even though placement uses the deepest screen.
Point screenPointOf(const QMouseEvent* event) {
    return toScreenSpace(event->globalPosition(), Screens::shared().mainScreen().frame.height());
}

}  // namespace

// The magnifier as the bar drives it. The bar stays above the magnifier's
// window, so that its buttons keep taking clicks while the lens is in use.
class MagnifierOfToolbar final : public MagnifierWindow {
public:
    explicit MagnifierOfToolbar(MainToolbarWindowController& owner) : owner_(owner) {}
    MagnifierWindowController& controller() { return controller_; }
    void makeKeyAndOrderFront() override {
        controller_.makeKeyAndOrderFront();
        // Ordering the lens to the front may cover the bar, so the bar is raised after it; the
        // other way round the lens would end up on top.
        owner_.keepAboveBoards();
    }
    void close() override { controller_.close(); }
    void setIgnoresMouseEvents(bool ignores) override {
        controller_.setIgnoresMouseEvents(ignores);
    }

private:
    // A plain reference: the owner's destructor resets the magnifier while the owner's other
    // members still exist.
    MainToolbarWindowController& owner_;
    MagnifierWindowController controller_;
};

// The bar's window: it holds the bar's view, shows the rounded ends over
// whatever lies beneath, and hands presses on its background (those no
// button took) to the controller as a move.
class MainToolbarWindow final : public QWidget {
public:
    explicit MainToolbarWindow(MainToolbarWindowController& owner) : owner_(owner) {
        setWindowTitle(QString::fromUtf8(MainToolbarWindowController::kWindowTitle));
        // A tool window stays off the task list; it must not take the
        // keyboard from the board being drawn on.
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                       Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_NoSystemBackground);
        setAutoFillBackground(false);
    }

    // Changing a widget's parent hides it in Qt, so the explicit show() is needed even for a view
    // that was visible before. The geometry is set here as well as in resizeEvent, because the
    // window may not be resized afterwards.
    void setContent(QWidget* content) {
        content_ = content;
        content->setParent(this);
        content->setGeometry(rect());
        content->show();
    }
    // The controller's content view goes before this window does; the
    // window must not delete what it does not own.
    void releaseContent() {
        // The view may already be gone; content_ is then null and nothing is done. Otherwise
        // taking the parent away keeps Qt from deleting the view together with the window.
        if (content_) content_->setParent(nullptr);
        content_ = nullptr;
    }

    // Without a compositing manager translucency shows black: the window's
    // shape then cuts the rounded ends out instead.
    void updateShape() {
        if (hasCompositingManager()) {
            // A mask set earlier, while no compositing manager ran, would still cut the window, so
            // it is removed and translucency does the work.
            clearMask();
            return;
        }
        const QRect r = rect();
        if (r.isEmpty()) return;
        // Half the width makes each end of an upright bar a semicircle: a bar 60 wide gets a
        // radius of 30.
        const double radius = r.width() / 2.0;
        QPainterPath path;
        path.addRoundedRect(QRectF(r), radius, radius);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (content_) content_->setGeometry(rect());
        updateShape();
    }
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        // Whether a compositing manager runs can change while the window is hidden, and no resize
        // reports that, so the shape is worked out again at each show.
        updateShape();
    }
    void moveEvent(QMoveEvent* event) override {
        QWidget::moveEvent(event);
        // Qt sends this for moves made by the program as well as by dragging, so
        // setWindowFrameOrigin also ends up in windowDidMove. It can arrive while the controller
        // is being built or torn down; windowDidMove checks for a missing bar for that reason.
        owner_.windowDidMove();
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
        owner_.mouseDown(screenPointOf(event));
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // Qt reports no single button for a move event, so the set of held buttons is tested
        // instead of button().
        if (!(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
        owner_.mouseDragged(screenPointOf(event));
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
        owner_.mouseUp(screenPointOf(event));
        event->accept();
    }

private:
    MainToolbarWindowController& owner_;
    // A QPointer turns null by itself when the view is deleted elsewhere, so resizeEvent and
    // releaseContent do not touch a dead widget.
    QPointer<QWidget> content_;
};

// The board in use, as the quit sequence asks about it.
class MainToolbarWindowController::QuitBoardOfToolbar final : public QuitBoard {
public:
    explicit QuitBoardOfToolbar(MainToolbarWindowController& owner) : owner_(owner) {}
    uint64_t nowUseBoardType() const override { return PreferenceController::nowUseBoardType(); }
    // With no board in use the answer is no, so the quit sequence is told there is nothing drawn.
    bool hasMapObject() const override {
        ScreenWindowController* board = owner_.curScreenWindowController();
        return board && board->hasMapObject();
    }
    void miniaturizeCurrentBoard() override { owner_.miniaturizeCurrentBoard(); }

private:
    MainToolbarWindowController& owner_;
};

// ---- Start-up -----------------------------------------------------------------

MainToolbarWindowController::MainToolbarWindowController()
    : preferScreenFrame_(Screens::shared().deepestScreen().frame) {
    // The window comes first because the bar's view is put into it. Move events arriving before
    // toolBar_ is set are ignored by windowDidMove. The screen frame taken in the initialiser list
    // is the baseline that handleResolutionChanged compares with.
    window_ = std::make_unique<MainToolbarWindow>(*this);
    toolBar_ = std::make_unique<MainToolbarViewController>();
    window_->setContent(toolBar_->view());

    // The boards live as long as the bar; each starts hidden.
    basis_ = std::make_unique<SXGeneralScreenWindowController>();
    whiteboard_ = std::make_unique<WhiteboardScreenWindowController>();
    blackboard_ = std::make_unique<BlackboardScreenWindowController>();
    discussion_ = std::make_unique<DiscussionBoardWindowController>();
    // The casts give the list one element type, since the four pointers have different classes.
    for (ScreenWindowController* board :
         {static_cast<ScreenWindowController*>(basis_.get()),
          static_cast<ScreenWindowController*>(whiteboard_.get()),
          static_cast<ScreenWindowController*>(blackboard_.get()),
          static_cast<ScreenWindowController*>(discussion_.get())}) {
        board->setDelegate(this);
        board->close();
    }
    // This board is shared by the whole process, so it is borrowed here and not owned; the
    // destructor only takes its delegate back.
    auto& temporary = SXTempWhiteboardScreenWindowController::sharedWindowController();
    temporary.setDelegate(this);
    temporary.close();
    magnifier_ = std::make_unique<MagnifierOfToolbar>(*this);
    magnifier_->close();

    // The boards and the magnifier exist by now, so a request from the bar finds them in place.
    toolBar_->setDelegate(this);
    // The count is signed and is clamped before the cast: -1 would otherwise become
    // 18446744073709551615 notes.
    toolBar_->setNoteWindowCount(
        [] { return uint64_t(std::max<int64_t>(0, noteServices().postItNoteWindowValidCount())); });
    viewModel_.registerWindowDidMovedNotificationWithSuperWindow(window_.get());
    // The handler captures this, so its token is kept in observers_, which the destructor empties
    // before it takes anything down.
    observers_.push_back(NotificationCenter::defaultCenter().addObserver(
        kClickedToolBarButtonNotification, [this](const Notification&) {
            // Any other tool puts the magnifier away.
            if (PreferenceController::toolState() != kToolStateMagnifier && magnifier_) {
                magnifier_->close();
            }
        }));
}

// The order matters: callbacks are cut off first, then the windows that refer back to this
// controller go, and the bar and its window go last because the earlier steps may still reach
// them.
MainToolbarWindowController::~MainToolbarWindowController() {
    *alive_ = false;
    observers_.clear();
    magnifierCursorObserver_.reset();
    auto& coordinator = MainWindowCoordinator::shareCoordinator();
    // The coordinator is cleared only if it still points here, so a controller registered later is
    // left in place. The shared temporary board's delegate is checked in the same way below.
    if (coordinator.mainToolbarWindowController() == this) {
        coordinator.setMainToolbarWindowController(nullptr);
    }
    if (snapshot_) snapshot_->close();
    snapshot_.reset();
    magnifier_.reset();
    auto& temporary = SXTempWhiteboardScreenWindowController::sharedWindowController();
    if (temporary.delegate() == this) temporary.setDelegate(nullptr);
    for (ScreenWindowController* board :
         {static_cast<ScreenWindowController*>(basis_.get()),
          static_cast<ScreenWindowController*>(whiteboard_.get()),
          static_cast<ScreenWindowController*>(blackboard_.get()),
          static_cast<ScreenWindowController*>(discussion_.get())}) {
        // Each board is closed while its delegate and the bar still exist, and only then detached.
        board->close();
        board->setDelegate(nullptr);
    }
    // The view model was registered with the raw window pointer, so this must come before window_
    // is reset.
    viewModel_.unRegisterWindowDidMovedNotification();
    // The bar's view belongs to its controller, not to the window.
    window_->releaseContent();
    // toolBar_ goes before window_, so a move event sent while the window is going finds no bar
    // and windowDidMove returns at once.
    toolBar_.reset();
    window_.reset();
}

void MainToolbarWindowController::windowDidLoad() {
    // The bar is built first so that the placement sees the window's size.
    toolBar_->viewWillAppear();
    setDefaultPoistion();
    window_->show();
    std::weak_ptr<bool> alive = alive_;
    // The call may run after the controller has gone. The weak pointer then fails to lock, or
    // finds the flag already false, and this is not touched.
    runLater([this, alive] {
        if (auto a = alive.lock(); a && *a) canShowGuide();
    });
}

// Keeps the window's present size as input and lets the view model choose the frame. It depends on
// connectQ9Board, which the hardware test can change, so canShowGuide calls it a second time after
// that test.
void MainToolbarWindowController::setDefaultPoistion() {
    const Rect current = windowFrameInScreenSpace(window_.get());
    const Rect frame = MainToolbarWindowViewModel::defaultFrame(
        current.size, Screens::shared().deepestScreen().frame,
        uint64_t(SXToolController::sharedInstance().connectQ9Board()));
    setWindowFrameInScreenSpace(window_.get(), frame);
}

// Each step starts in the completion of the one before, so the notes are not loaded until the
// guide has ended or been skipped. The bar is placed again first, because the test may just have
// found the writing board.
void MainToolbarWindowController::canShowGuide() {
    checkHandwareConnectWithCompletion([this](bool ready) {
        if (!ready) return;
        setDefaultPoistion();
        checkShowPostItNodeQuideWithCompletion([this] {
            registerNotification();
            NoteServices& notes = noteServices();
            // The notes learn the bar's frame before they are loaded and shown, so that they have
            // its final place to work from.
            notes.setTargetToolbarFrame(windowFrame());
            notes.loadDataFromLocal();
            notes.showWindows();
            window_->raise();
            toolBar_->updateToolBarWithType(ToolbarTypeMain);
        });
    });
}

void MainToolbarWindowController::checkHandwareConnectWithCompletion(
    std::function<void(bool)> completion) {
    // Without a completion nothing is probed at all, so the connected state is not updated either.
    if (!completion) return;
    const bool attached = usbProbe_ ? usbProbe_(kQ9VendorID, kQ9ProductID)
                                    : usbDeviceAttached(kQ9VendorID, kQ9ProductID);
    // A board that is there but cannot be taken leaves the bar as it was:
    // the service has said why, and start-up goes on without the board.
    if (attached) {
        Q9HardwareService& service = q9Service_ ? *q9Service_ : Q9HardwareService::sharedService();
        // The connected state is set only when the service really listens. setDefaultPoistion and
        // the guide's choice of board read it later, so it has to be set before the completion
        // runs.
        if (service.listenQ9()) {
            SXToolController::sharedInstance().setConnectQ9Board(
                SXToolController::kQ9BoardConnected);
            toolBar_->updateToolBarWithType(ToolbarTypeMain);
        }
    }
    completion(true);
}

void MainToolbarWindowController::checkShowPostItNodeQuideWithCompletion(
    std::function<void()> completion) {
    // With the preference off the completion runs at once, inside this call.
    if (!PreferenceController::displayPostItNoteGuide()) {
        if (completion) completion();
        return;
    }
    // An alert already up (damaged settings, say) is answered first: the
    // guide over it would block it until the guide was done.
    if (QApplication::activeModalWidget()) {
        // The timer has this as its context object, so Qt drops the call if the controller is
        // destroyed first. Each retry starts from the top, reading the preference again and
        // testing for an alert again.
        QTimer::singleShot(kGuideRetryMs, this, [this, completion = std::move(completion)] {
            checkShowPostItNodeQuideWithCompletion(completion);
        });
        return;
    }
    // The guide gets 2 when connectQ9Board is anything but 0, and 1 when it is 0.
    const int64_t board = SXToolController::sharedInstance().connectQ9Board() != 0 ? 2 : 1;
    // The completion is needed in two places, the guide's callback and the fallback after it, so
    // both share one copy instead of one of them holding a moved-from function.
    auto rest = std::make_shared<std::function<void()>>(std::move(completion));
    std::weak_ptr<bool> alive = alive_;
    const bool shown = MainWindowCoordinator::openPostItNotesWithBoard(board, [this, alive, rest] {
        if (!*rest) return;
        // The completion passed by canShowGuide captures the controller, so this check protects
        // that call as well as the use of toolBar_.
        if (auto a = alive.lock(); !a || !*a) {
            qWarning("toolbar: the bar went while the post-it guide was open; start-up stops");
            return;
        }
        // The guide's end opens the notes' help article, as the bar's guide
        // button does, before start-up goes on.
        toolBar_->onClickButtonTag(ToolbarButtonTagGuide);
        (*rest)();
    });
    // Without a guide start-up goes on at once, and no article opens.
    if (!shown && *rest) (*rest)();
}

void MainToolbarWindowController::registerNotification() {
    // A second call keeps the existing observer; otherwise one notification would be handled
    // twice.
    if (magnifierCursorObserver_) return;
    magnifierCursorObserver_ = NotificationCenter::defaultCenter().addObserver(
        kSetMagnifierCursorNotification,
        [this](const Notification&) { receiveSetMagnifierCursorNotification(); });
}

void MainToolbarWindowController::receiveSetMagnifierCursorNotification() {
    if (!magnifier_) return noMagnifier("taking the pointer");
    // From here the lens window takes mouse events itself instead of letting them through.
    magnifier_->setIgnoresMouseEvents(false);
}

void MainToolbarWindowController::noMagnifier(const char* request) {
    // One flag serves all requests, so after the first message a different request is not logged
    // either.
    if (magnifierLogged_) return;
    magnifierLogged_ = true;
    qWarning("toolbar: there is no magnifier in this build (%s)", request);
}

MagnifierWindowController* MainToolbarWindowController::magnifierWindowController() const {
    // The cast relies on the constructor storing a MagnifierOfToolbar in magnifier_. A different
    // MagnifierWindow put there would make it undefined behaviour.
    return magnifier_ ? &static_cast<MagnifierOfToolbar&>(*magnifier_).controller() : nullptr;
}

// ---- The window ------------------------------------------------------------------

QWidget* MainToolbarWindowController::window() const {
    return window_.get();
}

uint64_t MainToolbarWindowController::curToolbarType() const {
    return toolBar_->toolBarType();
}

Rect MainToolbarWindowController::windowFrame() const {
    return windowFrameInScreenSpace(window_.get());
}

// Keeps the size and changes only the origin. If the window really moves, moveEvent follows and
// windowDidMove records the new place.
void MainToolbarWindowController::setWindowFrameOrigin(Point origin) {
    setWindowFrameInScreenSpace(window_.get(), Rect(origin, windowFrame().size));
}

// The recorded origin belongs to the bar's full form, not to whatever height the window has at the
// moment. It is therefore measured from the maxY edge for the types whose height can differ.
void MainToolbarWindowController::windowDidMove() {
    if (!toolBar_) return;  // going away
    const Rect frame = windowFrame();
    const uint64_t type = toolBar_->toolBarType();
    switch (type) {
        case ToolbarTypeMain:
            toolBar_->setLastDefaultWindowOrigin(frame.origin);
            break;
        case ToolbarTypePostItNotesMinibar:
        case ToolbarTypeScreenAnnotation:
        case ToolbarTypeBoard:
            // The height comes from the table for the type, not from the frame: with maxY at 700
            // and a table height of 400, the recorded y is 300 whatever the window's present
            // height.
            toolBar_->setLastDefaultWindowOrigin(
                {frame.minX(),
                 frame.maxY() - MainToolbarViewModel::toolbarSizeWithBoardType(type).height});
            break;
        case ToolbarTypeCollapsed:
            // A collapsed bar at y 500 and 60 high has its maxY at 560, so y is recorded as 464.
            toolBar_->setLastDefaultWindowOrigin({frame.minX(), frame.maxY() - 96});
            break;
        // Other types leave the last recorded origin alone; the notes are still told the new frame
        // below.
        default:
            break;
    }
    noteServices().setTargetToolbarFrame(frame);
}

void MainToolbarWindowController::mouseDown(Point screenPoint) {
    moving_ = true;
    pressPoint_ = screenPoint;
    // The origin at the press is kept beside the pointer's position; mouseDragged needs both,
    // unchanged, for the whole move.
    pressOrigin_ = windowFrame().origin;
}

void MainToolbarWindowController::mouseDragged(Point screenPoint) {
    if (!moving_) return;
    // Worked out from the press each time, not from the last event, so lost or merged move events
    // cause no drift. Pressed at (100, 200) with the origin at (80, 150), a pointer at (130, 190)
    // gives (110, 140).
    setWindowFrameOrigin({pressOrigin_.x + screenPoint.x - pressPoint_.x,
                          pressOrigin_.y + screenPoint.y - pressPoint_.y});
    // Notes are put away while the bar moves, unless the cloud board's working window is visible;
    // mouseUp decides whether they come back.
    if (!MainWindowCoordinator::shareCoordinator().cloudBoardWorkingWindowIsVisible()) {
        noteServices().hideWindows();
    }
    toolBar_->reuestCloseMenuWindow();
}

void MainToolbarWindowController::mouseUp(Point screenPoint) {
    if (!moving_) return;
    moving_ = false;
    // The view model handles the end of the move first, since lastSuperWindowPoint and the frame
    // are both read after it.
    viewModel_.receiveWindowDidMovedNotification();
    const uint64_t type = curToolbarType();
    NoteServices& notes = noteServices();
    // Notes hidden by the drag return only if no mode wants them hidden: a collapsed or annotation
    // bar, cloud working and the hide-memo mode each keep them away.
    if (type != ToolbarTypeCollapsed && type != ToolbarTypeScreenAnnotation &&
        !MainWindowCoordinator::shareCoordinator().enterCloudWorkingBoard() &&
        !notes.enterHideMemoMode()) {
        notes.showAllWindowsButVideo();
    }
    // A bar let go beyond a side comes back whole onto the screen.
    const Rect frame = windowFrame();
    const Point origin = MainToolbarWindowViewModel::originAfterRelease(
        viewModel_.lastSuperWindowPoint(), frame.width(), screenPoint,
        Screens::shared().deepestScreen().frame);
    // The origin is set only when it differs, which spares a needless move; the notes are laid out
    // afterwards, around the bar's final place.
    if (origin != frame.origin) setWindowFrameOrigin(origin);
    notes.layoutAllWindow();
}

void MainToolbarWindowController::miniaturizeCurrentWindow() {
    window_->showMinimized();
}

void MainToolbarWindowController::keepAboveBoards() {
    // A board comes up in front of everything; the bar that drives it must
    // stay reachable above it, with or without a window manager.
    window_->raise();
}

void MainToolbarWindowController::bringToFront() {
    // showNormal undoes miniaturizeCurrentWindow; raising alone would leave a minimised window
    // minimised.
    window_->showNormal();
    window_->raise();
}

// ---- Display change ----------------------------------------------------------------

void MainToolbarWindowController::handleResolutionChanged() {
    const Rect now = Screens::shared().deepestScreen().frame;
    const auto change = MainToolbarWindowViewModel::resolutionChange(preferScreenFrame_, now);
    // Stored before the alert is shown, so a further change is compared with the new frame.
    // Storing and telling are separate answers: when storeFrame is false the old baseline stays
    // for the next comparison.
    if (change.storeFrame) preferScreenFrame_ = now;
    if (!change.tellUser) return;
    (void)AlertController::showAlertWithMessage(localized("MLS_DetectResolutionChangeAndRestart"),
                                                localized("MLS_YesIKnow"));
    noteServices().layoutAllWindow();
}

// ---- Quitting ------------------------------------------------------------------------

void MainToolbarWindowController::terminateProgram() {
    runQuit(false, nullptr);
}

void MainToolbarWindowController::terminateProgramThenInstall(std::function<void()> install) {
    runQuit(true, std::move(install));
}

void MainToolbarWindowController::runQuit(bool install, std::function<void()> installer) {
    // Replacing quit_ destroys the old sequence, so a running one must not be replaced. A finished
    // one may be, which lets a later request start afresh.
    if (quit_ && quit_->isRunning()) {
        qWarning("toolbar: the program is already quitting; the request is ignored");
        return;
    }
    quit_ = makeQuitSequence();
    if (install) {
        quit_->terminateProgramThenInstall(std::move(installer));
    } else {
        quit_->terminateProgram();
    }
}

void MainToolbarWindowController::keepWorkAfterTermination(double seconds) {
    // The quit steps under way (Exit, then the signal) stopped where they
    // were; whatever they left undone is done here.
    quit_ = makeQuitSequence();
    quit_->keepWorkAfterTermination(seconds);
}

// The collaborators are static so that they outlive each sequence and are shared by successive
// ones; the first call creates them.
std::unique_ptr<QuitSequence> MainToolbarWindowController::makeQuitSequence() {
    static ProgramPictureCache cache;
    static ProgramBusyWindow busy;
    static ProgramQuitAlerts alerts;
    static ProgramExit exit;
    static CoordinatorQuitRecording recording(MainWindowCoordinator::shareCoordinator());
    // Made once and kept for later sequences. It is declared before quit_ in the class, so the
    // sequence using it is destroyed first.
    if (!quitBoard_) quitBoard_ = std::make_unique<QuitBoardOfToolbar>(*this);
    QuitApplication& application = quitApplicationForTesting_ ? *quitApplicationForTesting_ : exit;
    // The application and the timings are taken when the sequence is made, so changing either
    // through the test setters affects the next sequence, not one already built.
    return std::make_unique<QuitSequence>(
        QuitCollaborators{cache, recording, *quitBoard_, noteServices(), busy, alerts, application,
                          NotificationCenter::defaultCenter()},
        quitTimings_);
}

}  // namespace sx
