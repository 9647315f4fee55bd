// The toolbar's commands on a real bar: what every pressed tag, click, menu
// choice, board context-menu command and note notification asks of the
// window, the settings, the notes and the coordinator; and that full notes
// never cost the user a board or a stored choice.

#include <gtest/gtest.h>

#include <QApplication>

#include <algorithm>
#include <any>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/foundation/Extension/Image+Exif.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/MainToolbarViewController/MainToolbarButton.h"
#include "app/shell/MainToolbarViewController/MainToolbarCommands.h"
#include "app/shell/MainToolbarViewController/MainToolbarViewController.h"
#include "app/shell/MainToolbarViewModel/MainToolbarViewModel.h"
#include "app/shell/MainWindowCoordinator/MainWindowCoordinator.h"
#include "app/shell/MenuWindowController/MenuWindowController.h"
#include "app/shell/Neighbours/CaptureServices.h"
#include "app/shell/Neighbours/CloudBoardServices.h"
#include "app/shell/Neighbours/NoteServices.h"
#include "app/shell/Q9HardwareService/DataHandler.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/Screens.h"
#include "tests/app/shell/TablesTestSupport.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/WarningCapture.h"

namespace sx {
namespace {

using P = PreferenceController;
using VM = MainToolbarViewModel;
using Trace = std::vector<std::string>;

// The limit given to each waitUntil in these tests. The wait ends as soon as its condition holds,
// so a passing run does not spend it all. Keep it well above the second for which a writing-board
// key stays lit after the let-go: Q9KeyLight waits with this same limit for the lights to go out.
constexpr double kWait = 5;
// A tool state no command sets, so that "unchanged" shows.
constexpr uint64_t kUntouchedToolState = 9;

// ---- Fakes: each writes what it is asked into one shared trace -----------------------

class FakeDelegate final : public MainToolbarViewControllerDelegate {
public:
    // Keeps a reference to the fixture's trace, not a copy. The notes, the cloud, the factories
    // and the observers write into the same vector, so a test compares the order of requests
    // across all of them, for example that "notes:hide" comes before "changeBoard:0". The trace
    // must outlive the delegate.
    explicit FakeDelegate(Trace& trace) : trace_(trace) {}
    // Answers true in every test, so nothing here covers a bar with nothing to undo. Neither this
    // question nor the next one leaves an entry: the trace holds requests, and how often the bar
    // asks does not matter.
    bool mainToolbarViewControllerCanUndo(MainToolbarViewController*) override { return true; }
    bool mainToolbarViewControllerAskObjectInBoard(MainToolbarViewController*) override {
        return objectsOnBoard;
    }
    void mainToolbarViewControllerDidUndo(MainToolbarViewController*) override { add("undo"); }
    void mainToolbarViewControllerDidClearScreen(MainToolbarViewController*) override {
        add("clearScreen");
    }
    void mainToolbarViewControllerDidClearBoardData(MainToolbarViewController*) override {
        add("clearBoardData");
    }
    void mainToolbarViewControllerDidInsertGraph(MainToolbarViewController*) override {
        add("insertGraph");
    }
    // Records the number of objects and never looks into them, which is why the tests can pass
    // null pointers as drawing models. "changeBoard:0" is a board opened without objects of its
    // own; "changeBoard:3" is one that received the three objects of a reopened note.
    void mainToolbarViewControllerDidChangeBoardWithDrawingModels(
        MainToolbarViewController*,
        const std::vector<std::shared_ptr<ScreenWindowDrawingModel>>& models) override {
        add("changeBoard:" + std::to_string(models.size()));
    }
    void mainToolbarViewControllerDidCloseBoard(MainToolbarViewController*) override {
        add("closeBoard");
    }
    void mainToolbarViewControllerDidMinimizeBoard(MainToolbarViewController*) override {
        // The entry is written before the hook runs, so whatever the hook causes comes after
        // "minimize" in the trace. The hook plays what the window does during the call, such as
        // making a note or closing the board; the commands look at the outcome once the call
        // returns.
        add("minimize");
        if (whenMinimized) whenMinimized();
    }
    void mainToolbarViewControllerDidBackToCloudBoard(MainToolbarViewController*) override {
        add("backToCloud");
    }
    void mainToolbarViewControllerDidClickDisplayNote(MainToolbarViewController*) override {
        add("display");
    }
    void mainToolbarViewControllerDidClickUnDisplayNote(MainToolbarViewController*) override {
        add("undisplay");
    }
    void mainToolbarViewControllerDidClickMagnifier(MainToolbarViewController*) override {
        add("magnifier");
    }
    void mainToolbarViewControllerDidScreenshot(MainToolbarViewController*) override {
        add("screenshot");
    }
    void mainToolbarViewControllerDidVideoRecord(MainToolbarViewController*) override {
        add("videoRecord");
    }
    void mainToolbarViewControllerDidStartOrStopVideoRecord(MainToolbarViewController*) override {
        add("startStop");
    }
    void mainToolbarViewControllerDidPauseOrContinueVideoRecord(
        MainToolbarViewController*) override {
        add("pauseContinue");
    }
    void mainToolbarViewControllerDidTerminate(MainToolbarViewController*) override {
        add("terminate");
    }
    void mainToolbarViewControllerDidEnterPostItNotesWithWizardChoice(MainToolbarViewController*,
                                                                      int64_t choice) override {
        // The number is what the commands pass on, which need not be the number of the menu choice
        // behind it: in AddNoteChoices, choice 1 gives "enter:0" and choice 2 gives "enter:3".
        add("enter:" + std::to_string(choice));
    }
    void mainToolbarViewControllerDidExitPostItNotesWithMsg(MainToolbarViewController*,
                                                            const std::string& message) override {
        add("exit:" + message);
    }
    void mainToolbarViewControllerDidSendPostItNotesWithCompletion(
        MainToolbarViewController*, std::function<void()> completion,
        const std::string& displayedMsg) override {
        // The entry tells whether a completion came along, so it has to be written before the
        // completion is moved away two lines below. The completion is kept and not run: the test
        // decides when the sending is done. A request without one also overwrites, and so empties,
        // what an earlier request left here.
        add(completion ? "send:completion" : "send:none");
        sentMessage = displayedMsg;
        sendCompletion = std::move(completion);
    }
    void mainToolbarViewControllerDidAddVideoPostItNotes(MainToolbarViewController*) override {
        add("addVideoNote");
    }
    void mainToolbarViewControllerDidShowPostItNotesGuide(MainToolbarViewController*) override {
        add("guide");
    }

    // What the bar learns when it asks whether the board holds objects. The tests about leaving a
    // board set it to true, so that there is something to lose.
    bool objectsOnBoard = false;
    // Runs inside the minimise request when set. It captures test state, so a test that sets it
    // for several cases clears it at its end.
    std::function<void()> whenMinimized;
    // The text sent with the note is kept beside the trace, because it is localized: the traces
    // can then be compared as fixed strings.
    std::string sentMessage;
    std::function<void()> sendCompletion;

private:
    void add(std::string entry) { trace_.push_back(std::move(entry)); }
    Trace& trace_;
};

// Notes whose state the test sets by hand. Requests are traced; the state they would change in
// real notes changes here in a few places: the hide mode, the collected strokes and the waiting
// replacement.
class FakeNotes final : public NoteServices {
public:
    explicit FakeNotes(Trace& trace) : trace_(trace) {}
    void showWindows() override { add("notes:show"); }
    void showAllWindowsButVideo() override { add("notes:showButVideo"); }
    void hideWindows() override { add("notes:hide"); }
    void layoutAllWindow() override { add("notes:layout"); }
    // Answers what the test put into hidden. hideWindows() and the show requests do not touch it,
    // so after a "notes:hide" entry this still gives the old answer unless the test changes it
    // too.
    bool isHideWindows() const override { return hidden; }
    bool enterHideMemoMode() const override { return hideMemoMode; }
    // Traced even when the value stays the same. That is why a first click on the notes button
    // shows "notes:hideMode:0" although the mode was already off.
    void setEnterHideMemoMode(bool value) override {
        hideMemoMode = value;
        add(std::string("notes:hideMode:") + (value ? "1" : "0"));
    }
    int64_t postItNoteWindowValidCount() const override { return validCount; }
    void removeDataFromLocalPath(const std::string& path) override { add("notes:remove:" + path); }
    uint64_t collectedStrokeCount() const override { return strokes; }
    void resetCollectedStrokes() override {
        strokes = 0;
        add("notes:resetStrokes");
    }
    // Takes no notice of the note type: with room false, the notes are full for all kinds at once.
    // A test that expects something to pass with room false therefore shows that no room was
    // needed for it.
    bool canAddPostItNoteForType(int64_t) const override { return room; }
    // With replaces false the request is turned down and leaves no entry, as in most tests. With
    // replaces true the path is traced and waits in waitingReplacement until a note takes it or
    // the commands withdraw it.
    bool replaceStoredNoteWithNextNote(const std::string& path) override {
        if (!replaces) return false;
        add("notes:replace:" + path);
        waitingReplacement = path;
        return true;
    }
    bool withdrawNoteReplacement() override {
        // The exchange empties the waiting path and returns what it was, so the answer is true
        // when a replacement was still waiting. A second call in a row answers false.
        return !std::exchange(waitingReplacement, {}).empty();
    }

    bool room = true;
    // A service that lets the next note replace a stored one; a note added
    // meanwhile takes waitingReplacement.
    bool replaces = false;
    // Path of the stored note that the next note is to replace; empty when none waits. A test
    // plays the arrival of a new note by clearing it.
    std::string waitingReplacement;
    bool hidden = false;
    bool hideMemoMode = false;
    // The count read when kChangedMemoCount is posted; the notes button is enabled for 2 and
    // disabled for 0.
    int64_t validCount = 0;
    // Strokes written but not yet sent. resetCollectedStrokes() sets them to 0 and leaves
    // "notes:resetStrokes", so strokes that were kept can be told by the missing entry as well as
    // by this number.
    uint64_t strokes = 0;

private:
    void add(std::string entry) { trace_.push_back(std::move(entry)); }
    Trace& trace_;
};

class FakeCapture final : public CaptureServices {
public:
    bool canScreenRecording() const override { return permitted; }
    // Set to false to play a desktop that has not allowed screen recording; the screenshot and the
    // magnifier then have to lead to the permission window.
    bool permitted = true;
};

class FakeCloud final : public CloudBoardServices {
public:
    explicit FakeCloud(Trace& trace) : trace_(trace) {}
    bool prepareToOpenCloudBoard() override { return gateOpen; }
    void requestOpenCloudEntryWindowWithRoomID(const std::string& roomID) override {
        trace_.push_back("cloud:open:" + roomID);
    }
    // When false, the preparation fails and no "cloud:open:" entry may follow.
    bool gateOpen = true;

private:
    Trace& trace_;
};

// A window of a modal run that ends its run as soon as it is shown, as if
// the user closed it at once.
class ClosingWindow final : public CoordinatedWindow {
public:
    ClosingWindow(ModalRunner& runner, Trace& trace, std::string name)
        : runner_(runner), trace_(trace), name_(std::move(name)) {}
    void showWindow() override {
        // Traced first, then the run is stopped from inside showWindow(). Without the stop the
        // modal run would wait for a user, and the test would hang in the call that opened the
        // window.
        trace_.push_back(name_);
        runner_.stopModal(*this);
    }

private:
    ModalRunner& runner_;
    Trace& trace_;
    std::string name_;
};

// A camera window that is visible from its start until its stop. Both are traced, so a reopening
// shows as "camera:close" followed by "camera:open", and the coordinator's answer about a running
// camera can be checked against it.
class FakeCamera final : public CameraWindow {
public:
    explicit FakeCamera(Trace& trace) : trace_(trace) {}
    void startCameraView() override {
        visible_ = true;
        trace_.push_back("camera:open");
    }
    void stopCameraView() override {
        visible_ = false;
        trace_.push_back("camera:close");
    }
    bool isVisible() const override { return visible_; }

private:
    Trace& trace_;
    bool visible_ = false;
};

// A room that counts as visible from the moment it is made, whether it was shown or not. It serves
// to check that new media notes are refused while the user is in a room.
class VisibleRoom final : public CloudBoardWorkingWindow {
public:
    bool isVisible() const override { return true; }
};

// The note ink editor, up for as long as its run lasts: `whileShown` runs
// while it is visible, then the user closes it.
class FakeInkEditor final : public ImageInkEditWindow {
public:
    FakeInkEditor(ModalRunner& runner, Trace& trace, std::function<void()> whileShown)
        : runner_(runner), trace_(trace), whileShown_(std::move(whileShown)) {}
    // The whole life of the editor passes within this call: visible, the test's action, hidden,
    // run stopped. An action that needs the editor on screen, such as a key let go on the writing
    // board, therefore has to be set in whileInkEditorShows before the editor is opened;
    // afterwards isVisible() is false again.
    void showWindow() override {
        visible_ = true;
        if (whileShown_) whileShown_();
        visible_ = false;
        runner_.stopModal(*this);
    }
    bool isVisible() const override { return visible_; }
    void requestSave() override { trace_.push_back("editor:save"); }
    void requestToggle() override { trace_.push_back("editor:toggle"); }
    void requestClear() override { trace_.push_back("editor:clear"); }

private:
    ModalRunner& runner_;
    Trace& trace_;
    std::function<void()> whileShown_;
    bool visible_ = false;
};

// A cloud-board start window that stays on screen once shown: note writing
// may not start meanwhile.
class StayingRoomEntry final : public CloudBoardEntryWindow {
public:
    explicit StayingRoomEntry(ModalRunner& runner) : runner_(runner) {}
    // Ends the modal run so that the opening call returns to the test, while isVisible() goes on
    // answering true. The test can then press a key in the state where the user is still choosing
    // a room.
    void showWindow() override { runner_.stopModal(*this); }
    bool isVisible() const override { return true; }

private:
    ModalRunner& runner_;
};

class FakeFactories final : public CoordinatorWindowFactories {
public:
    FakeFactories(ModalRunner& runner, Trace& trace) : runner_(runner), trace_(trace) {}
    std::unique_ptr<CoordinatedWindow> makeWindow(CoordinatedWindowKind kind) override {
        // The settings window is the one plain window these tests open. For other kinds the
        // coordinator gets null.
        if (kind != CoordinatedWindowKind::Settings) return nullptr;
        return std::make_unique<ClosingWindow>(runner_, trace_, "settingsWindow");
    }
    std::unique_ptr<CoordinatedWindow> makeWebcamSettingsWindow(
        WebcamSettingsWindowDelegate* delegate) override {
        // Kept so that a test can check who was named as the receiver of the camera settings'
        // answers.
        webcamDelegate = delegate;
        return std::make_unique<ClosingWindow>(runner_, trace_, "webcamSettings");
    }
    std::unique_ptr<CameraWindow> makeCameraWindow() override {
        return std::make_unique<FakeCamera>(trace_);
    }
    void checkCameraPermission(bool, std::function<void(bool)> completion) override {
        // Permission is granted at once, within the call, so the camera opens without a further
        // turn of the loop.
        completion(true);
    }
    std::unique_ptr<CloudBoardWorkingWindow> makeCloudBoardWorkingWindow() override {
        return std::make_unique<VisibleRoom>();
    }
    bool openSystemPermissionWindow() override {
        trace_.push_back("permissionWindow");
        return true;
    }
    bool imageInkVideoSelectWindowIsVisible() const override { return wizardVisible; }
    std::unique_ptr<ImageInkEditWindow> makeImageInkEditWindow(std::shared_ptr<NoteDragPayload>,
                                                               const std::string&,
                                                               ImageInkEditCompletion) override {
        // The payload, the name and the completion are not used, which lets a test open the editor
        // with a null payload and an empty completion.
        return std::make_unique<FakeInkEditor>(runner_, trace_, whileInkEditorShows);
    }
    std::unique_ptr<CloudBoardEntryWindow> makeCloudBoardEntryWindow() override {
        return std::make_unique<StayingRoomEntry>(runner_);
    }

    WebcamSettingsWindowDelegate* webcamDelegate = nullptr;
    // Plays the video selection window being up; a request to enter note writing is then not
    // carried out.
    bool wizardVisible = false;
    std::function<void()> whileInkEditorShows;

private:
    ModalRunner& runner_;
    Trace& trace_;
};

// ---- Fixture ------------------------------------------------------------------------

class Commands : public test::ToolbarSettings {
protected:
    void SetUp() override {
        // The base settings come first, because the lines below store preferences on top of them.
        // TearDown goes the other way and ends with the base.
        test::ToolbarSettings::SetUp();
        ScreenInfo screen;
        screen.name = "test";
        // One made-up screen of 1920 by 1080, so that positions and sizes of the bar do not depend
        // on the display the test runs on.
        screen.frame = screen.visibleFrame = Rect(0, 0, 1920, 1080);
        screen.depth = 24;
        screen.primary = true;
        Screens::shared().setScreensForTesting({screen});
        SXToolController::sharedInstance().setConnectQ9Board(0);
        // A value outside those the commands store (1 to 7 in the tables below), so a test that
        // expects kUntouchedToolState shows that no tool was chosen, not that the same one was
        // chosen again.
        ASSERT_TRUE(P::setToolState(kUntouchedToolState));
        // No board in use. Tests that need one store its kind before they call make(), so that the
        // bar is built with the setting in place.
        ASSERT_TRUE(P::setNowUseBoardType(0));
        setNoteServices(notes);
        setCaptureServices(capture);
        setCloudBoardServices(cloud);
        AlertController::setPresenterForTesting(alerts);
        UrlOpener::setSharedForTesting(opener);
        observers.push_back(NotificationCenter::defaultCenter().addObserver(
            kClickedToolBarButtonNotification, [this](const Notification& n) {
                // These entries come from a notification and not from the delegate: they tell
                // which button the bar announced as selected. The tag must be posted as exactly
                // uint64_t, since any_cast throws on another integer type.
                trace.push_back("selected:" + std::to_string(std::any_cast<uint64_t>(n.object)));
            }));
        observers.push_back(NotificationCenter::defaultCenter().addObserver(
            kChangePenColorAndPenSizeNotification,
            [this](const Notification&) { trace.push_back("penChanged"); }));
    }
    void TearDown() override {
        // The observers go first, because their callbacks write into the trace through this
        // fixture. The commands go before the bar, since they were built with a reference to it.
        // The services and the presenter are process-wide and are taken back, so that the next
        // test does not meet these fakes.
        observers.clear();
        commands.reset();
        bar.reset();
        setNoteServices(nullptr);
        setCaptureServices(nullptr);
        setCloudBoardServices(nullptr);
        AlertController::setPresenterForTesting(nullptr);
        SXToolController::sharedInstance().setConnectQ9Board(0);
        Screens::shared().clearScreensForTesting();
        test::ToolbarSettings::TearDown();
    }

    // A shown bar of the type with its commands; the trace starts empty.
    MainToolbarViewController& make(uint64_t type) {
        // A test may call make() again, as the loops below do. The old commands refer to the old
        // bar, which the next line destroys, so they have to go first. Any bar or button reference
        // from an earlier make() is invalid afterwards.
        commands.reset();
        bar = std::make_unique<MainToolbarViewController>();
        bar->setDelegate(&delegate);
        bar->setLastDefaultWindowOrigin({100, 100});
        bar->view()->show();
        bar->createUI();
        bar->updateToolBarWithType(type);
        commands = std::make_unique<MainToolbarCommands>(*bar);
        // Replaces the sender, so that features used are written as "feature:N" into the trace and
        // can be checked in order with the other requests.
        commands->setFeatureSender(
            [this](unsigned feature) { trace.push_back("feature:" + std::to_string(feature)); });
        // The commands get the plain address of the fixture's coordinator. It is declared before
        // them and so outlives them.
        commands->setCoordinator(&coordinator);
        // Building and showing the bar can itself announce a selection; those entries are dropped
        // here. Settings, by contrast, keep whatever the building stored.
        trace.clear();
        return *bar;
    }
    // Null when the bar has no button of that tag. The search goes by the present tag: once a test
    // has changed a button's tag, it is found under the new one.
    MainToolbarButton* button(uint64_t tag) const { return bar->buttonForTag(tag); }
    std::vector<std::string> alertsShown() const { return alerts->shownMessages(); }
    // The popup menu of the tag is up.
    bool menuOpen(uint64_t tag) const {
        // The controller may be null while no menu has been opened, and one that was closed can
        // still be there. So all three are asked: it exists, it belongs to this tag, and its
        // window is visible.
        MenuWindowController* menu = bar->menuWindowController();
        return menu && menu->type() == tag && menu->window()->isVisible();
    }
    // The message shown when the notes have no room. The tests compare the whole list of alerts
    // with it, so a second alert, or the same one twice, fails them.
    static std::string full() { return localized("MLS_FullPostItNotesBuffer"); }

    // Must stay the first of these members. The fakes below are constructed with a reference to
    // it, and members are destroyed in reverse order, so it is there before them and outlives
    // them.
    Trace trace;
    FakeDelegate delegate{trace};
    std::shared_ptr<FakeNotes> notes = std::make_shared<FakeNotes>(trace);
    std::shared_ptr<FakeCapture> capture = std::make_shared<FakeCapture>();
    std::shared_ptr<FakeCloud> cloud = std::make_shared<FakeCloud>(trace);
    std::shared_ptr<ScriptedAlertPresenter> alerts = std::make_shared<ScriptedAlertPresenter>();
    std::shared_ptr<test::RecordingUrlOpener> opener = std::make_shared<test::RecordingUrlOpener>();
    // Declared before the factories and the coordinator, which are both built with it. The windows
    // made by the factories end their runs on this same runner.
    ModalRunner runner;
    std::shared_ptr<FakeFactories> factories = std::make_shared<FakeFactories>(runner, trace);
    MainWindowCoordinator coordinator{factories, runner};
    std::vector<ObserverToken> observers;
    std::unique_ptr<MainToolbarViewController> bar;
    std::unique_ptr<MainToolbarCommands> commands;
};

// ---- Pressed tags ----------------------------------------------------------------------

struct PressCase {
    // The tag is written as a bare number in the table, so that a changed value of a tag constant
    // shows as a failure here.
    uint64_t tag;
    uint64_t barType;
    // The complete list of requests in order; an empty one states that the press did nothing at
    // all.
    Trace trace;
    uint64_t toolState;  // after the press
    uint64_t barAfter;   // the bar's type after the press
    // A press that opens a menu leaves the trace empty, so without this field it would look like a
    // press that does nothing: tag 8 on the board bar opens its menu, and on the main bar nothing
    // happens.
    uint64_t menu = 0;   // the popup menu left open, 0 for none
};

// Lets the test library print a failing case in words; without it a struct is shown as its bytes.
std::ostream& operator<<(std::ostream& os, const PressCase& c) {
    return os << "tag " << c.tag << " on bar " << c.barType;
}

class PressedTag : public Commands, public ::testing::WithParamInterface<PressCase> {};

// A hot key's press: tags that act through their button do nothing on a
// bar without it; the direct ones run anyway; the others never run by key.
TEST_P(PressedTag, DoesWhatItsDispatchSays) {
    const PressCase& c = GetParam();
    make(c.barType);
    // The same entry a hot key uses. No button is clicked here, so a button with two states has
    // not been flipped by a click before the command runs.
    commands->onClickButtonTag(c.tag);
    EXPECT_EQ(trace, c.trace);
    EXPECT_EQ(P::toolState(), c.toolState);
    EXPECT_EQ(bar->toolBarType(), c.barAfter);
    if (c.menu != 0) {
        EXPECT_TRUE(menuOpen(c.menu));
    } else {
        // Both are accepted: no menu was made, or one exists but is hidden.
        EXPECT_TRUE(!bar->menuWindowController() ||
                    !bar->menuWindowController()->window()->isVisible());
    }
    EXPECT_TRUE(alertsShown().empty());
}

constexpr uint64_t U = kUntouchedToolState;
// Fixed as uint64_t, the type the bar reports, so they compare without the cast that the other bar
// types need in some checks below.
constexpr uint64_t kMain = ToolbarTypeMain;
constexpr uint64_t kBoard = ToolbarTypeBoard;

// Most tags appear twice, on a bar with their button and on one without. Tag 31 on the main bar
// hides the notes, opens a board with no objects, selects the pen (tool state 3) and changes the
// bar; on the board bar, which lacks the button, it leaves everything as it was. Tag 3 runs in
// both places: the tool state becomes 2 either way, but "selected:3" appears on the board bar
// alone.
INSTANTIATE_TEST_SUITE_P(
    WithAndWithoutTheButton, PressedTag,
    ::testing::Values(
        // Acting through the button.
        PressCase{1, kBoard, {"undisplay", "selected:3", "notes:hide"}, 2, ToolbarTypeCollapsed},
        PressCase{1, ToolbarTypePostItNotesMinibar, {}, U, ToolbarTypePostItNotesMinibar},
        PressCase{2, kMain, {}, U, kMain},
        PressCase{4, kBoard, {"feature:2", "selected:4"}, 3, kBoard},
        PressCase{4, kMain, {}, U, kMain}, PressCase{5, kBoard, {"selected:5"}, 5, kBoard},
        PressCase{5, kMain, {}, U, kMain},
        PressCase{7, kBoard, {"feature:14", "selected:7"}, 4, kBoard},
        PressCase{7, kMain, {}, U, kMain}, PressCase{8, kBoard, {}, U, kBoard, 8},
        PressCase{8, kMain, {}, U, kMain}, PressCase{9, kBoard, {"undo"}, U, kBoard},
        PressCase{9, kMain, {}, U, kMain}, PressCase{10, kBoard, {"clearScreen"}, U, kBoard},
        PressCase{10, kMain, {}, U, kMain}, PressCase{12, kBoard, {}, U, kBoard},
        PressCase{14, kMain, {}, U, kMain},
        PressCase{16, kMain, {"notes:hide", "feature:22", "screenshot"}, U, kMain},
        PressCase{16, kBoard, {}, U, kBoard},
        PressCase{17, kBoard, {"feature:24", "videoRecord"}, U, kBoard},
        PressCase{17, kMain, {}, U, kMain}, PressCase{19, kBoard, {}, U, kBoard, 19},
        PressCase{19, kMain, {}, U, kMain},
        PressCase{31,
                  kMain,
                  {"notes:hide", "changeBoard:0", "feature:2", "selected:4"},
                  3,
                  ToolbarTypeScreenAnnotation},
        PressCase{31, kBoard, {}, U, kBoard},
        // Run without a button.
        PressCase{3, kMain, {}, 2, kMain}, PressCase{3, kBoard, {"selected:3"}, 2, kBoard},
        PressCase{6, kMain, {"insertGraph"}, 1, kMain},
        PressCase{6, kBoard, {"selected:6", "insertGraph"}, 1, kBoard},
        PressCase{13, kMain, {"minimize"}, 2, kMain}, PressCase{26, kMain, {"guide"}, U, kMain},
        PressCase{29, kMain, {"notes:hideMode:1", "notes:hide"}, U, kMain},
        PressCase{30, kMain, {"notes:hideMode:0", "notes:show", "notes:layout"}, U, kMain},
        PressCase{33, kMain, {"notes:show", "notes:layout", "minimize"}, 2, kMain},
        // Flipped first.
        PressCase{15, kBoard, {"feature:21", "selected:15"}, 7, kBoard},
        PressCase{15, kMain, {}, U, kMain},
        PressCase{20, kBoard, {"feature:23", "selected:20", "magnifier"}, 6, kBoard},
        PressCase{20, kMain, {}, U, kMain},
        // Settings opens its window; the rest never run by key, even with
        // their button on the bar.
        PressCase{18, kMain, {"settingsWindow"}, U, kMain}, PressCase{11, kMain, {}, U, kMain},
        PressCase{21, kMain, {}, U, kMain}, PressCase{22, ToolbarTypeScreenshotMinibar, {}, U, 1},
        PressCase{23, ToolbarTypePostItNotesMinibar, {}, U, 2},
        PressCase{24, ToolbarTypePostItNotesMinibar, {}, U, 2},
        PressCase{25, ToolbarTypePostItNotesMinibar, {}, U, 2}, PressCase{27, kMain, {}, U, kMain},
        PressCase{28, kMain, {}, U, kMain}, PressCase{32, kMain, {}, U, kMain},
        PressCase{34, ToolbarTypeScreenAnnotation, {}, U, ToolbarTypeScreenAnnotation},
        PressCase{99, kMain, {}, U, kMain}));

TEST_F(Commands, LaserPointerPressedTwiceGoesBackToTheCursor) {
    make(kBoard);
    // By key nobody has flipped the button yet, so the command does it and then acts on the new
    // state: checked gives tool state 7, unchecked goes back to 2. Were the flip missing on this
    // path, the second press would not turn the laser off.
    commands->onClickButtonTag(ToolbarButtonTagLaserPointer);
    EXPECT_TRUE(button(ToolbarButtonTagLaserPointer)->isChecked());
    EXPECT_EQ(P::toolState(), 7u);
    commands->onClickButtonTag(ToolbarButtonTagLaserPointer);
    EXPECT_FALSE(button(ToolbarButtonTagLaserPointer)->isChecked());
    EXPECT_EQ(P::toolState(), 2u);
    // A click flips the button itself; the command reads the new state.
    button(ToolbarButtonTagLaserPointer)->click();
    EXPECT_EQ(P::toolState(), 7u);
    // The key path and the click path share the button's checked state. The two clicks start from
    // the unchecked state the second key press left, and so end at the cursor as well.
    button(ToolbarButtonTagLaserPointer)->click();
    EXPECT_EQ(P::toolState(), 2u);
}

// ---- Clicks ------------------------------------------------------------------------------

struct ClickCase {
    uint64_t tag;
    uint64_t barType;
    Trace trace;
    // The bar type after the click. The plain 1 and 2 in the table are the screenshot and the note
    // minibar, which stay in place for those clicks.
    uint64_t barAfter;
};

std::ostream& operator<<(std::ostream& os, const ClickCase& c) {
    return os << "click " << c.tag << " on bar " << c.barType;
}

class ClickedButton : public Commands, public ::testing::WithParamInterface<ClickCase> {};

// The buttons whose tags a key cannot press still work by click.
TEST_P(ClickedButton, RunsItsAction) {
    const ClickCase& c = GetParam();
    // A stored board kind gives the board button (tag 11) a fixed trace. With none stored,
    // "feature:17" would come first, as BoardButtonWithoutAKindTakesTheOneItShows checks.
    ASSERT_TRUE(P::setBoardType(3));
    make(c.barType);
    // Must be an ASSERT: the next line uses the pointer, and a bar without the button would crash
    // the run instead of failing one case.
    ASSERT_NE(button(c.tag), nullptr);
    button(c.tag)->click();
    EXPECT_EQ(trace, c.trace);
    EXPECT_EQ(bar->toolBarType(), c.barAfter);
}

// The same tags stand in the PressedTag table with an empty trace on the same bars. Taken together
// the two tables pin down that these actions belong to the click and not to the key. Tag 24, for
// instance, sends the note with a completion when clicked and does nothing when pressed by key.
INSTANTIATE_TEST_SUITE_P(
    KeylessTags, ClickedButton,
    ::testing::Values(
        ClickCase{11, kMain, {"notes:hide", "changeBoard:0", "feature:2", "selected:4"}, kBoard},
        ClickCase{21, kMain, {"terminate"}, kMain},
        ClickCase{22, ToolbarTypeScreenshotMinibar, {"backToCloud"}, 1},
        ClickCase{23,
                  ToolbarTypePostItNotesMinibar,
                  {"notes:show", "notes:layout", "send:none", "exit:"},
                  kMain},
        ClickCase{24, ToolbarTypePostItNotesMinibar, {"send:completion"}, 2},
        ClickCase{25, ToolbarTypePostItNotesMinibar, {"notes:resetStrokes"}, 2},
        ClickCase{28, kMain, {"addVideoNote"}, kMain},
        ClickCase{34,
                  ToolbarTypeScreenAnnotation,
                  {"notes:hide", "changeBoard:0", "feature:2", "selected:4"},
                  ToolbarTypeTemporaryWhiteBoard}));

TEST_F(Commands, SendNoteCompletionHidesTheNotesAndSaysWhatWasStored) {
    make(ToolbarTypePostItNotesMinibar);
    button(ToolbarButtonTagSendPostItNote)->click();
    // The delegate kept the completion instead of running it. The assertion guards the call below,
    // because calling an empty std::function throws.
    ASSERT_TRUE(delegate.sendCompletion);
    EXPECT_NE(delegate.sentMessage.find(localized("MLS_Ink")), std::string::npos)
        << delegate.sentMessage;
    // Drops what the click itself traced, so that the check after the completion sees the
    // completion's own requests.
    trace.clear();
    delegate.sendCompletion();
    EXPECT_EQ(trace, Trace{"notes:hide"});
}

// No room for the written note: nothing is sent; note writing ends on a
// later turn and says why.
TEST_F(Commands, SendNoteWithoutRoomLeavesNoteWritingOnTheNextTurn) {
    make(ToolbarTypePostItNotesMinibar);
    // Set after make(), so that the bar is built as usual and the lack of room is met by the
    // click.
    notes->room = false;
    notes->strokes = 4;
    button(ToolbarButtonTagSendPostItNote)->click();
    // Nothing may happen within the click itself. Note writing ends on a later turn, so the test
    // has to run the loop before it can see the exit; rfind with position 0 is a test for "begins
    // with".
    EXPECT_TRUE(trace.empty());
    ASSERT_TRUE(
        waitUntil([&] { return !trace.empty() && trace.back().rfind("exit:", 0) == 0; }, kWait));
    EXPECT_EQ(trace.back(), "exit:" + full());
    // Four strokes before and four after: had the refused sending reset them, the user's writing
    // would be gone without a note.
    EXPECT_EQ(notes->strokes, 4u) << "the strokes stay collected";
}

TEST_F(Commands, ClearNoteForgetsTheStrokesAndClearsTheWritingBoard) {
    make(ToolbarTypePostItNotesMinibar);
    int cleared = 0;
    // The button has two effects to keep together: the count kept by the notes and the picture on
    // the writing board. The hook stands for the second, and it has to run exactly once.
    commands->clearWritingBoard = [&] { ++cleared; };
    notes->strokes = 3;
    button(ToolbarButtonTagClearPostItNote)->click();
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(notes->strokes, 0u);
}

// ---- The writing board ------------------------------------------------------------------

// A key report as the board's reader posts it.
void postQ9Keys(uint32_t mask) {
    // The mask travels in a std::any under "currIndex" as a uint32_t. A std::any gives its value
    // back only as the exact type stored, so a caller that passed an int literal through another
    // helper would not be read the same way.
    NotificationCenter::defaultCenter().post(kQ9KeyNotification, {},
                                             {{"currIndex", std::any(mask)}});
}

// Pressing and letting go of a key.
void pressQ9Key(uint32_t key) {
    postQ9Keys(key);
    // The report with mask 0 is the let-go, and it is what runs the command. A test that posts the
    // key alone has a key that is still held.
    postQ9Keys(0);
}

// What the board's commands did, without the bar's own repainting.
Trace q9Effects(const Trace& trace) {
    // Keeps the entries that begin with one of the listed words, in their order. From
    // {"notes:show", "notes:layout", "send:none", "exit:"} it leaves {"send:none", "exit:"}. An
    // effect with another prefix would vanish here unnoticed, so a new command needs its prefix
    // added to the list.
    Trace effects;
    for (const std::string& entry : trace) {
        for (const char* prefix : {"enter:", "exit:", "send:", "editor:", "notes:resetStrokes"}) {
            if (entry.rfind(prefix, 0) == 0) {
                effects.push_back(entry);
                // One match is enough; going on could add the same entry a second time if two
                // prefixes fitted it.
                break;
            }
        }
    }
    return effects;
}

struct Q9KeyCase {
    const char* name;
    // The bar decides what a key means, unless the ink editor is up: then the editor receives it
    // whatever the bar.
    uint64_t bar;
    bool inkEditor;
    bool roomEntryOpen;
    uint32_t key;
    Trace effects;
    // Whether the press has to be refused with the message that note writing waits for the cloud
    // board.
    bool refusedForTheRoom;
};

void PrintTo(const Q9KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class Q9Key : public Commands, public ::testing::WithParamInterface<Q9KeyCase> {};

TEST_P(Q9Key, LetGoRunsItsCommand) {
    const Q9KeyCase& c = GetParam();
    make(c.bar);
    // Opened before the trace is cleared, so that the case sees the key's effects alone. The fake
    // entry window ends its run at once but stays visible, so the room is still being entered when
    // the key is pressed.
    if (c.roomEntryOpen) coordinator.openCloudEntryBoardWindowWithAssignRoomID("room");
    trace.clear();
    if (c.inkEditor) {
        // Has to be set before the editor opens, because the opening call returns after the editor
        // has closed again. Pressed later, the key would find no editor and act on the bar.
        factories->whileInkEditorShows = [&] { pressQ9Key(c.key); };
        coordinator.openImageInkEditWindowWithCustomDragModel(nullptr, "note", {});
    } else {
        pressQ9Key(c.key);
    }
    EXPECT_EQ(q9Effects(trace), c.effects);
    const std::string refusal = localized("MLS_UsePostItNoteAfterCloudBoard");
    const std::vector<std::string> shown = alertsShown();
    // Counts this one message and leaves others aside. Expecting exactly 1 also catches a refusal
    // shown both for the key going down and for the let-go.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), refusal), c.refusedForTheRoom ? 1 : 0);
}

// The key decides together with the bar and the editor. Key 0x200 sends the note on the note bar,
// does nothing on the main bar, and switches the tool when the editor is up even though the note
// bar is below it. The clear key does both with the editor open: it resets the strokes and clears
// the editor. The case names hold spaces, which are not allowed in test names, so the tests are
// numbered instead and the name is printed on failure.
INSTANTIATE_TEST_SUITE_P(
    Keys, Q9Key,
    ::testing::Values(
        Q9KeyCase{"A on the main bar writes a note",
                  ToolbarTypeMain,
                  false,
                  false,
                  0x100,
                  {"enter:2"},
                  false},
        Q9KeyCase{"A on the note bar ends note writing",
                  ToolbarTypePostItNotesMinibar,
                  false,
                  false,
                  0x100,
                  {"send:none", "exit:"},
                  false},
        Q9KeyCase{"A while a room is being entered says why",
                  ToolbarTypeMain,
                  false,
                  true,
                  0x100,
                  {},
                  true},
        Q9KeyCase{"A in the ink editor saves",
                  ToolbarTypeMain,
                  true,
                  false,
                  0x100,
                  {"editor:save"},
                  false},
        Q9KeyCase{"B on the note bar sends the note",
                  ToolbarTypePostItNotesMinibar,
                  false,
                  false,
                  0x200,
                  {"send:completion"},
                  false},
        Q9KeyCase{
            "B on the main bar does nothing", ToolbarTypeMain, false, false, 0x200, {}, false},
        Q9KeyCase{"B in the ink editor switches pen and eraser",
                  ToolbarTypePostItNotesMinibar,
                  true,
                  false,
                  0x200,
                  {"editor:toggle"},
                  false},
        Q9KeyCase{"clear forgets the strokes",
                  ToolbarTypePostItNotesMinibar,
                  false,
                  false,
                  0x1000,
                  {"notes:resetStrokes"},
                  false},
        Q9KeyCase{"clear in the ink editor clears it too",
                  ToolbarTypeMain,
                  true,
                  false,
                  0x1000,
                  {"notes:resetStrokes", "editor:clear"},
                  false},
        Q9KeyCase{"an unknown key does nothing",
                  ToolbarTypePostItNotesMinibar,
                  false,
                  false,
                  0x4,
                  {},
                  false}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// A key going down runs nothing; the command waits for the key to be let go,
// and changing straight to another key lets the first one go.
TEST_F(Commands, Q9KeyCommandRunsWhenTheKeyIsLetGo) {
    make(ToolbarTypeMain);
    postQ9Keys(0x100);
    // A key that is held is reported again with the same mask. The repeat must not count as a
    // let-go or as a second press.
    postQ9Keys(0x100);
    EXPECT_TRUE(q9Effects(trace).empty());
    // No report with mask 0 comes between the two keys. The change from 0x100 to 0x200 counts as
    // the let-go of the first, so exactly one "enter:2" appears; the second key is still down and
    // has run nothing.
    postQ9Keys(0x200);
    EXPECT_EQ(q9Effects(trace), Trace{"enter:2"});
}

struct Q9LightCase {
    uint32_t key;
    // The tag of the button that belongs to the key; it is the only one of the three that may show
    // the hover colour.
    uint64_t lit;
};

class Q9KeyLight : public Commands, public ::testing::WithParamInterface<Q9LightCase> {};

// Held, the key's button is lit and the other two are not; let go, it stays
// lit for a second and then all three go out.
TEST_P(Q9KeyLight, FollowsTheHeldKeyAndGoesOutASecondAfterTheLetGo) {
    const auto [key, lit] = GetParam();
    MainToolbarViewController& b = make(ToolbarTypePostItNotesMinibar);
    // Nothing of the let-go command may rebuild the bar under the test.
    delegate.sendCompletion = nullptr;
    // With room, the let-go of the send key hands the note over and the note bar stays. Without
    // it, note writing would end on a later turn and take the buttons away before their lights are
    // checked.
    notes->room = true;
    const uint64_t tags[] = {ToolbarButtonTagBackToMouseMode, ToolbarButtonTagSendPostItNote,
                             ToolbarButtonTagClearPostItNote};
    const QColor hover(MainToolbarViewController::kButtonHoverColor);
    // Looks the buttons up afresh at each call instead of keeping pointers, since the let-go of
    // key 0x100 rebuilds the bar. A button that is no longer there counts as not lit, so the last
    // wait holds for that key too.
    auto litTags = [&] {
        std::vector<uint64_t> out;
        for (uint64_t tag : tags) {
            MainToolbarButton* button = b.buttonForTag(tag);
            if (button && button->backgroundColor() == hover) out.push_back(tag);
        }
        return out;
    };
    for (uint64_t tag : tags) {
        ASSERT_NE(b.buttonForTag(tag), nullptr) << "the note bar lacks button " << tag;
        // All three start in the hover colour. The check after the key then shows that the two
        // others were actively put out, and not merely that they had never been lit.
        b.buttonForTag(tag)->showHoverColor();
    }
    postQ9Keys(key);
    // The second report with the same mask stands for a key that is still held; the light has to
    // be right then, not just at the first touch.
    postQ9Keys(key);
    EXPECT_EQ(litTags(), std::vector<uint64_t>{lit}) << "while held";
    postQ9Keys(0);
    if (key != 0x100) {
        // Key A ends note writing and the note bar goes; the others stay.
        EXPECT_EQ(litTags(), std::vector<uint64_t>{lit}) << "right after the let-go";
    }
    // Going out is timed, so the loop has to run for it. The wait accepts any moment before its
    // limit and does not check that a full second has passed.
    EXPECT_TRUE(waitUntil([&] { return litTags().empty(); }, kWait)) << "still lit";
}

INSTANTIATE_TEST_SUITE_P(Keys, Q9KeyLight,
                         ::testing::Values(Q9LightCase{0x100, ToolbarButtonTagBackToMouseMode},
                                           Q9LightCase{0x200, ToolbarButtonTagSendPostItNote},
                                           Q9LightCase{0x1000, ToolbarButtonTagClearPostItNote}));

TEST_F(Commands, Q9KeyReportsWithoutAMaskOrACommandHandlerAreReported) {
    make(ToolbarTypeMain);
    test::WarningCapture warnings;
    // Posted without any user info, so there is no "currIndex" to read. The report has to be
    // dropped with a warning rather than read as mask 0, which would mean a let-go.
    NotificationCenter::defaultCenter().post(kQ9KeyNotification);
    EXPECT_EQ(warnings.count("without a key mask"), 1u);
    commands.reset();
    pressQ9Key(0x100);
    // pressQ9Key() posts two reports, yet one warning is expected: the key going down asks for no
    // command, so just the let-go misses the handler.
    EXPECT_EQ(warnings.count("no command handler"), 1u);
    EXPECT_TRUE(q9Effects(trace).empty());
}

// No bar of the tables shows the note-mode reminder; the guide button of the
// note bar stands in for it.
TEST_F(Commands, PenOnTheBoardLightsTheNoteModeReminder) {
    MainToolbarViewController& b = make(ToolbarTypePostItNotesMinibar);
    MainToolbarButton* reminder = b.buttonForTag(ToolbarButtonTagGuide);
    ASSERT_NE(reminder, nullptr);
    // The button is found by its old tag first and then given the reminder's tag, under which the
    // bar looks for it when the pen acts.
    reminder->setTag(ToolbarButtonTagNoteModeReminder);
    const QImage down = imageWithName("ic_menu_note-mode-reminder-Highlighted");
    const QImage up = imageWithName("ic_menu_note-mode-reminder-Normal");
    // Guards the meaning of the checks below: if a picture failed to load or both were the same,
    // they would pass without the button having changed.
    ASSERT_FALSE(down.isNull());
    ASSERT_NE(down, up);
    auto& center = NotificationCenter::defaultCenter();
    // The pictures follow the pen's mouseEvent: 1 brings the highlighted one and 2 the normal one
    // back.
    center.post(kQ9PenActionNotification, {}, {{"mouseEvent", std::any(uint32_t{1})}});
    EXPECT_EQ(reminder->image(), down);
    center.post(kQ9PenActionNotification, {}, {{"mouseEvent", std::any(uint32_t{2})}});
    EXPECT_EQ(reminder->image(), up);
}

// The add-note button works only while the board is there: gone, it shows
// disabled and a click does nothing; back, one click is one command.
TEST_F(Commands, TheAddNoteButtonFollowsTheBoardsConnection) {
    // The board is connected before the bar is made, so the button starts in its working state and
    // the first notification is a real change.
    SXToolController::sharedInstance().setConnectQ9Board(SXToolController::kQ9BoardConnected);
    // Note kind 0 makes a working click ask for "addVideoNote", the request the last check waits
    // for.
    ASSERT_TRUE(P::setToolBarPostItNoteType(0));
    MainToolbarViewController& b = make(ToolbarTypeMain);
    MainToolbarButton* addNote = b.buttonForTag(ToolbarButtonTagAddPostItNote);
    ASSERT_NE(addNote, nullptr);
    const std::string name = addNote->imageName();
    // A missing picture loads as a null image, and two null images compare equal; without these
    // guards the picture checks could pass on nothing.
    ASSERT_FALSE(imageWithName(name + "-Disabled").isNull());
    ASSERT_FALSE(imageWithName(name + "-Normal").isNull());
    auto& center = NotificationCenter::defaultCenter();

    center.post("SX_NotificationKey_NotConnectQ9");
    EXPECT_EQ(SXToolController::sharedInstance().connectQ9Board(),
              SXToolController::kQ9BoardNotConnected);
    EXPECT_EQ(addNote->image(), imageWithName(name + "-Disabled"));
    // The hover behaviour is taken away along with the picture, so that a button that does nothing
    // does not light up under the pointer.
    EXPECT_FALSE(addNote->hasEnterAndExitAction());
    addNote->click();
    // The streamed trace.front() is evaluated only when the check fails, that is, when the trace
    // has an entry, so it is not called on an empty vector.
    EXPECT_TRUE(trace.empty()) << trace.front();

    center.post("SX_NotificationKey_ConnectQ9");
    // Posted twice on purpose: a second report of the same connection must not attach the click a
    // second time, which would turn one click into two notes.
    center.post("SX_NotificationKey_ConnectQ9");
    EXPECT_EQ(SXToolController::sharedInstance().connectQ9Board(),
              SXToolController::kQ9BoardConnected);
    EXPECT_EQ(addNote->image(), imageWithName(name + "-Normal"));
    EXPECT_TRUE(addNote->hasEnterAndExitAction());
    addNote->click();
    EXPECT_EQ(trace, Trace{"addVideoNote"});
}

// Pictures of the bar as the board drives it, to look at: the note bar with
// key B held, and the main bar with the board gone. Runs only when
// SX_SCREENSHOT_DIR names a folder.
TEST_F(Commands, Q9ScreenshotsOfTheBar) {
    const char* dir = std::getenv("SX_SCREENSHOT_DIR");
    // Skipped, and not passed, without a folder, so the report shows that no picture was taken.
    if (!dir || !*dir) GTEST_SKIP() << "set SX_SCREENSHOT_DIR to write the screenshots";
    const QString folder = QString::fromUtf8(dir);
    MainToolbarViewController& noteBar = make(ToolbarTypePostItNotesMinibar);
    postQ9Keys(0x200);
    postQ9Keys(0x200);
    ASSERT_TRUE(noteBar.view()->grab().save(folder + "/q9-key-b-held.png"));
    SXToolController::sharedInstance().setConnectQ9Board(SXToolController::kQ9BoardConnected);
    // make() destroys the first bar, so noteBar is a dangling reference from here on. Its picture
    // has to be saved before this line.
    MainToolbarViewController& mainBar = make(ToolbarTypeMain);
    NotificationCenter::defaultCenter().post("SX_NotificationKey_NotConnectQ9");
    ASSERT_TRUE(mainBar.view()->grab().save(folder + "/q9-board-gone.png"));
    postQ9Keys(0);
}

TEST_F(Commands, LeafnibButtonOpensItsPage) {
    make(kMain);
    button(ToolbarButtonTagLeafnib)->click();
    // The sum accepts either outcome, since opening a page may fail on a given desktop, but not
    // both at once and not silence.
    EXPECT_EQ(opener->opened.size() + alertsShown().size(), 1u)
        << "the page opens, or the user is told why not";
}

// ---- Board context menu ------------------------------------------------------------------

struct BoardMenuCase {
    // The command together with its value. The value matters to the commands that carry one, such
    // as the pen colour.
    BoardMenuChoice choice;
    uint64_t barType;
    Trace trace;
    // A pointer to one of the static getters of the settings, so that one test body can check a
    // different setting for each case. Null means that the trace alone is checked.
    uint64_t (*setting)() = nullptr;  // a setting the command stores
    uint64_t value = 0;
};

std::ostream& operator<<(std::ostream& os, const BoardMenuCase& c) {
    return os << "command " << static_cast<int>(c.choice.command) << " on bar " << c.barType;
}

class BoardMenu : public Commands, public ::testing::WithParamInterface<BoardMenuCase> {};

// Each command by its value, never by a title.
TEST_P(BoardMenu, RunsTheCommand) {
    const BoardMenuCase& c = GetParam();
    // Board kind 2 is in use and stored before each command. Opening the whiteboard therefore
    // leaves the setting at 2, and it is the trace that shows the opening; the blackboard changes
    // it from 2 to 3.
    ASSERT_TRUE(P::setNowUseBoardType(2));
    ASSERT_TRUE(P::setBoardType(2));
    make(c.barType);
    commands->onChooseBoardMenuCommand(bar.get(), c.choice);
    EXPECT_EQ(trace, c.trace);
    if (c.setting) {
        EXPECT_EQ(c.setting(), c.value);
    }
    EXPECT_TRUE(alertsShown().empty());
}

using C = BoardMenuCommand;
BoardMenuCase bm(C command, uint64_t barType, Trace trace, uint64_t (*setting)() = nullptr,
                 uint64_t value = 0) {
    // Fills in 0 as the command's value. The two pen colour cases are written out in full because
    // there the value is the point: 5 is stored and announced, while 0 changes and announces
    // nothing.
    return {{command, 0}, barType, std::move(trace), setting, value};
}
// A shape chosen from this menu announces the shape button twice, before and after the request to
// insert. Pressing the shape tag by key on the board bar gives the first two entries alone.
const Trace kShape = {"selected:6", "insertGraph", "selected:6"};
// The order is part of the check: the notes are hidden before the board appears, the board opens
// without objects, and the pen is selected on it at the end. The menu choice tests use the same
// list.
const Trace kOpenBoard = {"notes:hide", "changeBoard:0", "feature:2", "selected:4"};

// The cases with a getter also check what is stored: PenThin leaves the pen size at 3, and Line
// leaves the object type at 3. The empty traces are statements too: the three close commands ask
// nothing of the window on this bar, and DiscussionBoard stores kind 4 without opening a board
// from here.
INSTANTIATE_TEST_SUITE_P(
    EveryCommand, BoardMenu,
    ::testing::Values(bm(C::BackToMainToolbar, kBoard, {"notes:show", "notes:layout", "minimize"}),
                      bm(C::HideToolbar, kBoard, {"undisplay", "selected:3", "notes:hide"}),
                      bm(C::EnableCursor, kBoard, {"selected:3"}, P::toolState, 2),
                      bm(C::EnablePencil, kBoard, {"feature:2", "selected:4"}, P::toolState, 3),
                      bm(C::PenVeryThin, kBoard, {"penChanged"}, P::penSize, 1),
                      bm(C::PenThin, kBoard, {"penChanged"}, P::penSize, 3),
                      bm(C::PenNormal, kBoard, {"penChanged"}, P::penSize, 5),
                      bm(C::PenThick, kBoard, {"penChanged"}, P::penSize, 7),
                      bm(C::PenVeryThick, kMain, {"penChanged"}, P::penSize, 9),
                      bm(C::Eraser, kBoard, {"selected:5"}, P::eraserSize, 2),
                      bm(C::Line, kBoard, kShape, P::insertObjectType, 3),
                      bm(C::Circle, kBoard, kShape, P::insertObjectType, 5),
                      bm(C::Rectangle, kBoard, kShape, P::insertObjectType, 4),
                      bm(C::Arrow, kBoard, kShape, P::insertObjectType, 6),
                      bm(C::DoubleArrow, kBoard, kShape, P::insertObjectType, 7),
                      bm(C::TextRectangle, kBoard, {"feature:14", "selected:7"}, P::toolState, 4),
                      bm(C::ClearScreen, kBoard, {"clearScreen"}), bm(C::Undo, kBoard, {"undo"}),
                      bm(C::CloseWhiteBoard, kBoard, {}), bm(C::CloseBlackBoard, kBoard, {}),
                      bm(C::CloseDiscussionBoard, kBoard, {}),
                      bm(C::CloudBoard, kBoard, {"selected:3", "feature:43"}),
                      bm(C::DiscussionBoard, kBoard, {}, P::boardType, 4),
                      bm(C::WhiteBoard, kMain, kOpenBoard, P::nowUseBoardType, 2),
                      bm(C::BlackBoard, kMain, kOpenBoard, P::nowUseBoardType, 3),
                      bm(C::Lazer, kBoard, {"feature:21", "selected:15"}, P::toolState, 7),
                      bm(C::Screenshots, kMain, {"notes:hide", "feature:22", "screenshot"}),
                      bm(C::Magnifier, kBoard, {"feature:23", "selected:20", "magnifier"},
                         P::toolState, 6),
                      bm(C::OpenWebcam, kBoard, {}),
                      bm(C::WebcamSettings, kBoard, {"webcamSettings"}),
                      bm(C::ScreenRecordSetting, kBoard, {"feature:24", "videoRecord"}),
                      bm(C::StartOrStopRecording, kBoard, {"startStop"}),
                      bm(C::PauseOrResumeRecording, kBoard, {"pauseContinue"}),
                      bm(C::Settings, kBoard, {"settingsWindow"}),
                      BoardMenuCase{{C::PenColor, 5}, kBoard, {"penChanged"}, P::penColor, 5},
                      BoardMenuCase{{C::PenColor, 0}, kBoard, {}}));

// The note limit guards new notes only: a recording under way already has
// its place, so pausing or continuing it is never refused.
TEST_F(Commands, PauseAndContinueOfARecordingNeedNoNoteRoom) {
    make(kBoard);
    // With room false a refusal would show as an alert and a missing entry. Both calls, the pause
    // and the continue, have to come through.
    notes->room = false;
    commands->onChooseBoardMenuCommand(bar.get(), {C::PauseOrResumeRecording, 0});
    commands->onChooseBoardMenuCommand(bar.get(), {C::PauseOrResumeRecording, 0});
    EXPECT_EQ(trace, (Trace{"pauseContinue", "pauseContinue"}));
    EXPECT_TRUE(alertsShown().empty());
}

TEST_F(Commands, CloudBoardOpensItsRoomOnALaterTurnOnlyPastItsGate) {
    make(kBoard);
    commands->onChooseBoardMenuCommand(bar.get(), {C::CloudBoard, 0});
    EXPECT_EQ(trace, (Trace{"selected:3", "feature:43"})) << "not yet opened";
    // The room is asked for on a later turn, so the loop has to run. The id after the last colon
    // is empty: the user chooses the room in the window that opens.
    ASSERT_TRUE(waitUntil([&] { return trace.back() == "cloud:open:"; }, kWait));

    cloud->gateOpen = false;
    trace.clear();
    // Called directly, past the menu. With the gate shut neither the feature entry nor the opening
    // may follow; the cursor is selected all the same.
    commands->buttonClickCloudBoard();
    // Gives an opening that was wrongly put off its turn to run. Without this the check below
    // would pass too early to prove anything.
    QApplication::processEvents();
    EXPECT_EQ(trace, Trace{"selected:3"});
}

// ---- Popup menu choices ----------------------------------------------------------------

class MenuChoice : public Commands {
protected:
    // Clicks the choice in the bar's own menu of the tag.
    void choose(uint64_t menuTag, uint64_t choice) {
        bar->openMenuWindowWithType(menuTag);
        MenuWindowController* menu = bar->menuWindowController();
        ASSERT_NE(menu, nullptr);
        // The menu has a sender of its own besides that of the commands. It is replaced before the
        // click, so that what it reports lands in the same trace.
        menu->setFeatureSender(
            [this](unsigned feature) { trace.push_back("feature:" + std::to_string(feature)); });
        for (SXToolBarButton* b : menu->menuButtons()) {
            if (MenuWindowController::tagOfButton(b) == choice) {
                // Leaves right after the click, because the click closes the menu's business and
                // the loop should not go on to its other buttons.
                b->click();
                return;
            }
        }
        // FAIL and the ASSERT above leave this helper, not the calling test. The test goes on, and
        // its own checks then fail as well.
        FAIL() << "menu " << menuTag << " has no choice " << choice;
    }
};

TEST_F(MenuChoice, BoardChoiceOpensThatBoardAndStoresIt) {
    ASSERT_TRUE(P::setBoardType(2));
    make(kMain);
    // The choice number is the board kind itself: 3 is stored as the board to open next time and
    // as the one now in use.
    choose(ToolbarButtonTagBoard, 3);
    EXPECT_EQ(trace, kOpenBoard);
    EXPECT_EQ(P::boardType(), 3u);
    EXPECT_EQ(P::nowUseBoardType(), 3u);
    EXPECT_EQ(bar->toolBarType(), kBoard);
}

// A known fault: the menu stored the board before the room check refused
// it, so a later board button opened a board the user was told could not.
TEST_F(MenuChoice, BoardChoiceRefusedForWantOfNoteRoomStoresNothing) {
    ASSERT_TRUE(P::setBoardType(2));
    make(kMain);
    // Set after make() and before the choice, so the refusal meets a menu that is already able to
    // run. The stored kind 2 differs from the choice 3, so a value stored too early would be seen.
    notes->room = false;
    choose(ToolbarButtonTagBoard, 3);
    EXPECT_EQ(alertsShown(), std::vector<std::string>{full()});
    EXPECT_EQ(P::boardType(), 2u);
    // Still 0 from SetUp: no board counts as in use after a refusal.
    EXPECT_EQ(P::nowUseBoardType(), 0u);
    EXPECT_EQ(bar->toolBarType(), kMain);
    EXPECT_EQ(button(ToolbarButtonTagBoard)->tag(), uint64_t(ToolbarButtonTagBoard))
        << "the board button stays the board button";
    EXPECT_TRUE(trace.empty());
}

TEST_F(MenuChoice, CloudBoardChoiceNeedsNoNoteRoom) {
    make(kMain);
    notes->room = false;
    choose(ToolbarButtonTagBoard, 5);
    EXPECT_TRUE(alertsShown().empty());
    // Kind 5 is stored at once while the room opens on a later turn, so the setting and the
    // picture can be checked before the loop runs.
    EXPECT_EQ(P::nowUseBoardType(), 5u);
    EXPECT_EQ(button(ToolbarButtonTagBoard)->imageName(), "ic_menu_cloud-board");
    ASSERT_TRUE(waitUntil([&] { return !trace.empty() && trace.back() == "cloud:open:"; }, kWait));
}

TEST_F(MenuChoice, AddNoteChoices) {
    // The writing board is marked as connected, since two of the three choices start note writing.
    SXToolController::sharedInstance().setConnectQ9Board(1);
    make(kMain);
    // The choice number and the number sent on are different things: choice 1 enters with 0,
    // choice 2 enters with 3, and choice 0 does not start writing but adds a video note.
    const std::vector<std::pair<uint64_t, std::string>> cases = {
        {1, "enter:0"}, {0, "addVideoNote"}, {2, "enter:3"}};
    for (const auto& [choice, request] : cases) {
        trace.clear();
        choose(ToolbarButtonTagAddPostItNote, choice);
        EXPECT_EQ(trace, Trace{request}) << "choice " << choice;
    }
}

TEST_F(MenuChoice, WebcamChoiceOpensItsSettingsWithTheCommandsAsDelegate) {
    make(kMain);
    choose(ToolbarButtonTagWebcam, 1);
    EXPECT_EQ(trace, (Trace{"feature:20", "webcamSettings"}));
    // The same object is expected on both sides: the window's answers have to arrive at the
    // commands, whose webcamSettingsWindowControllerDidOpenCamera() reopens the camera.
    EXPECT_EQ(factories->webcamDelegate, commands.get());
}

// The menu stores size, shape and colour itself; the command adds nothing
// but the bar's one announcement of a new size.
TEST_F(MenuChoice, SizeChoiceIsStoredAndAnnouncedOnce) {
    make(kBoard);
    choose(ToolbarButtonTagPenSize, 7);
    EXPECT_EQ(P::penSize(), 7u);
    // The menu has stored the size before the command runs. If both announced it, the entry would
    // stand here twice.
    EXPECT_EQ(trace, Trace{"penChanged"});
}

TEST_F(Commands, NewCameraSettingsReopenTheCamera) {
    make(kMain);
    // Called without a button, so the command has to cope with null. The first call opens the
    // camera and a later one closes it.
    commands->onClickWebCam(nullptr);
    ASSERT_TRUE(coordinator.cameraIsRunning());
    trace.clear();
    commands->webcamSettingsWindowControllerDidOpenCamera();
    // The running camera is closed before it is opened again, so that the new settings take hold
    // on a fresh start and two camera windows never stand side by side.
    EXPECT_EQ(trace, (Trace{"camera:close", "feature:19", "camera:open"}));
    EXPECT_TRUE(coordinator.cameraIsRunning());
    trace.clear();
    commands->onClickWebCam(nullptr);
    EXPECT_EQ(trace, (Trace{"camera:close"}));
    EXPECT_EQ(P::toolState(), 2u) << "closing the camera goes back to the cursor";
}

TEST_F(Commands, SettingsMenuItems) {
    make(kMain);
    commands->onClickSettingMenuItem(bar.get(), SettingMenuItemTagSettings);
    EXPECT_EQ(trace, Trace{"settingsWindow"});
    commands->onClickSettingMenuItem(bar.get(), SettingMenuItemTagFAQ);
    commands->onClickSettingMenuItem(bar.get(), SettingMenuItemTagProblemReport);
    // The settings item opens a window and no page, so two pages mean that the other two items
    // opened one each.
    EXPECT_EQ(opener->opened.size(), 2u);
}

// ---- Board button ------------------------------------------------------------------------

TEST_F(Commands, BoardButtonWithFullNotesShowsFullAndChangesNoSetting) {
    // Without a stored kind the button would have to work one out from its picture. It stays 0
    // here, so the room is checked before that result is stored.
    ASSERT_TRUE(P::setBoardType(0));
    make(kMain);
    notes->room = false;
    button(ToolbarButtonTagBoard)->click();
    EXPECT_EQ(alertsShown(), std::vector<std::string>{full()});
    EXPECT_EQ(P::boardType(), 0u);
    EXPECT_EQ(P::nowUseBoardType(), 0u);
    EXPECT_EQ(P::toolState(), kUntouchedToolState);
    EXPECT_EQ(bar->toolBarType(), kMain);
    EXPECT_TRUE(trace.empty());
}

// With no board kind stored, the kind follows the button's drawing.
TEST_F(Commands, BoardButtonWithoutAKindTakesTheOneItShows) {
    ASSERT_TRUE(P::setBoardType(0));
    make(kMain);
    // The picture is set by hand to differ from what the bar would show, so that kind 3 can come
    // from nowhere but the drawing.
    button(ToolbarButtonTagBoard)->setImageName("ic_menu_board-black");
    button(ToolbarButtonTagBoard)->click();
    EXPECT_EQ(P::boardType(), 3u);
    EXPECT_EQ(P::nowUseBoardType(), 3u);
    // Stops the test before front() is called on an empty trace.
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.front(), "feature:17");
}

// While the cloud board is in use its button goes back to the room, which
// makes no note and so needs no note room.
TEST_F(Commands, CloudBoardButtonReturnsToTheRoom) {
    ASSERT_TRUE(P::setBoardType(5));
    ASSERT_TRUE(P::setNowUseBoardType(5));
    make(kMain);
    // Makes the button take the cloud picture from the stored kind; the line below makes sure of
    // it, since the way back to the room is meant for the button in that state.
    bar->updateButtonImageAfterClosingMenuForButtonTag(ToolbarButtonTagBoard);
    ASSERT_EQ(button(ToolbarButtonTagBoard)->imageName(), "ic_menu_cloud-board");
    notes->room = false;
    button(ToolbarButtonTagBoard)->click();
    EXPECT_TRUE(alertsShown().empty());
    // From the button there is no "selected:3" entry, unlike the same request from the board menu
    // on the board bar.
    EXPECT_EQ(trace, Trace{"feature:43"});
    ASSERT_TRUE(waitUntil([&] { return trace.back() == "cloud:open:"; }, kWait));
}

TEST_F(Commands, OpeningABoardReplacesAPenColourThatWouldNotShow) {
    ASSERT_TRUE(P::setBoardType(3));
    // Worked case: pen colour 23 is stored, board kind 3 is opened, and the stored colour is 9
    // afterwards. The replacement is written to the settings, so it outlasts the board.
    ASSERT_TRUE(P::setPenColor(23));
    make(kMain);
    button(ToolbarButtonTagBoard)->click();
    EXPECT_EQ(P::penColor(), 9u);
}

// ---- Screen annotation -------------------------------------------------------------------

TEST_F(Commands, ScreenAnnotationNeedsNoteRoomOnlyWhenLeavingStoresTheBoard) {
    make(kMain);
    notes->room = false;
    // Leaving with choice 0 turns the annotation board into a note, so a place for it is demanded
    // before it opens. With choice 1 the board is thrown away on leaving and no place is needed.
    // The LeaveAnnotation table shows both ends.
    ASSERT_TRUE(P::setLeaveScreenAnnotationBoardChoice(0));
    commands->onClickButtonTag(ToolbarButtonTagScreenAnnotation);
    EXPECT_EQ(alertsShown(), std::vector<std::string>{full()});
    EXPECT_EQ(P::nowUseBoardType(), 0u);
    // The refused press leaves the bar and the settings as they were, so the second half of the
    // test starts from the same state.
    EXPECT_EQ(bar->toolBarType(), kMain);

    ASSERT_TRUE(P::setLeaveScreenAnnotationBoardChoice(1));
    commands->onClickButtonTag(ToolbarButtonTagScreenAnnotation);
    EXPECT_EQ(P::nowUseBoardType(), 1u);
    EXPECT_EQ(bar->toolBarType(), uint64_t(ToolbarTypeScreenAnnotation));
}

TEST_F(Commands, ScreenAnnotationFromTheTemporaryWhiteboardClosesItFirst) {
    // Kind 6 in use is closed with "closeBoard" before the annotation board opens; no "minimize"
    // appears, so it does not become a note on the way.
    ASSERT_TRUE(P::setNowUseBoardType(6));
    make(ToolbarTypeTemporaryWhiteBoard);
    commands->onClickButtonTag(ToolbarButtonTagScreenAnnotation);
    EXPECT_EQ(trace,
              (Trace{"closeBoard", "notes:hide", "changeBoard:0", "feature:2", "selected:4"}));
}

// ---- Minimise and back to the main bar --------------------------------------------------

TEST_F(Commands, MinimiseTurnsTheBoardIntoANote) {
    ASSERT_TRUE(P::setNowUseBoardType(2));
    make(kMain);
    MainToolbarButton* board = button(ToolbarButtonTagBoard);
    // On the main bar the board button doubles as the minimise button under another tag. It is
    // fetched by its old tag and then renamed; the click goes by the new one.
    board->setTag(ToolbarButtonTagMinimizeBoard);
    delegate.objectsOnBoard = true;
    board->click();
    EXPECT_EQ(trace, Trace{"minimize"});
    EXPECT_EQ(bar->toolBarType(), kMain);
    EXPECT_EQ(P::toolState(), 2u);
}

// A known fault: with the notes full the board's objects were cleared and
// the board closed. Now the board stays as it is, still in use.
TEST_F(Commands, ABoardIsNeverWipedBecauseTheNotesAreFull) {
    struct Way {
        const char* name;
        // The bar the way starts from. It is also the bar expected afterwards, since a refused
        // leaving changes nothing.
        uint64_t barType;
        std::function<void(MainToolbarCommands&, MainToolbarViewController&)> leave;
    };
    // Four ways to leave a board that end in the same room check. A new way of leaving a board
    // belongs in this list.
    const std::vector<Way> ways = {
        {"minimise button", kMain,
         [](MainToolbarCommands&, MainToolbarViewController& b) {
             MainToolbarButton* board = b.buttonForTag(ToolbarButtonTagBoard);
             board->setTag(ToolbarButtonTagMinimizeBoard);
             board->click();
         }},
        {"minimise key", kBoard,
         [](MainToolbarCommands& c, MainToolbarViewController&) {
             c.onClickButtonTag(ToolbarButtonTagMinimizeBoard);
         }},
        {"back to main", kBoard,
         [](MainToolbarCommands& c, MainToolbarViewController&) {
             c.onClickButtonTag(ToolbarButtonTagBackToMainToolbar);
         }},
        {"board menu", kBoard,
         [](MainToolbarCommands& c, MainToolbarViewController& b) {
             c.onChooseBoardMenuCommand(&b, {C::BackToMainToolbar, 0});
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // Stored again for each way, so that a pass which wrongly cleared it cannot hide a failure
        // in the next one.
        ASSERT_TRUE(P::setNowUseBoardType(3));
        make(way.barType);
        // A fresh presenter for each way: the list of alerts would otherwise grow from pass to
        // pass and the check for exactly one message would fail.
        AlertController::setPresenterForTesting(alerts =
                                                    std::make_shared<ScriptedAlertPresenter>());
        notes->room = false;
        delegate.objectsOnBoard = true;
        way.leave(*commands, *bar);
        EXPECT_EQ(alertsShown(), std::vector<std::string>{full()});
        // An empty trace is a strong check here: it covers the board data, the closing, the
        // minimising and the notes in one line, whatever order they might have come in.
        EXPECT_TRUE(trace.empty()) << "neither cleared, closed nor minimised; notes stay hidden";
        EXPECT_EQ(P::nowUseBoardType(), 3u);
        EXPECT_EQ(bar->toolBarType(), way.barType);
        EXPECT_EQ(P::toolState(), kUntouchedToolState);
        notes->room = true;
    }
}

TEST_F(Commands, BackToMainFromABoardWithRoomMinimisesIt) {
    ASSERT_TRUE(P::setNowUseBoardType(4));
    make(kBoard);
    delegate.objectsOnBoard = true;
    commands->onClickButtonTag(ToolbarButtonTagBackToMainToolbar);
    // The notes are shown and laid out before the board is minimised, so the new note arrives
    // among notes that are already in place.
    EXPECT_EQ(trace, (Trace{"notes:show", "notes:layout", "minimize"}));
    EXPECT_EQ(bar->toolBarType(), kMain);
    EXPECT_EQ(P::toolState(), 2u);
}

// A board note taken back, then minimised: the note it becomes replaces the
// stored one, which only the notes delete, once the new note is on disk.
TEST_F(Commands, AReopenedBoardNoteMinimisedAgainIsReplacedByTheNoteItBecomes) {
    const std::string old = "/notes/b/b.scribbix";
    // The replacement is announced before "minimize", because the new note is made during that
    // request and has to find the waiting path then. Announced later, it would come as a second
    // note beside the old one.
    const Trace back{"notes:show", "notes:layout", "notes:replace:" + old, "minimize"};
    const struct {
        const char* what;
        // Plays the window's side of the request. Clearing the waiting path means that a note took
        // the place; doing nothing means that no note was made; storing 0 as the board in use
        // means that the board was closed.
        std::function<void()> minimized;
        Trace trace;
        bool stillKept;  // needToDeleteDataPath after
    } cases[] = {
        {"a new note takes its place", [&] { notes->waitingReplacement.clear(); }, back, false},
        {"the board stays (no note could be made): the old note stays too", [] {}, back, true},
        {"the user emptied it: the board closes and the old note goes",
         [] { ASSERT_TRUE(P::setNowUseBoardType(0)); },
         Trace{"notes:show", "notes:layout", "notes:replace:" + old, "minimize",
               "notes:remove:" + old},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        trace.clear();
        ASSERT_TRUE(P::setNowUseBoardType(4));
        make(kBoard);
        // Lets the fake accept the replacement. In the other tests it is turned down, and the old
        // note goes by "notes:remove" instead.
        notes->replaces = true;
        delegate.objectsOnBoard = true;
        delegate.whenMinimized = c.minimized;
        // Set after make(), which builds new commands whose path is empty.
        commands->needToDeleteDataPath = old;
        commands->onClickButtonTag(ToolbarButtonTagBackToMainToolbar);
        EXPECT_EQ(trace, c.trace);
        // The path has to survive exactly when the board stayed open: the note is then still the
        // stored form of that board, and a later leaving needs the path. In the two other cases it
        // is forgotten, so that no later board deletes a note that is not its own.
        EXPECT_EQ(commands->needToDeleteDataPath.empty(), !c.stillKept);
        // If the place were left waiting, the next unrelated note would replace this stored one.
        // The commands therefore withdraw a replacement that was not used.
        EXPECT_TRUE(notes->waitingReplacement.empty()) << "a place no note took was left waiting";
    }
    // The hook is kept by the fixture's delegate, so the last case's closure is taken out of it
    // along with the changed flag.
    delegate.whenMinimized = nullptr;
    notes->replaces = false;
}

struct AnnotationLeaveCase {
    const char* name;
    uint64_t choice;    // screenAnnotationBoardChoice
    bool reopenedNote;  // the board came from a board note
    Trace trace;
};

class LeaveAnnotation : public Commands,
                        public ::testing::WithParamInterface<AnnotationLeaveCase> {};

TEST_P(LeaveAnnotation, ByItsChoiceAndWhereItCameFrom) {
    const AnnotationLeaveCase& c = GetParam();
    ASSERT_TRUE(P::setNowUseBoardType(1));
    ASSERT_TRUE(P::setLeaveScreenAnnotationBoardChoice(c.choice));
    make(ToolbarTypeScreenAnnotation);
    if (c.reopenedNote) {
        // Two null objects are enough: what counts here is that the list is emptied when the board
        // is left.
        commands->curScreenWindowDrawingModels = {nullptr, nullptr};
        // This path marks the board as one that came from a stored note.
        commands->needToDeleteDataPath = "/notes/a/a.scribbix";
    }
    commands->onClickButtonTag(ToolbarButtonTagBackToMainToolbar);
    EXPECT_EQ(trace, c.trace);
    EXPECT_EQ(bar->toolBarType(), kMain);
    EXPECT_EQ(P::toolState(), 2u);
    EXPECT_TRUE(commands->needToDeleteDataPath.empty());
    // The case left out is a new board thrown away by choice 1; for that one nothing is claimed
    // about the list, which the test never filled.
    if (c.choice == 0 || c.reopenedNote) {
        EXPECT_TRUE(commands->curScreenWindowDrawingModels.empty());
    }
}

// The choice decides for a new board: 0 minimises it into a note, 1 clears and closes it. A
// reopened note overrides choice 1 and is minimised all the same, since throwing it away would
// lose a note the user had already kept. The old file is removed before the minimising with choice
// 0 and after it with choice 1.
INSTANTIATE_TEST_SUITE_P(
    Choices, LeaveAnnotation,
    ::testing::Values(
        AnnotationLeaveCase{"StoredAsNote", 0, false, {"notes:show", "notes:layout", "minimize"}},
        AnnotationLeaveCase{
            "StoredAsNoteReplacingTheReopenedOne",
            0,
            true,
            {"notes:show", "notes:layout", "notes:remove:/notes/a/a.scribbix", "minimize"}},
        AnnotationLeaveCase{"LeftWithoutSaving",
                            1,
                            false,
                            {"notes:show", "notes:layout", "clearBoardData", "closeBoard"}},
        AnnotationLeaveCase{
            "ReopenedNoteGoesBackToANote",
            1,
            true,
            {"notes:show", "notes:layout", "minimize", "notes:remove:/notes/a/a.scribbix"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Back to main from the temporary whiteboard passes through the annotation
// board and leaves it on the next turn, behind the busy window.
TEST_F(Commands, BackToMainFromTheTemporaryWhiteboardTakesTwoTurns) {
    ASSERT_TRUE(P::setNowUseBoardType(6));
    // With choice 1 the second turn ends in "clearBoardData" and "closeBoard", which tells it
    // apart from the first turn's "closeBoard" of the temporary whiteboard.
    ASSERT_TRUE(P::setLeaveScreenAnnotationBoardChoice(1));
    make(ToolbarTypeTemporaryWhiteBoard);
    commands->onClickButtonTag(ToolbarButtonTagBackToMainToolbar);
    EXPECT_EQ(trace,
              (Trace{"closeBoard", "notes:hide", "changeBoard:0", "feature:2", "selected:4"}));
    EXPECT_EQ(P::nowUseBoardType(), 1u);
    EXPECT_EQ(bar->toolBarType(), uint64_t(ToolbarTypeScreenAnnotation));
    // Separates the two turns: what comes from here on was done by the loop and not by the press.
    trace.clear();
    ASSERT_TRUE(waitUntil([&] { return bar->toolBarType() == kMain; }, kWait));
    EXPECT_EQ(trace, (Trace{"notes:show", "notes:layout", "clearBoardData", "closeBoard"}));
}

// The annotation board cannot open for want of room: the temporary
// whiteboard stays, and no second turn keeps trying.
TEST_F(Commands, BackToMainFromTheTemporaryWhiteboardStopsWhenTheAnnotationBoardIsRefused) {
    ASSERT_TRUE(P::setNowUseBoardType(6));
    ASSERT_TRUE(P::setLeaveScreenAnnotationBoardChoice(0));
    make(ToolbarTypeTemporaryWhiteBoard);
    // Choice 0 needs a place for the annotation board's note, so with the notes full the first of
    // the two steps already fails.
    notes->room = false;
    test::WarningCapture warnings;
    commands->onClickButtonTag(ToolbarButtonTagBackToMainToolbar);
    QApplication::processEvents();
    // Two rounds of events, so that a second step wrongly queued, and anything that step queued in
    // turn, would run before the checks. Exactly one alert shows that nothing tried again.
    QApplication::processEvents();
    EXPECT_EQ(alertsShown(), std::vector<std::string>{full()});
    EXPECT_EQ(P::nowUseBoardType(), 6u);
    EXPECT_TRUE(trace.empty());
    EXPECT_TRUE(warnings.contains("temporary whiteboard stays"));
}

// ---- Show and hide the toolbar and the notes -----------------------------------------

TEST_F(Commands, CollapsingKeepsTheTopEdgeAndShowingRestoresTheBar) {
    make(kBoard);
    const Rect before = bar->windowFrame();
    MainToolbarButton* hide = button(ToolbarButtonTagHideToolbar);
    hide->click();
    // Collapsing does not rebuild the bar: the same button object stays and changes its tag,
    // picture and tooltip, which is why the pointer can still be used for the second click.
    EXPECT_EQ(hide->tag(), uint64_t(ToolbarButtonTagShowToolbar));
    EXPECT_EQ(hide->imageName(), VM::imageNameForButtonTag(ToolbarButtonTagShowToolbar));
    // A check that the tooltip begins with the text, so something may follow it.
    EXPECT_EQ(hide->toolTip().toStdString().rfind(localized("MLS_ShowMainToolbar"), 0), 0u);
    EXPECT_EQ(bar->toolBarType(), uint64_t(ToolbarTypeCollapsed));
    // The type to return to is remembered at the collapse; showing the bar again reads it.
    EXPECT_EQ(VM::lastToolBarType(), kBoard);
    const Rect collapsed = bar->windowFrame();
    EXPECT_EQ(collapsed.size, Size(58, 96));
    // The y axis points up, so the top edge is maxY. A bar whose top is at 700 collapses to the
    // span from 604 to 700, as the new height is 96. Keeping the origin instead would make the bar
    // jump down.
    EXPECT_EQ(collapsed.maxY(), before.maxY());
    EXPECT_TRUE(hide->isVisible());

    trace.clear();
    // Puts the notes into hide mode, so that showing the toolbar has something to end:
    // "notes:hideMode:0" has to appear.
    notes->hideMemoMode = true;
    hide->click();
    EXPECT_EQ(bar->toolBarType(), kBoard);
    // The rebuilt bar paints the cursor chosen when it collapsed.
    EXPECT_EQ(trace, (Trace{"notes:showButVideo", "selected:3", "notes:hideMode:0", "display"}));
    // The button is looked up anew. After the rebuild the old pointer may no longer be used.
    ASSERT_NE(button(ToolbarButtonTagHideToolbar), nullptr) << "the bar is rebuilt";
}

TEST_F(Commands, TheAnnotationBarReappearsWithoutRebuilding) {
    ASSERT_TRUE(P::setNowUseBoardType(1));
    make(ToolbarTypeScreenAnnotation);
    MainToolbarButton* hide = button(ToolbarButtonTagHideToolbar);
    // Kept to compare addresses afterwards: the same address means that this bar was uncovered
    // again and not built anew, unlike the board bar in the test above.
    MainToolbarButton* pen = button(ToolbarButtonTagPen);
    const Rect before = bar->windowFrame();
    hide->click();
    hide->click();
    EXPECT_EQ(bar->toolBarType(), uint64_t(ToolbarTypeScreenAnnotation));
    EXPECT_EQ(button(ToolbarButtonTagPen), pen) << "the same buttons";
    EXPECT_EQ(hide->tag(), uint64_t(ToolbarButtonTagHideToolbar));
    const Rect after = bar->windowFrame();
    EXPECT_EQ(after.size, VM::toolbarSizeWithBoardType(ToolbarTypeScreenAnnotation));
    // The size comes back from the table and the top edge from the bar's place, so collapsing and
    // showing does not shift the bar.
    EXPECT_EQ(after.maxY(), before.maxY());
}

TEST_F(Commands, NotesButtonHidesAndShowsTheNotesAndSwapsItself) {
    make(kMain);
    MainToolbarButton* notesButton = button(ToolbarButtonTagShowPostItNotes);
    ASSERT_NE(notesButton, nullptr);
    // Enabled by hand, because the fake reports no valid notes and a count of 0 leaves this button
    // disabled.
    notesButton->setEnabled(true);
    notesButton->click();
    EXPECT_EQ(trace, (Trace{"notes:hideMode:0", "notes:show", "notes:layout"}));
    // The button changes its tag after each click, so the next click does the opposite. It is the
    // same object throughout, and the pointer stays good.
    EXPECT_EQ(notesButton->tag(), uint64_t(ToolbarButtonTagHidePostItNotes));
    EXPECT_EQ(notesButton->toolTip().toStdString(), localized("MLS_HidePostItNote"));

    trace.clear();
    notesButton->click();
    EXPECT_EQ(trace, (Trace{"notes:hideMode:1", "notes:hide"}));
    EXPECT_EQ(notesButton->tag(), uint64_t(ToolbarButtonTagShowPostItNotes));
    EXPECT_EQ(notesButton->toolTip().toStdString(), localized("MLS_DisplayPostItNote"));

    // Over a board the video notes stay hidden.
    ASSERT_TRUE(P::setNowUseBoardType(2));
    trace.clear();
    notesButton->click();
    EXPECT_EQ(trace, (Trace{"notes:hideMode:0", "notes:showButVideo", "notes:layout"}));
}

// ---- Screenshot and magnifier -----------------------------------------------------------

TEST_F(Commands, ScreenshotAndMagnifierWithoutPermissionAskForIt) {
    make(kBoard);
    // Permission is taken away after the bar is built, so both commands meet the refusal when they
    // run.
    capture->permitted = false;
    const std::string need = localized("MLS_Error_NeedScreenRecording");
    commands->onClickScreenshot(nullptr);
    EXPECT_EQ(trace, Trace{"permissionWindow"});
    button(ToolbarButtonTagMagnifier)->click();
    EXPECT_EQ(trace, (Trace{"permissionWindow", "permissionWindow"}));
    EXPECT_EQ(alertsShown(), (std::vector<std::string>{need, need}));
    // The magnifier's click flips the button before the permission is checked. The tool must not
    // follow the flip, or the user would hold a magnifier that cannot see the screen.
    EXPECT_EQ(P::toolState(), kUntouchedToolState);
}

TEST_F(Commands, ScreenshotNeedsNoteRoomUnlessTakenForTheRoom) {
    make(kMain);
    notes->room = false;
    commands->onClickButtonTag(ToolbarButtonTagScreenshot);
    EXPECT_EQ(alertsShown(), std::vector<std::string>{full()});
    EXPECT_TRUE(trace.empty());
    // The screenshot then goes to the room and not to a note, so the full notes, which are still
    // full here, no longer stand in its way.
    coordinator.setEnterCloudWorkingBoard(true);
    commands->onClickButtonTag(ToolbarButtonTagScreenshot);
    EXPECT_EQ(trace, (Trace{"notes:hide", "feature:22", "screenshot"}));
}

TEST_F(Commands, MagnifierTurnedOffGoesBackToTheCursor) {
    make(kBoard);
    button(ToolbarButtonTagMagnifier)->click();
    EXPECT_EQ(P::toolState(), 6u);
    trace.clear();
    button(ToolbarButtonTagMagnifier)->click();
    // Turning it off sends no second "magnifier" request; the change back to the cursor is all
    // there is.
    EXPECT_EQ(trace, Trace{"selected:3"});
    EXPECT_EQ(P::toolState(), 2u);
}

// ---- Note writing --------------------------------------------------------------------------

TEST_F(Commands, EnteringNoteWritingWaitsForTheWizardAndResetsTheCountChange) {
    make(kMain);
    // Marks a count change left from an earlier time. It is reset when writing starts, so that on
    // leaving it speaks for changes made during the writing.
    bar->setHasMemoChangeEvent(true);
    factories->wizardVisible = true;
    commands->requestEnterPostItNotesWithWizardChoice(2);
    EXPECT_TRUE(trace.empty());
    // The refused request leaves the mark alone: it may be cleared only when note writing is
    // really entered.
    EXPECT_TRUE(bar->hasMemoChangeEvent());
    factories->wizardVisible = false;
    // The caller asks again; the first request was not stored, so there is exactly one "enter:2".
    commands->requestEnterPostItNotesWithWizardChoice(2);
    EXPECT_EQ(trace, Trace{"enter:2"});
    EXPECT_FALSE(bar->hasMemoChangeEvent());
}

TEST_F(Commands, AddNoteButtonByWritingBoardAndNoteKind) {
    make(kMain);
    SXToolController::sharedInstance().setConnectQ9Board(1);
    // Kind 1 starts note writing with 0 and kind 0 asks for a video note, the same requests the
    // menu choices 1 and 0 make.
    const std::vector<std::pair<uint64_t, Trace>> cases = {{1, {"enter:0"}}, {0, {"addVideoNote"}}};
    for (const auto& [kind, expected] : cases) {
        ASSERT_TRUE(P::setToolBarPostItNoteType(kind));
        trace.clear();
        button(ToolbarButtonTagAddPostItNote)->click();
        EXPECT_EQ(trace, expected) << "note kind " << kind;
    }
}

TEST_F(Commands, NewMediaNoteIsRefusedWhenFullOrInARoom) {
    make(kMain);
    notes->room = false;
    commands->requestNewPostItNote();
    // Room is given back before the second request, so the second refusal can come from nothing
    // but the visible room. The order of the two alerts shows which check refused which call.
    notes->room = true;
    coordinator.openCloudBoardWorkingWindowWithParams("https://room.example/1", "1");
    ASSERT_TRUE(coordinator.cloudBoardWorkingWindowIsVisible());
    commands->requestNewPostItNote();
    EXPECT_EQ(alertsShown(),
              (std::vector<std::string>{full(), localized("MLS_NotSupportControlAction")}));
    EXPECT_TRUE(trace.empty());
}

struct LeaveCase {
    uint64_t board;  // nowUseBoardType
    uint64_t bar;    // the bar after
    // The expected way of showing the notes: all of them when no board is in use, all but the
    // video notes over a board.
    const char* shown;
};

class LeaveNoteWriting : public Commands, public ::testing::WithParamInterface<LeaveCase> {};

// Nothing collected: the window is still asked (it says there is nothing
// to send), and the bar of the board in use comes back at once.
TEST_P(LeaveNoteWriting, EndsOnTheBarOfTheBoardInUse) {
    const LeaveCase& c = GetParam();
    ASSERT_TRUE(P::setNowUseBoardType(c.board));
    make(ToolbarTypePostItNotesMinibar);
    commands->requestExitPostItNoteModeWithDisplayingMsg(true);
    // The rebuilt bar's own painting of the cursor aside.
    Trace requests = trace;
    // Removes every "selected:3", wherever the rebuilt bar put it, so that one expected list fits
    // all bars.
    std::erase(requests, "selected:3");
    EXPECT_EQ(requests, (Trace{c.shown, "notes:layout", "send:none", "exit:"}));
    EXPECT_EQ(P::toolState(), 2u);
    EXPECT_EQ(bar->toolBarType(), c.bar);
}

// Each board kind has its bar: 1 the annotation bar, 6 the temporary whiteboard's, 2 and 5 the
// board bar, and 0 the main bar. The cloud board (5) shares the board bar with the ordinary kinds.
INSTANTIATE_TEST_SUITE_P(
    ByBoard, LeaveNoteWriting,
    ::testing::Values(LeaveCase{0, kMain, "notes:show"},
                      LeaveCase{1, ToolbarTypeScreenAnnotation, "notes:showButVideo"},
                      LeaveCase{2, kBoard, "notes:showButVideo"},
                      LeaveCase{5, kBoard, "notes:showButVideo"},
                      LeaveCase{6, ToolbarTypeTemporaryWhiteBoard, "notes:showButVideo"}));

TEST_F(Commands, LeavingWithStrokesSendsThemAndChangesTheBarWhenStored) {
    ASSERT_TRUE(P::setNowUseBoardType(2));
    make(ToolbarTypePostItNotesMinibar);
    notes->strokes = 2;
    // With the hide mode on and no count change marked, leaving must not bring the notes back, so
    // no show entry is expected.
    notes->hideMemoMode = true;
    commands->requestExitPostItNoteModeWithDisplayingMsg(true);
    EXPECT_EQ(trace, (Trace{"send:completion", "exit:"})) << "the notes stay hidden";
    EXPECT_EQ(delegate.sentMessage, localized("MLS_DragItemToAnotherApplication"));
    // With strokes to store the bar waits: it changes when the completion runs. LeaveNoteWriting
    // is the other half, where nothing is collected and the bar changes at once.
    EXPECT_EQ(bar->toolBarType(), uint64_t(ToolbarTypePostItNotesMinibar));
    delegate.sendCompletion();
    EXPECT_EQ(bar->toolBarType(), kBoard);
    EXPECT_EQ(P::toolState(), 2u);
}

TEST_F(Commands, LeavingWithStrokesAndNoRoomKeepsThemAndSaysWhy) {
    make(ToolbarTypePostItNotesMinibar);
    notes->strokes = 2;
    notes->room = false;
    notes->hideMemoMode = true;
    commands->requestExitPostItNoteModeWithDisplayingMsg(true);
    // There is no "send:" entry and no "notes:resetStrokes", so the two strokes stay collected and
    // can be sent once there is room again. Note writing ends even so, and the message says why
    // nothing was stored.
    EXPECT_EQ(trace, (Trace{"exit:" + full()}));
    EXPECT_EQ(bar->toolBarType(), kMain);
    trace.clear();
    // With false the exit carries an empty message. The notes are still full at this point, so the
    // silence comes from the argument.
    commands->requestExitPostItNoteModeWithDisplayingMsg(false);
    EXPECT_EQ(trace, Trace{"exit:"}) << "no message asked for";
}

// Notes added or closed while writing show again with the others.
TEST_F(Commands, ACountChangeWhileWritingShowsTheHiddenNotes) {
    make(ToolbarTypePostItNotesMinibar);
    notes->hideMemoMode = true;
    // The mark overrides the hide mode: hidden notes come back because their number changed during
    // the writing. Without it the trace would begin at "send:none".
    bar->setHasMemoChangeEvent(true);
    commands->requestExitPostItNoteModeWithDisplayingMsg(false);
    EXPECT_EQ(trace,
              (Trace{"notes:hideMode:0", "notes:show", "notes:layout", "send:none", "exit:"}));
}

// ---- Notifications -------------------------------------------------------------------------

TEST_F(Commands, DraggingANoteCollapsesTheBarExceptOverABoard) {
    auto& center = NotificationCenter::defaultCenter();
    make(kMain);
    center.post(kMouseDownInPostItNote);
    EXPECT_EQ(bar->toolBarType(), uint64_t(ToolbarTypeCollapsed));
    center.post(kMouseUpInPostItNote);
    EXPECT_EQ(bar->toolBarType(), kMain);
    // A second mouse-up without a mouse-down, as when the drag began before the bar was ready. The
    // bar is not collapsed then, so there is nothing to restore.
    center.post(kMouseUpInPostItNote);
    EXPECT_EQ(bar->toolBarType(), kMain) << "shown bars stay as they are";

    // Over these two boards the mouse-down must leave the bar alone: it holds the tools for the
    // board in use.
    for (uint64_t type : {kBoard, uint64_t(ToolbarTypeTemporaryWhiteBoard)}) {
        make(type);
        center.post(kMouseDownInPostItNote);
        EXPECT_EQ(bar->toolBarType(), type);
    }
}

TEST_F(Commands, PlayingAVideoNoteHidesShownNotes) {
    make(kBoard);
    // Set by hand, since the fake does not follow its own hide requests. Hidden notes need no
    // second hiding, and the hide mode must not be switched on for them.
    notes->hidden = true;
    NotificationCenter::defaultCenter().post(kPlayVideoRecordNotification);
    EXPECT_TRUE(trace.empty());
    notes->hidden = false;
    NotificationCenter::defaultCenter().post(kPlayVideoRecordNotification);
    EXPECT_EQ(trace, (Trace{"notes:hideMode:1", "notes:hide"}));
}

TEST_F(Commands, NoteCountChangesEnableTheNotesButtonAndAreRemembered) {
    make(kMain);
    MainToolbarButton* notesButton = button(ToolbarButtonTagShowPostItNotes);
    notes->validCount = 2;
    NotificationCenter::defaultCenter().post(kChangedMemoCount);
    EXPECT_TRUE(notesButton->isEnabled());
    // The mark set here is the one that requestExitPostItNoteModeWithDisplayingMsg() reads to
    // decide whether hidden notes are shown again.
    EXPECT_TRUE(bar->hasMemoChangeEvent());
    notes->validCount = 0;
    NotificationCenter::defaultCenter().post(kChangedMemoCount);
    // The state follows the count of valid notes at the time of the notification, in both
    // directions.
    EXPECT_FALSE(notesButton->isEnabled());
}

// Once the commands go, the bar has no handler and notifications reach
// nobody; a click says it was dropped.
TEST_F(Commands, GoneCommandsLeaveTheBarAndStopObserving) {
    make(kMain);
    commands.reset();
    // The bar outlives its commands here. It must not keep a pointer to them, or the click below
    // would reach a destroyed object.
    EXPECT_EQ(bar->commandHandler(), nullptr);
    NotificationCenter::defaultCenter().post(kMouseDownInPostItNote);
    EXPECT_EQ(bar->toolBarType(), kMain);
    test::WarningCapture warnings;
    // Exit carries tag 21, the number named in the warning. Without a handler the press does
    // nothing, but it leaves a word in the log.
    button(ToolbarButtonTagExit)->click();
    EXPECT_TRUE(trace.empty());
    EXPECT_TRUE(warnings.contains("press of tag 21 is dropped"));
}

// ---- Reopening a board note ----------------------------------------------------------------

TEST_F(Commands, ReopenedBoardNoteOpensAsItsKindOfBoard) {
    const std::vector<std::pair<int64_t, uint64_t>> kinds = {
        {kPostItNoteDiscussion, 4}, {kPostItNoteBlackboard, 3}, {kPostItNoteBoard, 2}};
    for (const auto& [noteType, kind] : kinds) {
        // Clears the board of the pass before. Otherwise it would count as in use and would first
        // be turned into a note, which would put "minimize" into the trace.
        ASSERT_TRUE(P::setNowUseBoardType(0));
        make(kMain);
        // Three null objects, a note type and the path of the stored note. The three are seen
        // again as "changeBoard:3", which shows that the whole list reaches the window.
        ReopenBoardNote note{{nullptr, nullptr, nullptr}, noteType, "/notes/b/b.scribbix"};
        NotificationCenter::defaultCenter().post(kMaximizeBoard, note);
        EXPECT_EQ(trace, (Trace{"notes:hide", "changeBoard:3", "feature:2", "selected:4"}))
            << "note type " << noteType;
        EXPECT_EQ(P::nowUseBoardType(), kind);
        // Kept for the time when the board is left: the stored note is replaced or removed then,
        // and not at the reopening, so an interruption in between does not lose it.
        EXPECT_EQ(commands->needToDeleteDataPath, "/notes/b/b.scribbix");
        EXPECT_EQ(bar->toolBarType(), kBoard);
    }
}

TEST_F(Commands, ReopeningOverTheAnnotationBoardKeepsItButOtherBoardsBecomeNotes) {
    ReopenBoardNote note{{nullptr}, kPostItNoteBoard, "/notes/c/c.scribbix"};
    ASSERT_TRUE(P::setNowUseBoardType(1));
    make(ToolbarTypeScreenAnnotation);
    NotificationCenter::defaultCenter().post(kMaximizeBoard, note);
    // Searches the whole trace, since the point is that the annotation board is not made into a
    // note anywhere on the way.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "minimize"), 0);
    EXPECT_EQ(P::nowUseBoardType(), 2u);

    ASSERT_TRUE(P::setNowUseBoardType(3));
    make(kBoard);
    NotificationCenter::defaultCenter().post(kMaximizeBoard, note);
    ASSERT_FALSE(trace.empty());
    // The board in use is put away before the note opens. In the other order the note's objects
    // would already stand on the board when it is minimised.
    EXPECT_EQ(trace.front(), "minimize") << "the blackboard becomes a note first";
    EXPECT_EQ(P::nowUseBoardType(), 2u);
}

// A reopened note's objects go to the board it reopens onto, and to no board
// opened after that one is left, whichever way.
TEST_F(Commands, AReopenedNotesObjectsGoToItsOwnBoardOnly) {
    struct Case {
        const char* name;
        uint64_t leave;  // the tag that leaves the reopened board
        uint64_t next;   // the button of the main bar that opens another board
    };
    const Case cases[] = {
        {"minimised, then the screen annotation", ToolbarButtonTagMinimizeBoard,
         ToolbarButtonTagScreenAnnotation},
        {"back to the main bar, then the screen annotation", ToolbarButtonTagBackToMainToolbar,
         ToolbarButtonTagScreenAnnotation},
        {"minimised, then a board", ToolbarButtonTagMinimizeBoard, ToolbarButtonTagBoard},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(P::setNowUseBoardType(0));
        make(kMain);
        NotificationCenter::defaultCenter().post(
            kMaximizeBoard, ReopenBoardNote{{nullptr, nullptr}, kPostItNoteBoard, "/e/e.scribbix"});
        // Two objects came with the note and went to its board once. This first half makes the
        // check for "changeBoard:0" below meaningful.
        EXPECT_EQ(std::count(trace.begin(), trace.end(), "changeBoard:2"), 1);
        commands->onClickButtonTag(c.leave);
        ASSERT_EQ(bar->toolBarType(), kMain);
        // Drops the entries of the reopened board, so that the count below sees the next board
        // alone.
        trace.clear();
        ASSERT_TRUE(button(c.next));
        button(c.next)->click();
        // Zero objects handed to the next board. If the list were kept after the leaving,
        // "changeBoard:2" would appear here and the note's drawing would be copied onto a second
        // board.
        EXPECT_EQ(std::count(trace.begin(), trace.end(), "changeBoard:0"), 1)
            << "the next board did not open on its own objects";
        EXPECT_TRUE(commands->curScreenWindowDrawingModels.empty());
    }
}

// A board that cannot become a note for want of room is not replaced by
// the reopened one.
TEST_F(Commands, ReopeningIsRefusedWhenTheCurrentBoardCannotBecomeANote) {
    ASSERT_TRUE(P::setNowUseBoardType(3));
    make(kBoard);
    notes->room = false;
    // Together with the full notes this makes the blackboard impossible to put away: it has
    // something on it and there is no place for a note.
    delegate.objectsOnBoard = true;
    NotificationCenter::defaultCenter().post(
        kMaximizeBoard, ReopenBoardNote{{nullptr}, kPostItNoteBoard, "/notes/d/d.scribbix"});
    EXPECT_EQ(alertsShown(), std::vector<std::string>{full()});
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(P::nowUseBoardType(), 3u);
    // The path of the note must not be taken over by a refused reopening. Were it kept, leaving
    // the blackboard later would delete a stored note that was never opened.
    EXPECT_TRUE(commands->needToDeleteDataPath.empty());
}

TEST_F(Commands, ReopeningWithoutARecordIsReported) {
    make(kMain);
    test::WarningCapture warnings;
    // A payload of the wrong type. The notification carries any type, so the receiver has to check
    // it; a note it cannot read is reported, and the bar and the board stay as they are.
    NotificationCenter::defaultCenter().post(kMaximizeBoard, std::string("not a note"));
    EXPECT_TRUE(trace.empty());
    EXPECT_TRUE(warnings.contains("without its record"));
}

}  // namespace
}  // namespace sx
