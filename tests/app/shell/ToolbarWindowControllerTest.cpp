// The toolbar's window controller offscreen: start-up, the board in use and
// the requests forwarded to it, changing, closing and minimising boards, the
// screenshot road, the recording button, display changes and quitting. The
// neighbours (notes, cloud board, the coordinator's windows) are fakes that
// record what reaches them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/canvas/Layers/SXCommonShapeLayer.h"
#include "app/canvas/MagnifierWindowController/MagnifierWindowController.h"
#include "app/canvas/SXToolController+Cursor.h"
#include "app/canvas/ScreenWindowController/ScreenWindowControllerKinds.h"
#include "app/canvas/ScreenWindowDrawingModel.h"
#include "app/canvas/Undo/UndoImageStore.h"
#include "app/capture/VXCameraView/ScreenSnapshot.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/notes/SXDragItemWindowModel/SXDragItemWindowModel.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/BusyWindowController/BusyWindowController.h"
#include "app/shell/MainToolbarViewModel/MainToolbarViewModel.h"
#include "app/shell/MainToolbarWindowController/MainToolbarWindowController.h"
#include "app/shell/MainWindowCoordinator/MainWindowCoordinator.h"
#include "app/shell/Neighbours/CloudBoardServices.h"
#include "app/shell/Neighbours/NoteServices.h"
#include "app/shell/Q9HardwareService/Q9HardwareService.h"
#include "app/shell/SXAlertMsgWindowController/SXAlertMsgWindowController.h"
#include "app/shell/WindowController+Additions.h"
#include "platform/Error.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/Screens.h"
#include "platform/SettingsDomain.h"
#include "tests/app/canvas/TextTestSupport.h"
#include "tests/support/FakeScreenGrabber.h"
#include "tests/support/FakeUsbBoard.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/WarningCapture.h"

namespace sx::test {
namespace {

ScreenInfo screenOf(Rect frame, Rect visible) {
    ScreenInfo s;
    s.name = "test";
    s.frame = frame;
    s.visibleFrame = visible;
    s.depth = 24;
    s.primary = true;
    return s;
}

// Notes kept in memory: what was added, and how often the windows were
// shown or hidden. A stored note reports on a later turn, as a note window does.
class RecordingNotes final : public NoteServices {
public:
    // The waiting report is taken out of its member first, so it serves one note and a second note
    // cannot call it again. A refused note reports false and returns false at once; an accepted
    // one reports true on a later turn.
    bool addNote(const NewPostItNote& note) override {
        auto report = std::exchange(nextSaveReport, nullptr);
        if (refuse) {
            if (report) report(false);
            return false;
        }
        added.push_back(note);
        // The lambda holds the report by copy, since the local variable is gone when it runs. The
        // notification goes out before the report.
        runLater([report] {
            NotificationCenter::defaultCenter().post(kFinishSavingDataToLocal);
            if (report) report(true);
        });
        return true;
    }
    // Has to be called before the note it is meant for is added; a second call before that
    // replaces the first report.
    void reportNextNoteSave(std::function<void(bool)> report) override {
        nextSaveReport = std::move(report);
    }
    std::function<void(bool)> nextSaveReport;
    bool canAddPostItNoteForType(int64_t) const override { return true; }
    void showWindows() override { ++shown; }
    // Counted together with showWindows(), because these tests only ask whether the notes were
    // shown.
    void showAllWindowsButVideo() override { ++shown; }
    void hideWindows() override { ++hidden; }
    uint64_t collectedStrokeCount() const override { return strokes; }
    // The board in use each time the notes' buttons were brought up to date.
    void updateWindowControllerToolbarButtons() override {
        buttonsRefreshedWithBoard.push_back(PreferenceController::nowUseBoardType());
    }

    std::vector<NewPostItNote> added;
    // A list and not a count, because the order matters: the last refresh after a board is
    // minimised has to see board kind 0.
    std::vector<uint64_t> buttonsRefreshedWithBoard;
    int shown = 0, hidden = 0;
    // The number of collected strokes the notes report. At 0 there is nothing to send.
    uint64_t strokes = 0;
    bool refuse = false;
};

class RecordingCloud final : public CloudBoardServices {
public:
    void insertPhoto(const std::string& accountID, const std::string& roomID,
                     const std::string& imageBase64,
                     std::function<void(bool, std::string)> completion) override {
        // The call is recorded at once and the answer follows on a later turn. The text goes along
        // with success too; it matters only when the upload fails, and is then shown to the user
        // word for word.
        calls.push_back({accountID, roomID, imageBase64});
        // The real completion arrives on the request queue's thread.
        runLater([this, completion] { completion(succeed, "the room is full"); });
    }
    struct Call {
        std::string accountID, roomID, imageBase64;
    };
    std::vector<Call> calls;
    // Read when the answer is sent, not when the call comes in, so a test sets it before the main
    // loop turns.
    bool succeed = true;
};

// Serves as the snapshot overlay and also as the plain window of the pre-recording settings. Being
// visible is just a flag; nothing is drawn.
class FakeWindow : public SnapshotWindow {
public:
    void showWindow() override { visible = true; }
    void makeKeyAndOrderFront() override { visible = true; }
    void orderOut() override { visible = false; }
    void close() override { visible = false; }
    bool isVisible() const override { return visible; }
    Rect frame() const override { return frameValue; }
    bool writeToPasteBoard() const override { return copy; }
    // As the overlay does: it goes, then tells its delegate.
    void cancelAndCloseSnapshot() override {
        visible = false;
        // The delegate is stored as the general picker type, so the cast finds out whether it also
        // takes snapshot messages; without one nobody is told. The controller may drop this
        // overlay during the call, so no member is touched after it.
        if (auto* d = dynamic_cast<SnapshotWindowDelegate*>(delegate)) {
            d->snapshotWindowControllerCancel(*this);
        }
    }
    PickerWindowDelegate* delegate = nullptr;
    bool visible = false;
    // What the overlay answers when asked whether the shot is meant for the clipboard. The factory
    // fills it in from nextCopies.
    bool copy = false;
    Rect frameValue{{10, 20}, {300, 200}};
};

// Keeps the frame it is assigned, which is how the recording tests learn the region that was
// chosen.
class FakeRegion final : public RectangleWindow {
public:
    void showWindow() override { visible = true; }
    void close() override { visible = false; }
    bool isVisible() const override { return visible; }
    void updateWindowFrame(const Rect& frame) override { assigned = frame; }
    Rect assignFrame() const override { return assigned; }
    bool visible = false;
    Rect assigned;
};

class FakeRecordingBar final : public VideoRecordPlayWindow {
public:
    // The count belongs to the factories, so it can still be read after the window itself is gone.
    explicit FakeRecordingBar(int& stops) : stops_(stops) {}
    void showWindow() override { visible = true; }
    bool isVisible() const override { return visible; }
    // Recording from the moment it exists, so opening this window is enough for the coordinator to
    // report a running recording.
    bool isRecording() const override { return true; }
    void startOrStopRecording() override { ++stops_; }
    bool visible = false;

private:
    int& stops_;
};

class FakeRoom final : public CloudBoardWorkingWindow {
public:
    void showWindow() override { visible = true; }
    bool isVisible() const override { return visible; }
    // The recording test with a room open expects the region to take exactly this frame.
    Rect frame() const override { return {{100, 50}, {800, 600}}; }
    bool visible = false;
};

class FakeFactories final : public CoordinatorWindowFactories {
public:
    // Makes only the snapshot overlay and answers null for other kinds. The caller owns the
    // window; the plain pointer kept here is good only as long as the caller holds it.
    std::unique_ptr<CoordinatedWindow> makePickerWindow(
        CoordinatedWindowKind kind, PickerWindowDelegate* delegate,
        const PickerWindowOptions& options) override {
        if (kind != CoordinatedWindowKind::Snapshot) return nullptr;
        ++snapshotsMade;
        lastOptions = options;
        lastDelegate = delegate;
        auto window = std::make_unique<FakeWindow>();
        window->copy = nextCopies;
        window->delegate = delegate;
        lastSnapshot = window.get();
        return window;
    }
    std::unique_ptr<CoordinatedWindow> makeVideoRecordSettingsWindow(
        VideoRecordWindowDelegate*) override {
        ++settingsMade;
        return std::make_unique<FakeWindow>();
    }
    std::unique_ptr<RectangleWindow> makeRectangleWindow() override {
        ++regionsMade;
        auto region = std::make_unique<FakeRegion>();
        lastRegion = region.get();
        return region;
    }
    std::unique_ptr<VideoRecordPlayWindow> makeVideoRecordPlayWindow(
        VideoRecordWindowDelegate*) override {
        return std::make_unique<FakeRecordingBar>(stops);
    }
    std::unique_ptr<CloudBoardWorkingWindow> makeCloudBoardWorkingWindow() override {
        return std::make_unique<FakeRoom>();
    }

    // The counts also protect the plain pointers below: a count raised by the current step shows
    // that the pointer belongs to a new window.
    int snapshotsMade = 0, settingsMade = 0, regionsMade = 0, stops = 0;
    bool nextCopies = false;
    PickerWindowOptions lastOptions;
    PickerWindowDelegate* lastDelegate = nullptr;
    FakeWindow* lastSnapshot = nullptr;  // owned by whoever holds the overlay
    // Not owned, so it may be read only while the region window is still open.
    FakeRegion* lastRegion = nullptr;
};

// The bar's commands as far as these tests need them: every press is
// recorded, and the minimise button minimises, as the real command does.
class RecordingCommands final : public MainToolbarCommandHandler {
public:
    explicit RecordingCommands(MainToolbarWindowController& owner) : owner_(owner) {}
    // Apart from the minimise button, tags are recorded without their effect. A test can see that
    // another screenshot was asked for without one being started.
    void onClickButtonTag(MainToolbarViewController* bar, uint64_t tag) override {
        tags.push_back(tag);
        if (tag == ToolbarButtonTagMinimizeBoard)
            owner_.mainToolbarViewControllerDidMinimizeBoard(bar);
    }
    void onChooseBoardMenuCommand(MainToolbarViewController*, const BoardMenuChoice& c) override {
        // Keeps the command alone; the value that travels with it is not looked at here.
        choices.push_back(c.command);
    }
    std::vector<uint64_t> tags;
    std::vector<BoardMenuCommand> choices;

private:
    MainToolbarWindowController& owner_;
};

// Counts in place of ending the process, so the lines after terminateProgram() still run and can
// check what happened before the end.
class CountingExit final : public QuitApplication {
public:
    void terminate() override { ++terminations; }
    int terminations = 0;
};

// The busy window need not exist yet, so a null pointer counts as not shown.
bool busyShown() {
    BusyWindow* window = BusyWindowController::sharedInstance().window();
    return window && window->isVisible();
}

// Filled with one colour, because a new QImage of a given size starts with undefined pixels.
QImage imageOf(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

// SetUp makes the controller but does not load its window. A test that needs the bar on the screen
// calls windowDidLoad() itself.
class ToolbarWindow : public ::testing::Test {
protected:
    void SetUp() override {
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        // The defaults are not registered in this fixture, so the values that drawing depends on
        // are set by hand. Object type 4 is the rectangle that drawOn() draws.
        PreferenceController::setPenSize(3);
        PreferenceController::setPenColor(4);
        PreferenceController::setInsertObjectType(4);
        ASSERT_TRUE(undoFolder.isValid());
        UndoImageStore::shared().setFolder(undoFolder.path().toStdString());
        Screens::shared().setScreensForTesting(
            {screenOf(Rect(0, 0, 1440, 900), Rect(0, 0, 1440, 900))});
        presenter = std::make_shared<ScriptedAlertPresenter>();
        AlertController::setPresenterForTesting(presenter);
        notes = std::make_shared<RecordingNotes>();
        setNoteServices(notes);
        cloud = std::make_shared<RecordingCloud>();
        setCloudBoardServices(cloud);
        factories = std::make_shared<FakeFactories>();
        MainWindowCoordinator::shareCoordinator().setWindowFactories(factories);
        SXToolController::sharedInstance().setConnectQ9Board(SXToolController::kQ9BoardNotSeen);
        // Made after the screens and services are in place: its preferred screen frame is already
        // the 1440 by 900 of the test screen before any window is loaded.
        controller = std::make_unique<MainToolbarWindowController>();
        commands = std::make_unique<RecordingCommands>(*controller);
        controller->toolBarViewController()->setCommandHandler(commands.get());
        // Set before a test can run the start-up, which asks whether the writing board is plugged
        // in.
        controller->setUsbProbeForTesting([](uint16_t, uint16_t) { return false; });
        controller->toolBarViewController()->viewWillAppear();
    }
    void TearDown() override {
        // Alerts still pending are given time to end under the scripted presenter, before it is
        // taken away below.
        waitUntil([] { return AlertController::sharedController().alerts().empty(); }, 2);
        SXAlertMsgWindowController::sharedWindowController().hideCenterMsg();
        auto& coordinator = MainWindowCoordinator::shareCoordinator();
        // The coordinator outlives the test, so the windows it got from the fake factories are
        // closed while the objects they report to still exist.
        coordinator.closeVideoRecordRelatedWindow();
        coordinator.closeCloudBoardRelatedWindow();
        // The controller goes before the commands, because its bar holds a plain pointer to them.
        controller.reset();
        commands.reset();
        SXTempWhiteboardScreenWindowController::releaseSharedWindowController();
        coordinator.setWindowFactories(nullptr);
        // Also takes down a busy window that a test left up when it ended early.
        BusyWindowController::endBusy();
        setNoteServices(nullptr);
        setCloudBoardServices(nullptr);
        AlertController::setPresenterForTesting(nullptr);
        Screens::shared().clearScreensForTesting();
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    }

    // Stores the kind and nothing more: no board is shown. The controller follows this value when
    // it is next asked for the board in use.
    void useBoard(uint64_t type) { ASSERT_TRUE(PreferenceController::setNowUseBoardType(type)); }

    // A rectangle drawn on the board, as a drag of the shape tool does.
    void drawOn(ScreenWindowController& board, Point from = {100, 100}, Point to = {300, 250}) {
        // The shape tool is in force only for the drag, and the earlier tool comes back
        // afterwards, so drawing does not disturb the tool a test has chosen. The default drag
        // from (100, 100) to (300, 250) gives a rectangle 200 wide.
        const uint64_t tool = PreferenceController::toolState();
        PreferenceController::setToolState(tool::kInsertShape);
        auto& vm = board.screenWindowViewModel();
        vm.onMouseDownForPoint(from);
        vm.onMouseDragForPoint(to);
        vm.onMouseUpForPoint(to, 1);
        PreferenceController::setToolState(tool);
    }

    // The boards reached through the controller itself. The temporary whiteboard is shared and not
    // among them, so tests that need it name it separately.
    std::vector<ScreenWindowController*> permanentBoards() const {
        return {controller->basisScreenWindowController(),
                controller->whiteboardScreenWindowController(),
                controller->blackboardScreenWindowController(),
                controller->discussionBoardWindowController()};
    }
    // Asks isHidden() and not isVisible(): a child widget is visible only once its window is, and
    // many of these tests do not show the bar's window. A missing view fails the test and reads as
    // not hidden.
    bool barButtonsHidden() const {
        QWidget* center = controller->toolBarViewController()->centerContentView();
        EXPECT_NE(center, nullptr) << "the bar is built";
        return center && center->isHidden();
    }

    QTemporaryDir undoFolder;
    std::shared_ptr<ScriptedAlertPresenter> presenter;
    std::shared_ptr<RecordingNotes> notes;
    std::shared_ptr<RecordingCloud> cloud;
    std::shared_ptr<FakeFactories> factories;
    std::unique_ptr<MainToolbarWindowController> controller;
    std::unique_ptr<RecordingCommands> commands;
};

// ---- Start-up --------------------------------------------------------------------

TEST_F(ToolbarWindow, StartsWithTheBoardsHiddenAndTheBarAgainstTheRightEdge) {
    for (ScreenWindowController* board : permanentBoards()) {
        EXPECT_FALSE(board->isVisible()) << "board kind " << board->boardType();
        EXPECT_EQ(board->delegate(), controller.get());
    }
    bool probedWhileShown = false;
    // The probe notes whether the bar's window was up at the moment of the question and answers
    // no, so the start-up goes on without the writing board.
    controller->setUsbProbeForTesting([&](uint16_t vendor, uint16_t product) {
        EXPECT_EQ(vendor, 0x256C);
        EXPECT_EQ(product, 0x5101);
        probedWhileShown = controller->window()->isVisible();
        return false;
    });
    // Loading shows the bar at once and leaves the rest to a later turn. Right after this call the
    // notes must be untouched; only after the wait below may they be shown and the USB question
    // have been asked.
    controller->windowDidLoad();
    EXPECT_EQ(controller->window()->windowTitle(), "Scribbix");
    EXPECT_TRUE(controller->window()->isVisible());
    const Rect frame = controller->windowFrame();
    // The bar touches the right edge of the 1440 wide screen and is centred on half of its 900
    // points.
    EXPECT_EQ(frame.maxX(), 1440);
    EXPECT_EQ(frame.height(), 642) << "the writing board was never seen";
    EXPECT_EQ(frame.midY(), 450);
    EXPECT_EQ(notes->shown, 0) << "nothing of the notes before the bar shows";

    ASSERT_TRUE(waitUntil([&] { return notes->shown > 0; }, 5)) << "the deferred step ran";
    EXPECT_TRUE(probedWhileShown) << "the USB question waits until the bar is up";
    EXPECT_EQ(controller->curToolbarType(), ToolbarTypeMain);
    for (ScreenWindowController* board : permanentBoards()) EXPECT_FALSE(board->isVisible());
}

TEST_F(ToolbarWindow, AnAttachedWritingBoardIsListenedToAndMarksTheBarConnectedOnlyWhenTaken) {
    struct Case {
        const char* name;
        // What the USB probe answers, which is separate from the faults the fake board shows once
        // somebody tries to use it.
        bool attached;
        test::FakeUsbBoard::Faults faults;
        int64_t connected;
        bool rebuilt;
    };
    const Case cases[] = {
        {"taken", true, {}, SXToolController::kQ9BoardConnected, true},
        {"interface busy", true, {.claim = true}, SXToolController::kQ9BoardNotSeen, false},
        {"node not opened", true, {.open = true}, SXToolController::kQ9BoardNotSeen, false},
        {"not attached", false, {}, SXToolController::kQ9BoardNotSeen, false},
    };
    // Every row starts from a board not seen and a collapsed bar, so a connected state and a main
    // bar afterwards can only come from this row. With the interface busy the probe still says
    // yes, yet the state stays not seen and the bar stays collapsed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SXToolController::sharedInstance().setConnectQ9Board(SXToolController::kQ9BoardNotSeen);
        // The service takes the backend over. The reference remains good because the service lives
        // to the end of the round.
        auto backend = std::make_unique<test::FakeUsbBoard>();
        test::FakeUsbBoard& board = *backend;
        // The fake board is attached in every row, even in the one named not attached. There it is
        // only the probe's no that keeps the listener from being started.
        board.attach(0x0105, test::FakeUsbBoard::kBoard, c.faults);
        Q9HardwareService service({std::move(backend)});
        controller->setQ9ServiceForTesting(&service);
        controller->setUsbProbeForTesting([&](uint16_t, uint16_t) { return c.attached; });
        controller->toolBarViewController()->updateToolBarWithType(ToolbarTypeCollapsed);
        int completions = 0;
        bool answer = false;
        controller->checkHandwareConnectWithCompletion([&](bool ok) {
            ++completions;
            answer = ok;
        });
        // Checked without turning the main loop, so the completion has to run before the call
        // returns, and exactly once.
        EXPECT_EQ(completions, 1);
        EXPECT_TRUE(answer) << "start-up goes on in every case";
        EXPECT_EQ(SXToolController::sharedInstance().connectQ9Board(), c.connected);
        EXPECT_EQ(controller->curToolbarType(), c.rebuilt ? ToolbarTypeMain : ToolbarTypeCollapsed);
        EXPECT_EQ(board.calls().empty(), !c.attached) << "no board, no listener";
        // The service is destroyed at the end of the round, so the controller has to let go of it
        // first.
        controller->setQ9ServiceForTesting(nullptr);
    }
    SXToolController::sharedInstance().setConnectQ9Board(SXToolController::kQ9BoardNotSeen);
}

// ---- The board in use ---------------------------------------------------------------

TEST_F(ToolbarWindow, TheBoardInUseFollowsNowUseBoardType) {
    // Kinds 0, 5 and 7 have no board here and give null, so code that asks for the board in use
    // has to expect that. Kind 6 is the shared temporary whiteboard, which is not one of the
    // controller's own.
    const struct {
        uint64_t type;
        ScreenWindowController* board;
    } cases[] = {
        {0, nullptr},
        {1, controller->basisScreenWindowController()},
        {2, controller->whiteboardScreenWindowController()},
        {3, controller->blackboardScreenWindowController()},
        {4, controller->discussionBoardWindowController()},
        {5, nullptr},
        {6, &SXTempWhiteboardScreenWindowController::sharedWindowController()},
        {7, nullptr},
    };
    for (const auto& c : cases) {
        useBoard(c.type);
        EXPECT_EQ(controller->curScreenWindowController(), c.board) << "board kind " << c.type;
    }
}

TEST_F(ToolbarWindow, BoardRequestsReachTheBoardInUseAndNothingWithoutOne) {
    ScreenWindowController& white = *controller->whiteboardScreenWindowController();
    MainToolbarViewController* bar = controller->toolBarViewController();
    for (uint64_t type : {uint64_t(0), uint64_t(5)}) {
        // The whiteboard gets an object although it is not in use. A request sent to the wrong
        // board would take that object away and so be noticed.
        drawOn(white);
        useBoard(type);
        EXPECT_FALSE(controller->mainToolbarViewControllerCanUndo(bar)) << type;
        EXPECT_FALSE(controller->mainToolbarViewControllerAskObjectInBoard(bar)) << type;
        controller->mainToolbarViewControllerDidUndo(bar);
        controller->mainToolbarViewControllerDidClearScreen(bar);
        controller->mainToolbarViewControllerDidDeleteSelectedObject(bar);
        controller->mainToolbarViewControllerDidClearBoardData(bar);
        controller->mainToolbarViewControllerDidInsertGraph(bar);
        EXPECT_TRUE(white.hasMapObject()) << "no request reached a board, kind " << type;
        EXPECT_FALSE(SXAlertMsgWindowController::sharedWindowController().window()->isVisible());
        useBoard(2);
        // Emptied so that the next round, and the undo check after the loop, begin with no objects
        // on the board.
        white.resetAllData();
    }

    useBoard(2);
    drawOn(white);
    EXPECT_TRUE(controller->mainToolbarViewControllerAskObjectInBoard(bar));
    EXPECT_TRUE(controller->mainToolbarViewControllerCanUndo(bar));
    controller->mainToolbarViewControllerDidUndo(bar);
    // The object may disappear on a later turn, so undo, clear and delete are waited for and not
    // checked at once.
    EXPECT_TRUE(waitUntil([&] { return !white.hasMapObject(); }, 2)) << "undo reached it";
    drawOn(white);
    controller->mainToolbarViewControllerDidClearScreen(bar);
    EXPECT_TRUE(waitUntil([&] { return !white.hasMapObject(); }, 2)) << "clear reached it";
    controller->mainToolbarViewControllerDidInsertGraph(bar);
    EXPECT_TRUE(SXAlertMsgWindowController::sharedWindowController().window()->isVisible())
        << "the board's insert hint shows";
    SXAlertMsgWindowController::sharedWindowController().hideCenterMsg();

    // The selected object is deleted.
    drawOn(white);
    // The selection in the view model decides what is deleted. Index 0 is the rectangle just
    // drawn, since the clear before it left the board empty.
    white.screenWindowViewModel().selectedShapeLayerIndex = 0;
    controller->mainToolbarViewControllerDidDeleteSelectedObject(bar);
    EXPECT_TRUE(waitUntil([&] { return !white.hasMapObject(); }, 2)) << "delete reached it";
}

TEST_F(ToolbarWindow, InsertingAShapeWhileRecordingDoesNothing) {
    MainWindowCoordinator::shareCoordinator().openVideoRecordPlayWindowWithDelegate(nullptr);
    ASSERT_TRUE(MainWindowCoordinator::shareCoordinator().isVideoRecording());
    // Without a board in use the hint would not show in any case. A board is chosen so that its
    // absence can be put down to the recording.
    useBoard(2);
    ASSERT_FALSE(SXAlertMsgWindowController::sharedWindowController().window()->isVisible());
    controller->mainToolbarViewControllerDidInsertGraph(controller->toolBarViewController());
    EXPECT_FALSE(SXAlertMsgWindowController::sharedWindowController().window()->isVisible());
}

// ---- Changing, closing and minimising boards ---------------------------------------------

TEST_F(ToolbarWindow, ChangingToABoardShowsItOrStartsTheDiscussionFromAScreenshot) {
    MainToolbarViewController* bar = controller->toolBarViewController();
    controller->windowDidLoad();
    // The kind is stored before the change is asked for: the request itself carries only the
    // objects and relies on the stored kind to find its board.
    useBoard(2);
    controller->mainToolbarViewControllerDidChangeBoardWithDrawingModels(bar, {});
    EXPECT_TRUE(controller->whiteboardScreenWindowController()->isVisible());
    EXPECT_FALSE(controller->basisScreenWindowController()->isVisible());

    // A board note reopened brings its objects.
    ScreenWindowController& black = *controller->blackboardScreenWindowController();
    drawOn(black);
    // The objects are taken before the reset, so afterwards they exist in this list alone, as they
    // would in a stored note. Finding exactly one on the board again shows that they came from the
    // list.
    const DrawingModelList models = black.screenWindowViewModel().curWindowDrawingModels();
    ASSERT_EQ(models.size(), 1u);
    black.resetAllData();
    useBoard(3);
    controller->mainToolbarViewControllerDidChangeBoardWithDrawingModels(bar, models);
    EXPECT_TRUE(black.isVisible());
    EXPECT_EQ(black.screenWindowViewModel().curWindowDrawingModels().size(), 1u);

    // The discussion board opens on a screenshot overlay, not on its window.
    useBoard(4);
    controller->mainToolbarViewControllerDidChangeBoardWithDrawingModels(bar, {});
    EXPECT_FALSE(controller->discussionBoardWindowController()->isVisible());
    EXPECT_EQ(factories->snapshotsMade, 1);
    EXPECT_EQ(factories->lastOptions.alertMessage,
              localized("MLS_ScreenshotForDiscussionAlertMsg"));
    // The cast gives the address of the picker delegate base, which is the pointer the factory was
    // handed.
    EXPECT_EQ(factories->lastDelegate, static_cast<PickerWindowDelegate*>(controller.get()));
    EXPECT_TRUE(controller->mainToolbarViewControllerAskSnapWindowIsVisible(bar));
    EXPECT_TRUE(barButtonsHidden());
    EXPECT_GT(notes->hidden, 0);
}

TEST_F(ToolbarWindow, ClosingHidesEveryBoardAndKeepsWhatTheyHold) {
    useBoard(2);
    ScreenWindowController& white = *controller->whiteboardScreenWindowController();
    drawOn(white);
    white.showWindow();
    // Boards that are not in use are shown as well, so closing has to go through all of them and
    // not only the current one.
    controller->blackboardScreenWindowController()->showWindow();
    SXTempWhiteboardScreenWindowController::sharedWindowController().showWindow();
    controller->mainToolbarViewControllerDidCloseBoard(controller->toolBarViewController());
    for (ScreenWindowController* board : permanentBoards()) EXPECT_FALSE(board->isVisible());
    EXPECT_FALSE(SXTempWhiteboardScreenWindowController::sharedWindowController().isVisible());
    EXPECT_EQ(PreferenceController::nowUseBoardType(), 0u);
    EXPECT_TRUE(white.hasMapObject()) << "closing keeps the board's content";
}

TEST_F(ToolbarWindow, MinimisingABoardMakesTheNoteOfItsKind) {
    // Kinds 2, 3, 4 and 6 hand over their own objects, so the rectangle arrives as a rectangle.
    // Kind 1 hands over a single picture in its place, which makes its note a discussion note.
    // Kind 6 shares note type and title with the whiteboard, kind 2.
    const struct {
        uint64_t boardType;
        int64_t noteType;
        const char* title;
        bool boardsOwnModels;  // else one picture of the board
    } cases[] = {
        {2, kPostItNoteBoard, "MLS_WhiteBoard", true},
        {3, kPostItNoteBlackboard, "MLS_BlackBoard", true},
        {4, kPostItNoteDiscussion, "MLS_WhiteBoardForDiscuss", true},
        {6, kPostItNoteBoard, "MLS_WhiteBoard", true},
        {1, kPostItNoteDiscussion, "MLS_WhiteBoardForDiscuss", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.boardType);
        notes->added.clear();
        useBoard(c.boardType);
        // Fetched before minimising, because afterwards the stored kind is 0 and the controller
        // would answer null.
        ScreenWindowController& board = *controller->curScreenWindowController();
        drawOn(board);
        board.showWindow();
        controller->mainToolbarViewControllerDidMinimizeBoard(controller->toolBarViewController());
        ASSERT_EQ(notes->added.size(), 1u);
        const NewPostItNote& note = notes->added.front();
        EXPECT_EQ(note.postItNoteType, c.noteType);
        EXPECT_EQ(note.windowTitle, localized(c.title));
        EXPECT_EQ(note.screenSize, (Size{1440, 900}));
        ASSERT_EQ(note.drawingModels.size(), 1u);
        EXPECT_EQ(note.drawingModels.front()->drawingObjectType,
                  c.boardsOwnModels ? DrawingObjectType::Rectangle : DrawingObjectType::BoardImage);
        EXPECT_FALSE(board.isVisible()) << "the board is closed";
        EXPECT_EQ(PreferenceController::nowUseBoardType(), 0u);
        // The new note is shown while the board is still in use; with none
        // in use afterwards its edit and save buttons must come back.
        ASSERT_FALSE(notes->buttonsRefreshedWithBoard.empty());
        EXPECT_EQ(notes->buttonsRefreshedWithBoard.back(), 0u);
        useBoard(c.boardType);
        if (c.boardType != 6) {
            EXPECT_FALSE(board.hasMapObject()) << "the board starts empty next time";
        } else {
            // The temporary whiteboard is never reset by the toolbar.
            board.resetAllData();
        }
    }
}

TEST_F(ToolbarWindow, ABoardMinimisedWhileATextIsTypedKeepsTheTextInItsNoteAndItsPicture) {
    useBoard(2);
    ScreenWindowController& board = *controller->whiteboardScreenWindowController();
    board.showWindow();
    ScreenWindowViewModel& vm = board.screenWindowViewModel();
    PreferenceController::setToolState(tool::kText);
    // One click with the text tool opens the editor. The text is typed but not finished by another
    // click, so minimising itself has to end the editing before it collects the objects.
    vm.onMouseDownForPoint({100, 500});
    vm.onMouseUpForPoint({100, 500}, 1);
    ASSERT_NE(vm.textEditRectangleView(), nullptr);
    test::typeText(vm.textEditRectangleView(), "Hello");

    controller->mainToolbarViewControllerDidMinimizeBoard(controller->toolBarViewController());
    ASSERT_EQ(notes->added.size(), 1u);
    const NewPostItNote& note = notes->added.front();
    ASSERT_EQ(note.drawingModels.size(), 1u);
    EXPECT_EQ(note.drawingModels.front()->displayString, "Hello");
    // The picture shows the text as the board shows it once typing ends:
    // its letters, without the editor's frame or the selection's handles.
    const QImage picture = QImage::fromData(note.imageData, "PNG");
    ASSERT_FALSE(picture.isNull());
    const QColor ink = *SXToolController::sharedInstance().systemPenColor();
    const QColor handle = SXCommonShapeLayer::colorWithHex(SXCommonShapeLayer::kHandleColor);
    int letters = 0, handles = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            // Adds up the differences of the three channels and accepts a sum below 60, which
            // leaves room for smoothed edges. A pixel off by 19 in each channel gives 57 and
            // counts; one off by 20 gives 60 and does not.
            const auto near = [&](const QColor& w) {
                return std::abs(c.red() - w.red()) + std::abs(c.green() - w.green()) +
                           std::abs(c.blue() - w.blue()) <
                       60;
            };
            letters += near(ink);
            handles += near(handle);
        }
    }
    EXPECT_GT(letters, 20) << "the text is not in the note's picture";
    EXPECT_EQ(handles, 0) << "the selection's handles are in the note's picture";
}

TEST_F(ToolbarWindow, MinimisingAnEmptyBoardOnlyClosesIt) {
    // Nothing is drawn here, which is what separates this from the tests above: the board still
    // closes and the kind still returns to 0, but no note is made.
    useBoard(3);
    controller->blackboardScreenWindowController()->showWindow();
    controller->mainToolbarViewControllerDidMinimizeBoard(controller->toolBarViewController());
    EXPECT_TRUE(notes->added.empty());
    EXPECT_FALSE(controller->blackboardScreenWindowController()->isVisible());
    EXPECT_EQ(PreferenceController::nowUseBoardType(), 0u);
}

TEST_F(ToolbarWindow, ABoardTheNotesRefuseKeepsItsContent) {
    WarningCapture warnings;
    // With this set, addNote() returns false. The board must then not be emptied, since its
    // objects would exist nowhere else.
    notes->refuse = true;
    useBoard(2);
    ScreenWindowController& white = *controller->whiteboardScreenWindowController();
    drawOn(white);
    controller->mainToolbarViewControllerDidMinimizeBoard(controller->toolBarViewController());
    EXPECT_TRUE(white.hasMapObject());
    EXPECT_TRUE(warnings.contains("was not turned into a note"));
}

// ---- Board notes of several pages ---------------------------------------------------------

// The rectangles of these tests differ in width, which tells their pages apart.
double widthOf(const ScreenWindowDrawingModel& model) {
    // The frame spans the two end points of the drag, so a drag from x 100 to x 250 gives a width
    // of exactly 150.
    return model.coverFrameBetweenPoins().width();
}

// The page and the width of every object of a note, in the note's order.
std::vector<std::pair<uint64_t, double>> pagesAndWidths(const DrawingModelList& models) {
    // A list of pairs, so that one comparison covers the page numbers, the widths and the order of
    // the objects.
    std::vector<std::pair<uint64_t, double>> found;
    for (const auto& model : models) found.emplace_back(model->pageIndex, widthOf(*model));
    return found;
}

// The page on show moves to the front and the others follow in their old order. Pages of 150, 200
// and 250 minimised from the second become 200, 150, 250 in the note. Reopening starts on that
// first page, so the user sees what was on show before.
TEST_F(ToolbarWindow, AMinimisedBoardKeepsEveryPageAndReopensOnThePageThatWasOnShow) {
    // Each page holds one rectangle of its own width (0: the page is empty);
    // the board is minimised while page `onShow` (from 0) is on show.
    const struct {
        std::vector<double> widths;
        uint64_t onShow;
        std::vector<double> notePages;  // the rectangles of the note's pages, in order
    } cases[] = {
        {{150, 200, 250}, 0, {150, 200, 250}},
        {{150, 200, 250}, 1, {200, 150, 250}},
        {{150, 200, 250}, 2, {250, 150, 200}},
        // Empty pages are left out; when the page on show is empty, the
        // first page with objects comes first.
        {{150, 0, 250}, 2, {250, 150}},
        {{150, 0, 250}, 1, {150, 250}},
    };
    MainToolbarViewController* bar = controller->toolBarViewController();
    ScreenWindowController& board = *controller->whiteboardScreenWindowController();
    for (const auto& c : cases) {
        SCOPED_TRACE("page " + std::to_string(c.onShow) + " on show of " +
                     ::testing::PrintToString(c.widths));
        notes->added.clear();
        useBoard(2);
        board.showWindow();
        SXScreenToolBarWindowController* pages = board.toolbarWindowController();
        ASSERT_NE(pages, nullptr);
        for (size_t i = 0; i < c.widths.size(); ++i) {
            // The board starts with one page, so pages are inserted only from the second width on.
            // An inserted page is the one on show, and the drawing that follows lands on it.
            if (i > 0) pages->onClickInsertPage();
            if (c.widths[i] > 0) drawOn(board, {100, 100}, {100 + c.widths[i], 250});
        }
        // Filling the pages ended on the last one, so the test goes back to the start and turns
        // forward as often as the row says.
        pages->onClickStartPage();
        for (uint64_t i = 0; i < c.onShow; ++i) pages->onClickNextPage();

        controller->mainToolbarViewControllerDidMinimizeBoard(bar);
        ASSERT_EQ(notes->added.size(), 1u) << "the board did not become a note";
        const NewPostItNote note = notes->added.front();
        std::vector<std::pair<uint64_t, double>> expected;
        // The pages of the note are numbered from 0 without gaps, even where an empty page was
        // left out: widths 150, 0 and 250 with the third on show give 250 on page 0 and 150 on
        // page 1.
        for (size_t i = 0; i < c.notePages.size(); ++i) expected.emplace_back(i, c.notePages[i]);
        EXPECT_EQ(pagesAndWidths(note.drawingModels), expected);
        // The picture is of the note's first page: its rectangle, 30 points around.
        EXPECT_EQ(QImage::fromData(note.imageData, "PNG").width(), int(c.notePages.front()) + 60);
        EXPECT_FALSE(board.hasMapObject()) << "the board was emptied into the note";

        // Taken back, the board opens on the note's first page as page 1,
        // and turning the pages shows the others in their order.
        useBoard(2);
        controller->mainToolbarViewControllerDidChangeBoardWithDrawingModels(bar,
                                                                             note.drawingModels);
        // Asked for again after the board has been reopened, so that no pointer from before the
        // minimising is used.
        pages = board.toolbarWindowController();
        ASSERT_NE(pages, nullptr);
        EXPECT_EQ(pages->curPage(), 0u);
        EXPECT_EQ(pages->totalPage(), c.notePages.size());
        for (size_t page = 0; page < c.notePages.size(); ++page) {
            // Page 0 is already on show after reopening, so the page is turned only from the
            // second round on.
            if (page > 0) pages->onClickNextPage();
            const DrawingModelList shown = board.screenWindowViewModel().curWindowDrawingModels();
            ASSERT_EQ(shown.size(), 1u) << "page " << page;
            EXPECT_EQ(widthOf(*shown.front()), c.notePages[page]) << "page " << page;
        }
        controller->mainToolbarViewControllerDidCloseBoard(bar);
        // Closing keeps the content, so the board is emptied by hand; the next row counts on
        // starting with a single empty page.
        board.resetAllData();
    }
}

// Notes stored before notes kept every page hold the objects of the page on
// show alone, each carrying the page it had on its board; such a note comes
// back as one page with all of them.
TEST_F(ToolbarWindow, ABoardNoteOfAnEarlierVersionReopensAsOnePage) {
    const struct {
        const char* file;
        std::vector<uint64_t> storedPages;
    } fixtures[] = {
        // Two rectangles drawn on page 2 and minimised from there.
        {"whiteboard-page-2.scribbix", {1, 1}},
        // That note taken back onto page 1 of a board, one more drawn and
        // minimised again.
        {"whiteboard-page-2-reopened-and-drawn-on.scribbix", {1, 1, 0}},
    };
    MainToolbarViewController* bar = controller->toolBarViewController();
    ScreenWindowController& board = *controller->whiteboardScreenWindowController();
    for (const auto& f : fixtures) {
        SCOPED_TRACE(f.file);
        QFile file(QString(SX_BOARD_NOTE_FIXTURES) + "/" + f.file);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        // Kept in a variable because the span below only points into these bytes and does not hold
        // them.
        const QByteArray bytes = file.readAll();
        Error error;
        const auto record = SXDragItemWindowModel::dragItemWindowModelWithData(
            std::span(reinterpret_cast<const uint8_t*>(bytes.data()), size_t(bytes.size())),
            &error);
        ASSERT_TRUE(record) << error.localizedDescription();
        // The page numbers are checked before the board is touched. Were all the objects on page
        // 0, the test would pass without showing that differing numbers are brought onto one page.
        std::vector<uint64_t> stored;
        for (const auto& model : record->drawingModels) stored.push_back(model->pageIndex);
        ASSERT_EQ(stored, f.storedPages) << "the fixture is not the earlier note it stands for";

        useBoard(2);
        controller->mainToolbarViewControllerDidChangeBoardWithDrawingModels(bar,
                                                                             record->drawingModels);
        SXScreenToolBarWindowController* pages = board.toolbarWindowController();
        ASSERT_NE(pages, nullptr);
        EXPECT_EQ(pages->totalPage(), 1u);
        EXPECT_EQ(pages->curPage(), 0u);
        EXPECT_EQ(board.screenWindowViewModel().curWindowDrawingModels(), record->drawingModels);
        controller->mainToolbarViewControllerDidCloseBoard(bar);
        board.resetAllData();
    }
}

// The picture of the screen-annotation board's note is the screen below the
// toolbar: the ink over the desktop, without the toolbar or a menu above it.
TEST_F(ToolbarWindow, TheScreenAnnotationNotesPictureIsTheScreenBelowTheToolbar) {
    auto grabber = std::make_shared<FakeScreenGrabber>();
    QImage screen(1440, 900, QImage::Format_RGB32);
    // One even colour that can be recognised in the note's picture at the end.
    screen.fill(QColor(20, 140, 90));
    grabber->setScreen(screen);
    ScreenSnapshot::setScreenGrabber(grabber);
    // A guard that frees nothing: its deleter ignores the pointer and takes the grabber out again,
    // also when an ASSERT leaves the test early. It needs a pointer that is not null, because
    // unique_ptr does not call its deleter for null. The grabber itself is owned by the shared
    // pointer above.
    const std::unique_ptr<void, void (*)(void*)> restore(
        grabber.get(), [](void*) { ScreenSnapshot::setScreenGrabber(nullptr); });
    // The toolbar has to be on the screen before its window number is asked for, since the grab is
    // taken below that window.
    controller->windowDidLoad();
    const std::optional<uint64_t> toolbar = windowID(controller->window());
    ASSERT_TRUE(toolbar) << "the toolbar is not on screen";

    useBoard(1);
    ScreenWindowController& board = *controller->basisScreenWindowController();
    drawOn(board);
    board.showWindow();
    controller->mainToolbarViewControllerDidMinimizeBoard(controller->toolBarViewController());
    ASSERT_FALSE(grabber->grabs().empty()) << "the picture was not taken below any window";
    EXPECT_EQ(grabber->grabs().back().belowWindow, uint32_t(*toolbar));
    EXPECT_EQ(grabber->grabs().back().rect, Rect(0, 0, 1440, 900));
    ASSERT_EQ(notes->added.size(), 1u);
    const QImage cover = QImage::fromData(notes->added.front().imageData, "PNG");
    // The picture loses one point on each side, so 1440 by 900 becomes 1438 by 898.
    EXPECT_EQ(cover.size(), QSize(1438, 898));
    EXPECT_EQ(cover.pixelColor(700, 450), QColor(20, 140, 90));
}

// ---- Screenshots ---------------------------------------------------------------------------

// The picture inside a "data:image/jpeg;base64," text.
QImage pictureOf(const std::string& dataUrl) {
    const std::string prefix = "data:image/jpeg;base64,";
    // Searching backwards from position 0 tests the start of the text alone. A wrong prefix gives
    // a null image of size 0 by 0, which the comparison of sizes then rejects.
    if (dataUrl.rfind(prefix, 0) != 0) return {};
    return QImage::fromData(
        QByteArray::fromBase64(QByteArray::fromStdString(dataUrl.substr(prefix.size()))), "JPEG");
}

class ToolbarScreenshots : public ToolbarWindow {
protected:
    // Opens the overlay from the bar and takes the shot through it.
    void shoot(const QImage& image, bool copy = false) {
        // Set before the overlay opens, because the factory copies it into the window at that
        // moment.
        factories->nextCopies = copy;
        controller->mainToolbarViewControllerDidScreenshot(controller->toolBarViewController());
        ASSERT_NE(factories->lastSnapshot, nullptr);
        EXPECT_TRUE(barButtonsHidden());
        // The shot is handed over as the overlay would do it. The controller drops the overlay
        // while handling it, so lastSnapshot must not be used after this line.
        controller->snapshotWindowControllerTakeShotImage(*factories->lastSnapshot, image);
        EXPECT_EQ(controller->snapshotWindowController(), nullptr) << "the overlay is dropped";
        // The busy window stays up while the picture is worked on. Waiting for it to go is what
        // lets the tests read the notes, the cloud and the clipboard straight after shoot().
        EXPECT_TRUE(waitUntil([] { return !busyShown(); }, 3)) << "the busy window comes down";
    }
};

TEST_F(ToolbarScreenshots, ARoomGetsThePictureAtMost5000Long) {
    ASSERT_TRUE(PreferenceController::setCurCloudBoardRoomID(std::string("R-42")));
    ASSERT_TRUE(PreferenceController::setCloudBoardAccountID(std::string("A-7")));
    // It is the screenshot minibar that sends the shot to the room; on other bars it goes to a
    // board, the clipboard or a note.
    controller->toolBarViewController()->updateToolBarWithType(ToolbarTypeScreenshotMinibar);
    // The longer side is held to 5000 and the proportions stay: 6000 by 3000 shrinks by five
    // sixths to 5000 by 2500, while 4000 by 3000 is sent at its own size.
    const struct {
        QSize shot, sent;
    } cases[] = {{{6000, 3000}, {5000, 2500}}, {{4000, 3000}, {4000, 3000}}};
    for (const auto& c : cases) {
        cloud->calls.clear();
        shoot(imageOf(c.shot.width(), c.shot.height()));
        ASSERT_EQ(cloud->calls.size(), 1u);
        EXPECT_EQ(cloud->calls[0].roomID, "R-42");
        EXPECT_EQ(cloud->calls[0].accountID, "A-7");
        EXPECT_EQ(pictureOf(cloud->calls[0].imageBase64).size(), c.sent);
        EXPECT_TRUE(notes->added.empty()) << "a room's shot is no note";
    }
    EXPECT_TRUE(commands->tags.empty()) << "a shot that arrived is not taken again";
}

TEST_F(ToolbarScreenshots, AFailedUploadTellsTheUserAndOffersAnotherShot) {
    controller->toolBarViewController()->updateToolBarWithType(ToolbarTypeScreenshotMinibar);
    cloud->succeed = false;
    shoot(imageOf(400, 300));
    // After the failure the controller presses the bar's screenshot button itself. The recording
    // commands only note the tag, so no second overlay opens.
    ASSERT_TRUE(waitUntil([&] { return !commands->tags.empty(); }, 3));
    EXPECT_EQ(commands->tags.back(), uint64_t(ToolbarButtonTagScreenshot));
    EXPECT_TRUE(waitUntil([&] { return !presenter->shown().empty(); }, 3));
    EXPECT_EQ(presenter->shownMessages().front(), "the room is full");
}

TEST_F(ToolbarScreenshots, NoPictureForARoomStillTakesTheBusyWindowDown) {
    WarningCapture warnings;
    controller->toolBarViewController()->updateToolBarWithType(ToolbarTypeScreenshotMinibar);
    // A null image stands for a shot that gave no picture. shoot() itself checks that the busy
    // window goes even then, although no answer from the cloud will come to end it.
    shoot(QImage());
    EXPECT_TRUE(cloud->calls.empty());
    EXPECT_TRUE(warnings.contains("no picture to send"));
    EXPECT_TRUE(waitUntil([&] { return !presenter->shown().empty(); }, 3)) << "the user is told";
}

TEST_F(ToolbarScreenshots, TheDiscussionBoardTakesTheShotItself) {
    // Emptied first, so that an image found there afterwards could only come from this shot.
    QGuiApplication::clipboard()->clear();
    useBoard(4);
    // The copy is asked for as well, and still the discussion board comes first: it takes the
    // picture and the clipboard stays empty.
    shoot(imageOf(300, 200), true);
    EXPECT_TRUE(controller->discussionBoardWindowController()->hasMapObject());
    EXPECT_TRUE(controller->discussionBoardWindowController()->isVisible());
    EXPECT_TRUE(notes->added.empty());
    EXPECT_TRUE(QGuiApplication::clipboard()->image().isNull()) << "nor the clipboard";
}

TEST_F(ToolbarScreenshots, TheCopyButtonSendsItToTheClipboardOnly) {
    QGuiApplication::clipboard()->clear();
    useBoard(2);
    // The same request as on the discussion board, but with the whiteboard in use the shot goes to
    // the clipboard, in full size and without a note.
    shoot(imageOf(300, 200), true);
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(300, 200));
    EXPECT_TRUE(notes->added.empty());
    EXPECT_FALSE(barButtonsHidden());
}

TEST_F(ToolbarScreenshots, OtherwiseTheShotBecomesANoteOfOnePicture) {
    QGuiApplication::clipboard()->clear();
    useBoard(2);
    shoot(imageOf(2000, 1000));
    ASSERT_EQ(notes->added.size(), 1u);
    const NewPostItNote& note = notes->added.front();
    // The note is of the discussion type although the whiteboard is in use: here the kind follows
    // from the screenshot, not from the board.
    EXPECT_EQ(note.postItNoteType, kPostItNoteDiscussion);
    ASSERT_EQ(note.drawingModels.size(), 1u);
    EXPECT_EQ(note.drawingModels[0]->drawingObjectType, DrawingObjectType::BoardImage);
    EXPECT_FALSE(note.imageData.isEmpty());
    EXPECT_TRUE(QGuiApplication::clipboard()->image().isNull());
}

TEST_F(ToolbarScreenshots, LeavingTheOverlayShowsTheButtonsAndDropsIt) {
    const struct {
        const char* how;
        std::function<void(MainToolbarWindowController&, FakeWindow&)> leave;
    } ways[] = {
        {"cancelled by the overlay",
         [](auto& c, FakeWindow& w) { c.snapshotWindowControllerCancel(w); }},
        {"the right-click menu's Leave", [](auto& c, FakeWindow&) { c.leaveSnapshot(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        controller->mainToolbarViewControllerDidScreenshot(controller->toolBarViewController());
        ASSERT_NE(controller->snapshotWindowController(), nullptr);
        EXPECT_TRUE(barButtonsHidden());
        // The overlay is looked up anew in each round, because every opening makes another window
        // and the one before is gone.
        way.leave(*controller, *factories->lastSnapshot);
        EXPECT_EQ(controller->snapshotWindowController(), nullptr);
        EXPECT_FALSE(controller->mainToolbarViewControllerAskSnapWindowIsVisible(
            controller->toolBarViewController()));
        EXPECT_FALSE(barButtonsHidden());
    }
    WarningCapture warnings;
    // The overlay has already been dropped, so a second request to leave finds nothing and only
    // warns.
    controller->leaveSnapshot();
    EXPECT_TRUE(warnings.contains("no screenshot overlay to leave"));
}

TEST_F(ToolbarWindow, TheCoordinatorHidesAndShowsTheBarWithItsBoard) {
    useBoard(3);
    controller->blackboardScreenWindowController()->showWindow();
    // Hiding is not closing: the board goes together with the bar, and the same board returns when
    // the bar is shown again.
    controller->setMainToolbarHidden(true);
    EXPECT_FALSE(controller->blackboardScreenWindowController()->isVisible());
    EXPECT_TRUE(barButtonsHidden());
    controller->setMainToolbarHidden(false);
    EXPECT_TRUE(controller->blackboardScreenWindowController()->isVisible());
    EXPECT_FALSE(barButtonsHidden());

    int completions = 0;
    controller->sendPostItNoteWithCompletion([&] { ++completions; });
    EXPECT_EQ(completions, 1) << "with no strokes collected it completes at once";
}

// Four fifths of 1440 by 900 are 1152 by 720. An image of 2000 by 1000 is brought to width 1152
// and height 576 and starts at (1440 - 1152) / 2 = 144 and (900 - 576) / 2 = 162. One of 500 by
// 1000 is held by the height and becomes 360 by 720; one of 400 by 300 fits and keeps its size.
TEST(ToolbarImageRectangle, CentredAtMostFourFifthsOfTheVisibleFrame) {
    const Rect visible(0, 40, 1440, 900);  // its origin is not added
    Screens::shared().setScreensForTesting({screenOf(Rect(0, 0, 1440, 940), visible)});
    // Made after the screen is set and without the fixture, since only the visible frame enters
    // this arithmetic.
    MainToolbarWindowController controller;
    const struct {
        QSize image;
        Rect want;
    } cases[] = {
        {{2000, 1000}, Rect(144, 162, 1152, 576)},
        {{400, 300}, Rect(520, 300, 400, 300)},
        {{500, 1000}, Rect(540, 90, 360, 720)},
        {{1000, 1000}, Rect(360, 90, 720, 720)},
        // A square past the width is scaled by the width alone.
        {{1200, 1200}, Rect(144, -126, 1152, 1152)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(controller.centerOfScreenRectForImage(imageOf(c.image.width(), c.image.height())),
                  c.want)
            << c.image.width() << "x" << c.image.height();
    }
    SXTempWhiteboardScreenWindowController::releaseSharedWindowController();
    Screens::shared().clearScreensForTesting();
}

// ---- The recording button ----------------------------------------------------------------

class ToolbarRecording : public ToolbarWindow {
protected:
    void SetUp() override {
        ToolbarWindow::SetUp();
        // Counting begins once the controller is built, so only what a test itself sets off is
        // counted.
        token = NotificationCenter::defaultCenter().addObserver(
            kPlayVideoRecordNotification, [this](const Notification&) { ++posted; });
    }
    // Keeps the observer registered; it is a member so that the subscription lasts for the whole
    // test.
    ObserverToken token;
    int posted = 0;
};

TEST_F(ToolbarRecording, WhileRecordingTheUserIsAskedToStop) {
    auto& coordinator = MainWindowCoordinator::shareCoordinator();
    coordinator.openVideoRecordPlayWindowWithDelegate(nullptr);
    // The answers are used up in this order: the second button cancels the first request, and the
    // first button stops the recording in the second.
    for (int64_t answer : {kAlertSecondButtonReturn, kAlertFirstButtonReturn}) {
        presenter->scriptResponse(answer);
    }
    controller->requestVideoRecordFlow();
    EXPECT_EQ(factories->stops, 0) << "cancel leaves it running";
    controller->requestVideoRecordFlow();
    EXPECT_EQ(factories->stops, 1);
    ASSERT_EQ(presenter->shown().size(), 2u);
    EXPECT_EQ(presenter->shownMessages()[0], localized("MLS_StopRecordBeforeAction"));
    EXPECT_EQ(factories->settingsMade, 0);
    // Both requests are announced, the cancelled one too, so the notification does not mean that a
    // recording was stopped.
    EXPECT_EQ(posted, 2);
}

TEST_F(ToolbarRecording, WithThePreRecordingBarOpenItClosesAndTheStoredRegionStays) {
    const Rect stored{{10, 20}, {300, 200}};
    ASSERT_TRUE(PreferenceController::setVideoRecordFrame(stored));
    ASSERT_TRUE(PreferenceController::setVideoRecordSize(2));  // full screen: no region window
    // The request works as a switch: this first call opens the pre-recording bar, the next one
    // closes it, and both are announced.
    controller->requestVideoRecordFlow();
    auto& coordinator = MainWindowCoordinator::shareCoordinator();
    ASSERT_TRUE(coordinator.videoRecordSettingWindowIsOpen());
    EXPECT_EQ(factories->regionsMade, 0);
    controller->requestVideoRecordFlow();
    EXPECT_FALSE(coordinator.videoRecordSettingWindowIsOpen());
    EXPECT_EQ(PreferenceController::videoRecordFrame(), stored)
        << "no region window, no region to store";
    EXPECT_EQ(posted, 2);
}

// Size 0 takes the stored region and size 2, the full screen, has none. An open room overrides
// both: although size 2 is stored in the third row, a region is made from the room window's frame,
// and the room's own size setting becomes 1.
TEST_F(ToolbarRecording, OtherwiseThePreRecordingBarOpensWithTheRegionInForce) {
    const struct {
        const char* what;
        bool room;
        uint64_t size;
        bool region;
        Rect regionFrame;
    } cases[] = {
        {"a free region", false, 0, true, Rect({10, 20}, {300, 200})},
        {"the full screen has no region", false, 2, false, {}},
        {"the room's window", true, 2, true, Rect({100, 50}, {800, 600})},
    };
    auto& coordinator = MainWindowCoordinator::shareCoordinator();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(PreferenceController::setVideoRecordFrame(Rect({10, 20}, {300, 200})));
        ASSERT_TRUE(PreferenceController::setVideoRecordSize(c.size));
        ASSERT_TRUE(PreferenceController::setVideoRecordSizeInCloudBoard(c.size));
        if (c.room) coordinator.openCloudBoardWorkingWindowWithParams("https://example.test/", "R");
        // Set back for each row, since closing a window does not lower the count.
        factories->regionsMade = 0;
        // The counter runs on through the rows, so each row compares with its own starting value.
        const int before = posted;
        controller->requestVideoRecordFlow();
        EXPECT_TRUE(coordinator.videoRecordSettingWindowIsOpen());
        EXPECT_EQ(factories->regionsMade, c.region ? 1 : 0);
        if (c.region) {
            // Read while the region window is still open; after the closing calls below the
            // pointer is no longer good.
            EXPECT_EQ(factories->lastRegion->assigned, c.regionFrame);
        }
        if (c.room) {
            EXPECT_EQ(PreferenceController::videoRecordSizeInCloudBoard(), 1);
            EXPECT_EQ(PreferenceController::videoRecordFrameInCloudBoard(), c.regionFrame);
        }
        EXPECT_EQ(posted, before + 1);
        // The next row has to start without the pre-recording bar, or its request would close the
        // bar and open nothing. The room goes as well, so that it cannot decide the region of a
        // later row.
        coordinator.closeVideoRecordRelatedWindow();
        coordinator.closeCloudBoardRelatedWindow();
    }
}

// ---- Display changes -------------------------------------------------------------------------

TEST_F(ToolbarWindow, AChangeOfWidthIsToldOnceAndAChangeOfHeightKeptSilently) {
    EXPECT_EQ(controller->preferScreenFrame(), Rect(0, 0, 1440, 900));
    Screens::shared().setScreensForTesting(
        {screenOf(Rect(0, 0, 1440, 1000), Rect(0, 0, 1440, 1000))});
    // Going from 900 to 1000 in height with the width unchanged stores the new frame and shows no
    // alert.
    controller->handleResolutionChanged();
    EXPECT_EQ(controller->preferScreenFrame(), Rect(0, 0, 1440, 1000)) << "the height is kept";
    EXPECT_TRUE(presenter->shown().empty());

    Screens::shared().setScreensForTesting(
        {screenOf(Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1080))});
    controller->handleResolutionChanged();
    // The second call compares with the frame the first one has just stored. The width is 1920 on
    // both sides now, so there is nothing to tell again.
    controller->handleResolutionChanged();
    EXPECT_EQ(controller->preferScreenFrame(), Rect(0, 0, 1920, 1080));
    ASSERT_EQ(presenter->shown().size(), 1u) << "one alert per change of width";
    EXPECT_EQ(presenter->shownMessages()[0], localized("MLS_DetectResolutionChangeAndRestart"));
}

// ---- Quitting ----------------------------------------------------------------------------------

TEST_F(ToolbarWindow, QuittingFromAWhiteboardWithObjectsMakesANoteThenEnds) {
    CountingExit exit;
    controller->setQuitApplicationForTesting(&exit);
    controller->setQuitTimingsForTesting({5, 5, 0.05});
    useBoard(2);
    drawOn(*controller->whiteboardScreenWindowController());
    // The checks follow without turning the main loop, so this call itself has to wait for the
    // note. The fake notes report a stored note only on a later turn, and the program may end only
    // after that.
    controller->terminateProgram();
    ASSERT_EQ(notes->added.size(), 1u) << "the board became a note first";
    EXPECT_EQ(notes->added[0].postItNoteType, kPostItNoteBoard);
    EXPECT_EQ(exit.terminations, 1);
    EXPECT_FALSE(busyShown());
    EXPECT_TRUE(presenter->shown().empty()) << "the note arrived in time";
}

TEST_F(ToolbarWindow, QuittingWithoutABoardToKeepEndsAtOnce) {
    CountingExit exit;
    controller->setQuitApplicationForTesting(&exit);
    // Nothing is drawn in any round: kind 0 has no board, and the boards of kinds 1 and 2 hold
    // nothing to keep. Each call has to end the program by itself, which adds up to three.
    for (uint64_t type : {uint64_t(0), uint64_t(1), uint64_t(2)}) {
        useBoard(type);  // 2 empty
        controller->terminateProgram();
    }
    EXPECT_EQ(exit.terminations, 3);
    EXPECT_TRUE(notes->added.empty());
    // No button was pressed, so the boards were not even asked to minimise.
    EXPECT_TRUE(commands->tags.empty());
}

// ---- Note writing and the boards' reports
// ---------------------------------------------------------

TEST_F(ToolbarWindow, NoteWritingWithNothingCollectedSaysSoAndLeavesToTheRightBar) {
    WarningCapture warnings;
    MainToolbarViewController* bar = controller->toolBarViewController();
    int completions = 0;
    controller->mainToolbarViewControllerDidSendPostItNotesWithCompletion(
        bar, [&] { ++completions; }, "sent");
    // Nothing was sent, so the completion must not run; the user gets the message in the middle of
    // the screen in its place.
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(centerMessageText(SXAlertMsgWindowController::sharedWindowController().window()),
              localized("MLS_NoContentInPostItNotes"));
    SXAlertMsgWindowController::sharedWindowController().hideCenterMsg();

    // The guide's article goes to the browser (here: to the test).
    std::vector<std::string> opened;
    // The controller has its own hook for opening pages, so the article's address ends in this
    // list and no browser starts.
    controller->setUrlOpenerForTesting([&](const std::string& url) { opened.push_back(url); });
    controller->mainToolbarViewControllerDidShowPostItNotesGuide(bar);
    EXPECT_EQ(opened.size(), 1u);

    bar->updateToolBarWithType(ToolbarTypePostItNotesMinibar);
    controller->exitPostItNoteMode();
    EXPECT_EQ(bar->toolBarType(), uint64_t(ToolbarTypeMain)) << "back to the main bar";
    bar->setToolBarType(ToolbarTypeBoard);
    // The bar is no longer on the notes' minibar when this exit comes, so the type chosen just
    // before is kept and not replaced by the main bar.
    controller->mainToolbarViewControllerDidExitPostItNotesWithMsg(bar, {});
    EXPECT_EQ(bar->toolBarType(), uint64_t(ToolbarTypeBoard)) << "or the bar the commands chose";
}

TEST_F(ToolbarWindow, BoardsReportToTheBar) {
    ScreenWindowController& white = *controller->whiteboardScreenWindowController();
    controller->screenWindowControllerDidChooseMenuCommand(white, {BoardMenuCommand::Undo, 0});
    ASSERT_EQ(commands->choices.size(), 1u);
    EXPECT_EQ(commands->choices[0], BoardMenuCommand::Undo);

    controller->screenWindowControllerReceivePostItNote(white);
    EXPECT_EQ(controller->curToolbarType(), uint64_t(ToolbarTypeBoard));
    // Taking in a note also presses the cursor button, last of all, so the board is left in the
    // cursor tool's hands.
    EXPECT_EQ(commands->tags.back(), uint64_t(ToolbarButtonTagCursor));

    // A shape inserted returns to the cursor, unless shapes are inserted on.
    commands->tags.clear();
    PreferenceController::setToolState(tool::kInsertShape);
    // The same report is sent twice with only this setting changed in between: while it is on
    // nothing is pressed, and once it is off the cursor button is pressed exactly once.
    PreferenceController::setContinueInsertingPolygon(true);
    controller->screenWindowControllerDidEndInsertObject(white);
    EXPECT_TRUE(commands->tags.empty());
    PreferenceController::setContinueInsertingPolygon(false);
    controller->screenWindowControllerDidEndInsertObject(white);
    EXPECT_EQ(commands->tags, std::vector<uint64_t>{ToolbarButtonTagCursor});

    WarningCapture warnings;
    // The bar may be left without a handler. A menu choice is then dropped with a warning and not
    // passed on through a null pointer.
    controller->toolBarViewController()->setCommandHandler(nullptr);
    controller->screenWindowControllerDidChooseMenuCommand(white, {BoardMenuCommand::Undo, 0});
    EXPECT_TRUE(warnings.contains("no command handler"));
}

// The bar's magnifier requests reach the magnifier's window: the tool
// brings it up, a board becoming key in that tool brings it forward, any
// other tool puts it away, and the magnifier's cursor has it take the
// pointer again after it let clicks through.
TEST_F(ToolbarWindow, MagnifierRequestsReachTheMagnifier) {
    MagnifierWindowController* magnifier = controller->magnifierWindowController();
    ASSERT_NE(magnifier, nullptr) << "the bar makes the magnifier with its window";
    EXPECT_FALSE(magnifier->isVisible()) << "and closes it at once";

    WarningCapture warnings;
    // This test does not load the window, so the controller is registered by hand; the
    // notifications posted below have to reach it.
    controller->registerNotification();
    PreferenceController::setToolState(kToolStateMagnifier);
    controller->mainToolbarViewControllerDidClickMagnifier(controller->toolBarViewController());
    EXPECT_TRUE(magnifier->isVisible());
    EXPECT_EQ(magnifier->contentView()->size(), QSize(1440, 900)) << "it covers the visible screen";

    // The same tool stays; another puts the magnifier away.
    NotificationCenter::defaultCenter().post(kClickedToolBarButtonNotification, uint64_t(20));
    EXPECT_TRUE(magnifier->isVisible());
    PreferenceController::setToolState(tool::kPen);
    NotificationCenter::defaultCenter().post(kClickedToolBarButtonNotification, uint64_t(3));
    EXPECT_FALSE(magnifier->isVisible());

    // A board becoming key brings it back only in the magnifier tool.
    ScreenWindowController& board = *controller->whiteboardScreenWindowController();
    // Called twice with only the stored tool changed in between, which shows that the tool and not
    // the board decides whether the magnifier comes back.
    controller->screenWindowControllerDidBecomeKeyWindow(board);
    EXPECT_FALSE(magnifier->isVisible());
    PreferenceController::setToolState(kToolStateMagnifier);
    controller->screenWindowControllerDidBecomeKeyWindow(board);
    EXPECT_TRUE(magnifier->isVisible());

    // Lets clicks through first, so that the notification has a state to undo.
    magnifier->setIgnoresMouseEvents(true);
    NotificationCenter::defaultCenter().post(kSetMagnifierCursorNotification);
    EXPECT_FALSE(magnifier->ignoresMouseEvents());
    // The capture has been running since before the first request, so this covers every step
    // above.
    EXPECT_FALSE(warnings.contains("no magnifier"));
    magnifier->close();
}

}  // namespace
}  // namespace sx::test
