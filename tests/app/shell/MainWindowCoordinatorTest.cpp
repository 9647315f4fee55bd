/*
 * Drives a MainWindowCoordinator through window openings, closings and modal runs, with fakes in
 * place of the real windows and toolbar. The coordinator asks FakeFactories for each window and
 * owns what it gets, while the factories keep raw pointers through which tests inspect or steer
 * the same fakes. Windows, factories and toolbar write to one shared log, so a test can compare
 * the order of calls across them. A modal opening blocks its caller, so a test sets a hook for the
 * window kind before opening it, and the hook schedules whatever ends the run. The fixture
 * supplies fresh settings, one known screen and a watchdog that stops runs left open.
 */
#include <gtest/gtest.h>

#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/canvas/ScreenWindowController/ScreenWindowViewModel.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/shell/BusyWindowController/BusyWindowController.h"
#include "app/shell/MainWindowCoordinator/MainWindowCoordinator.h"
#include "app/shell/WindowController+Additions.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/SettingsDomain.h"
#include "tests/support/WarningCapture.h"

namespace sx {
namespace {

using Kind = CoordinatedWindowKind;
using Log = std::vector<std::string>;

// Upper bound for waitUntil on windows that are made on a later turn; a passing test goes on as
// soon as its condition holds.
constexpr double kWaitSeconds = 5;
// Counts from the end of SetUp, so it covers the whole test body and not each modal run
// separately.
constexpr int kWatchdogMs = 5000;

// Every fake window: logs what is done to it under its name ("camera#1"),
// is visible between show and order-out or close, and runs a hook once it is
// up modally.
template <class Base>
class Fake : public Base {
public:
    Fake(std::string name, Log& log) : name_(std::move(name)), log_(log) {}
    // Writing here lets tests check when a window is released. The log has to outlive every fake,
    // which the fixture ensures by declaring its log first.
    ~Fake() override { note("gone"); }
    void showWindow() override {
        visible = true;
        note("show");
    }
    void makeKeyAndOrderFront() override {
        visible = true;
        note("front");
    }
    void center() override { note("center"); }
    void orderOut() override {
        visible = false;
        note("out");
    }
    void close() override {
        visible = false;
        note("close");
    }
    bool isVisible() const override { return visible; }
    // A hidden window reports an empty frame. The region case of the kept-window tests relies on
    // this to read visibility from a frame alone.
    Rect frame() const override { return visible ? frameValue : Rect{}; }
    // The hook runs inside this call, before the caller can go on to wait in a loop, so hooks post
    // their work with runLater instead of ending the run directly.
    void showModalWindow() override {
        Base::showModalWindow();
        // Windows of a kind without a hook have an empty function here, and calling an empty
        // std::function would throw.
        if (onModal) onModal();
    }
    // Joins name and action with one space, so window "camera#1" and action "show" give "camera#1
    // show". Tests compare these strings literally.
    void note(const std::string& what) const { log_.push_back(name_ + " " + what); }

    bool visible = false;
    // Differs from Rect{} so that a visible window can be told from a hidden one by its frame.
    Rect frameValue{{10, 20}, {300, 200}};
    std::function<void()> onModal;

private:
    std::string name_;
    Log& log_;
};

// Flips its flags on each command without looking at its own visibility. A command that reaches a
// hidden bar therefore shows up in the flags, which leaves the filtering to the coordinator.
class FakeRecordingBar : public Fake<VideoRecordPlayWindow> {
public:
    using Fake::Fake;
    bool isRecording() const override { return recording; }
    bool isPauseRecording() const override { return paused; }
    void startOrStopRecording() override {
        recording = !recording;
        note("startOrStop");
    }
    void continueOrPauseRecording() override {
        paused = !paused;
        note("pauseOrContinue");
    }
    bool recording = false;
    bool paused = false;
};

// Stands in for a region window that cannot take exactly the frame it is asked for, so tests can
// tell a requested frame from an adjusted one.
class FakeRegion : public Fake<RectangleWindow> {
public:
    using Fake::Fake;
    // Keeps the origin and adds 1 to each side: a request for 640 by 480 becomes 641 by 481.
    Rect appropriateRectFromRect(const Rect& rect) const override {
        return Rect{rect.origin, {rect.size.width + 1, rect.size.height + 1}};
    }
    // Sets both values because they are read differently: frame() gives frameValue while the
    // window is visible, and assignFrame() gives assigned even when it is hidden.
    void updateWindowFrame(const Rect& frame) override {
        assigned = frame;
        frameValue = frame;
    }
    Rect assignFrame() const override { return assigned; }
    Rect assigned;
};

// Does no counting. It holds the completion until a test calls pending, which plays the moment the
// count reaches zero.
class FakeCountDown : public Fake<CountDownWindow> {
public:
    using Fake::Fake;
    void startCountDownWithCompletion(std::function<void()> completion) override {
        note("count");
        pending = std::move(completion);
    }
    std::function<void()> pending;
};

class FakeEntry : public Fake<CloudBoardEntryWindow> {
public:
    using Fake::Fake;
    void setAssignRoomID(const std::string& roomID) override { note("room " + roomID); }
    void setCanOpenToolBar(bool can) override { canOpenToolBar = can; }
    // Starts false, so a true value at the end of the cloud-board chain shows that the coordinator
    // set it.
    bool canOpenToolBar = false;
};

class FakeDialog : public Fake<CloudBoardDialogWindow> {
public:
    using Fake::Fake;
    void setDefaultRoomID(const std::string& roomID) override { note("room " + roomID); }
};

// Each setter logs its argument, which lets the room tests check that address and room are set
// before the window is shown.
class FakeRoom : public Fake<CloudBoardWorkingWindow> {
public:
    using Fake::Fake;
    void setCloudBoardURL(const std::string& url) override { note("url " + url); }
    void setCurRoomID(const std::string& roomID) override { note("room " + roomID); }
    void enablePostItNoteButton() override { note("enableNote"); }
    void checkErrorDisplayAndLeave() override { note("checkError"); }
};

class FakeEditor : public Fake<ImageInkEditWindow> {
public:
    using Fake::Fake;
    void requestSave() override { note("save"); }
};

// Makes fakes and remembers the last of each kind; hooks run when a window
// of a kind comes up modally.
class FakeFactories : public CoordinatorWindowFactories {
public:
    explicit FakeFactories(Log& log) : log_(log) {}

    // Numbers the windows of a kind from 1, since a missing map entry starts at 0 and is
    // incremented first: the second camera is "camera#2". Ownership goes to the caller, and last
    // keeps a plain pointer that dangles once the window is released.
    template <class T>
    std::unique_ptr<T> make(Kind kind) {
        const std::string name =
            coordinatedWindowKindName(kind) + std::string("#") + std::to_string(++made[kind]);
        auto window = std::make_unique<T>(name, log_);
        // The hook is looked up and copied when the window is made. It has to be set before the
        // opening call, and changing it later affects the next window of the kind, not this one.
        if (auto hook = onModal.find(kind); hook != onModal.end()) {
            // The raw pointer cannot outlive its target, because the window itself stores this
            // lambda.
            window->onModal = [hook = hook->second, w = window.get()] { hook(*w); };
        }
        last[kind] = window.get();
        return window;
    }

    std::unique_ptr<CoordinatedWindow> makeWindow(Kind kind) override {
        return make<Fake<CoordinatedWindow>>(kind);
    }
    std::unique_ptr<CameraWindow> makeCameraWindow() override {
        return make<Fake<CameraWindow>>(Kind::Camera);
    }
    std::unique_ptr<CoordinatedWindow> makeVideoRecordSettingsWindow(
        VideoRecordWindowDelegate*) override {
        return make<Fake<CoordinatedWindow>>(Kind::VideoRecordSettings);
    }
    std::unique_ptr<VideoRecordPlayWindow> makeVideoRecordPlayWindow(
        VideoRecordWindowDelegate*) override {
        return make<FakeRecordingBar>(Kind::VideoRecordPlay);
    }
    std::unique_ptr<CountDownWindow> makeCountDownWindow() override {
        return make<FakeCountDown>(Kind::CountDown);
    }
    std::unique_ptr<RectangleWindow> makeRectangleWindow() override {
        return make<FakeRegion>(Kind::Rectangle);
    }
    std::unique_ptr<CoordinatedWindow> makePickerWindow(
        Kind kind, PickerWindowDelegate*, const PickerWindowOptions& options) override {
        // Keeps the options of the latest picker, overwriting those of the one before, so a test
        // has to check them before it opens another.
        pickerOptions = options;
        return make<Fake<CoordinatedWindow>>(kind);
    }
    std::unique_ptr<CoordinatedWindow> makeWebcamSettingsWindow(
        WebcamSettingsWindowDelegate*) override {
        return make<Fake<CoordinatedWindow>>(Kind::WebcamSettings);
    }
    std::unique_ptr<CloudBoardEntryWindow> makeCloudBoardEntryWindow() override {
        return make<FakeEntry>(Kind::CloudBoardEntry);
    }
    // Takes the kind from the caller, so one fake type serves several dialogs, and names, counts
    // and hooks still stay separate for each kind.
    std::unique_ptr<CloudBoardDialogWindow> makeCloudBoardDialogWindow(Kind kind) override {
        return make<FakeDialog>(kind);
    }
    std::unique_ptr<CloudBoardWorkingWindow> makeCloudBoardWorkingWindow() override {
        return make<FakeRoom>(Kind::CloudBoardWorking);
    }
    std::unique_ptr<ImageInkEditWindow> makeImageInkEditWindow(std::shared_ptr<NoteDragPayload>,
                                                               const std::string&,
                                                               ImageInkEditCompletion) override {
        return make<FakeEditor>(Kind::ImageInkEdit);
    }
    // Answers before it returns, so a test can check the camera right after the opening call
    // without turning an event loop.
    void checkCameraPermission(bool showAuthorizationAlert,
                               std::function<void(bool)> completion) override {
        log_.push_back(showAuthorizationAlert ? "permission with alert" : "permission");
        completion(cameraGranted);
    }
    void showPostItNotesExceptVideo() override { log_.push_back("notes shown"); }

    // Throws std::out_of_range if no window of the kind was made, and gives null if the last one
    // is not a T. The window must still be alive, because dynamic_cast reads the object.
    template <class T = CoordinatedWindow>
    T* lastOf(Kind kind) {
        return dynamic_cast<T*>(last.at(kind));
    }

    // Reading with [] inserts a 0 for a kind that was not made, so a test can compare the count
    // with 0 directly.
    std::map<Kind, int> made;
    // Does not own the windows, and entries stay behind after a window is released. Follow a
    // pointer only while the coordinator or the test still holds its window.
    std::map<Kind, CoordinatedWindow*> last;
    std::map<Kind, std::function<void(CoordinatedWindow&)>> onModal;
    PickerWindowOptions pickerOptions;
    bool cameraGranted = true;

private:
    Log& log_;
};

// Its frame moves when the coordinator sets the origin but its size stays, and the room and bubble
// tests compute their expected positions from these numbers.
class FakeToolbar : public CoordinatorToolbarWindow {
public:
    explicit FakeToolbar(Log& log) : log_(log) {}
    Rect windowFrame() const override { return frame; }
    void setWindowFrameOrigin(Point origin) override { frame.origin = origin; }
    void setMainToolbarHidden(bool hidden) override {
        log_.push_back(hidden ? "toolbar hidden" : "toolbar shown");
    }
    void showToolbarButtons() override { log_.push_back("toolbar buttons"); }
    void sendPostItNoteWithCompletion(std::function<void()> completion) override {
        log_.push_back("toolbar sends note");
        // Held back so that a test can look at the state between the request and the moment the
        // note is sent, and then call it.
        pendingNote = std::move(completion);
    }
    void requestOnlyScreenshot() override { log_.push_back("toolbar minibar"); }
    void requestDefaultBar() override { log_.push_back("toolbar default bar"); }

    Rect frame{{700, 500}, {400, 60}};
    std::function<void()> pendingNote;

private:
    Log& log_;
};

// Gives each test its own settings, screen, log and coordinator. Tests that open modal windows
// rely on the watchdog to get control back if a run is not ended.
class CoordinatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A new domain for each test keeps preferences written by one test from reaching the next.
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        // The two rectangles differ in height, 1080 against 1050, so the picker test can tell
        // which of them the coordinator covers.
        Screens::shared().setScreensForTesting({ScreenInfo{
            "main", Rect{{0, 0}, {1920, 1080}}, Rect{{0, 0}, {1920, 1050}}, 24, 1, true}});
        factories = std::make_shared<FakeFactories>(log);
        coordinator = std::make_unique<MainWindowCoordinator>(factories, runner);
        coordinator->setMainToolbarWindowController(&toolbar);
        watchdog.setSingleShot(true);
        // Stopping all runs lets a blocked opening call return, so the test body can finish. The
        // flag then makes TearDown report the failure.
        QObject::connect(&watchdog, &QTimer::timeout, [this] {
            timedOut = true;
            runner.stopAll();
        });
        watchdog.start(kWatchdogMs);
    }
    void TearDown() override {
        EXPECT_FALSE(timedOut) << "a modal run did not end";
        // Goes first, so the coordinator and the windows it still holds are destroyed while the
        // test screen and settings are in place. Tests that already reset it are unaffected.
        coordinator.reset();
        Screens::shared().clearScreensForTesting();
        VXSettingsController::setSharedDomainForTesting(nullptr);
    }

    // Ends the window's run on the next turn of its loop.
    static std::function<void(CoordinatedWindow&)> closesItself(ModalRunner& runner) {
        return [&runner](CoordinatedWindow& window) {
            // The window is captured by reference and has to survive until the next turn. It does,
            // because the opening call that holds it is still waiting for the run to end.
            runLater([&runner, &window] {
                // Closing comes before stopping, so the window is already hidden when the opening
                // call resumes.
                window.close();
                runner.stopModal(window);
            });
        };
    }

    // Declared first and so destroyed last: the toolbar and factories keep references to it, and
    // fake windows write to it from their destructors.
    Log log;
    // Declared before the coordinator, which uses it, so it is destroyed after the coordinator.
    // The same holds for the toolbar and factories.
    ModalRunner runner;
    FakeToolbar toolbar{log};
    std::shared_ptr<FakeFactories> factories;
    std::unique_ptr<MainWindowCoordinator> coordinator;
    QTimer watchdog;
    bool timedOut = false;
};

// ---- Windows the coordinator keeps -------------------------------------------

struct KeptCase {
    // Becomes the suffix of the generated test name, so it may hold only letters, digits and
    // underscores and must be unique within the table.
    const char* name;
    Kind kind;
    std::function<void(MainWindowCoordinator&)> open;
    std::function<void(MainWindowCoordinator&)> close;
    // Asks through the coordinator, so it must also give false after the window has been forgotten
    // and there is nothing left to ask.
    std::function<bool(const MainWindowCoordinator&)> visible;
};

class KeptWindowTest : public CoordinatorTest, public ::testing::WithParamInterface<KeptCase> {};

// Made once per opening, registered and visible until closed, then closed
// and forgotten; a second opening replaces the first, and the first is gone.
TEST_P(KeptWindowTest, OpenedKeptReplacedClosedAndForgotten) {
    const KeptCase& c = GetParam();
    c.open(*coordinator);
    // Stops the test here if nothing was made, since last.at below would otherwise throw.
    ASSERT_EQ(factories->made[c.kind], 1);
    EXPECT_EQ(coordinator->registeredWindow(c.kind), factories->last.at(c.kind));
    EXPECT_TRUE(c.visible(*coordinator));

    c.open(*coordinator);
    EXPECT_EQ(factories->made[c.kind], 2);
    EXPECT_EQ(coordinator->registeredWindow(c.kind), factories->last.at(c.kind));
    const std::string first = coordinatedWindowKindName(c.kind) + std::string("#1");
    EXPECT_NE(std::find(log.begin(), log.end(), first + " gone"), log.end())
        << "the replaced window is released";

    // Drops the entries of both openings, so what follows concerns the closing alone.
    log.clear();
    c.close(*coordinator);
    EXPECT_EQ(coordinator->registeredWindow(c.kind), nullptr);
    EXPECT_FALSE(c.visible(*coordinator));
    const std::string second = coordinatedWindowKindName(c.kind) + std::string("#2");
    EXPECT_NE(std::find(log.begin(), log.end(), second + " close"), log.end());
    // Being the last entry, it shows that the release comes after the close and that nothing else
    // is logged afterwards.
    EXPECT_EQ(log.back(), second + " gone");
}

// Each row pairs an opening call with its closing call and its visibility question. The region has
// no yes-or-no question, so its row compares the frame with an empty one, and the recording bar's
// row looks at the registered window itself.
INSTANTIATE_TEST_SUITE_P(
    Coordinator, KeptWindowTest,
    ::testing::Values(KeptCase{"camera", Kind::Camera, [](auto& c) { c.openCameraWindow(); },
                               [](auto& c) { c.closeCameraWindow(); },
                               [](const auto& c) { return c.cameraIsRunning(); }},
                      KeptCase{"preRecordingBar", Kind::VideoRecordSettings,
                               [](auto& c) { c.openVideoRecordSettingWindowWithDelegate(nullptr); },
                               [](auto& c) { c.closeVideoRecordSettingsWindow(); },
                               [](const auto& c) { return c.videoRecordSettingWindowIsOpen(); }},
                      KeptCase{"region", Kind::Rectangle,
                               [](auto& c) {
                                   c.openVideoRecordRectangleWindowWithFrame(Rect{{1, 2}, {3, 4}});
                               },
                               [](auto& c) { c.closeVideoRecordRangeRectangleWindow(); },
                               [](const auto& c) {
                                   return c.videoRecordRectangleWindowFrame() != Rect{};
                               }},
                      KeptCase{"recordingBar", Kind::VideoRecordPlay,
                               [](auto& c) { c.openVideoRecordPlayWindowWithDelegate(nullptr); },
                               [](auto& c) { c.closeVideoRecordRelatedWindow(); },
                               [](const auto& c) {
                                   auto* w = c.registeredWindow(Kind::VideoRecordPlay);
                                   // After the closing there is no registered window, so the null
                                   // check has to come before the visibility check.
                                   return w && w->isVisible();
                               }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CoordinatorTest, TheCameraOpensOnlyWithPermissionAndTheBusyWindowGoesEitherWay) {
    factories->cameraGranted = false;
    coordinator->openCameraWindow();
    EXPECT_EQ(factories->made[Kind::Camera], 0);
    EXPECT_FALSE(coordinator->cameraIsRunning());
    EXPECT_EQ(log, Log{"permission with alert"});
    // The busy window belongs to a shared instance and not to this coordinator, so one left
    // visible after a refusal would stay up beyond this test.
    EXPECT_FALSE(BusyWindowController::sharedInstance().window()->isVisible());

    factories->cameraGranted = true;
    coordinator->openCameraWindow();
    EXPECT_TRUE(coordinator->cameraIsRunning());
    EXPECT_FALSE(BusyWindowController::sharedInstance().window()->isVisible());
    coordinator->closeCameraWindow();
    // The log was not cleared in between, so it opens with the refused attempt. The rest fixes the
    // order of the calls: shown, brought to front, ordered out, closed, released.
    EXPECT_EQ(log, (Log{"permission with alert", "permission with alert", "camera#1 show",
                        "camera#1 front", "camera#1 out", "camera#1 close", "camera#1 gone"}));
}

TEST_F(CoordinatorTest, RecordingQuestionsAndCommandsFollowTheRecordingBar) {
    EXPECT_FALSE(coordinator->isVideoRecording());
    coordinator->startOrStopVideoRecording();  // no bar: nothing happens

    coordinator->openVideoRecordPlayWindowWithDelegate(nullptr);
    auto* bar = factories->lastOf<FakeRecordingBar>(Kind::VideoRecordPlay);
    // Set directly instead of through orderOut, so the bar stays registered and just its
    // visibility changes.
    bar->visible = false;
    coordinator->startOrStopVideoRecording();
    coordinator->pauseOrContinueVideoRecording();
    EXPECT_FALSE(coordinator->isVideoRecording()) << "a hidden bar takes no commands";

    bar->visible = true;
    coordinator->startOrStopVideoRecording();
    coordinator->pauseOrContinueVideoRecording();
    // This also catches a start command that got through while the bar was hidden: the second
    // toggle would then have turned recording off again.
    EXPECT_TRUE(coordinator->isVideoRecording());
    EXPECT_TRUE(coordinator->isPauseVideoRecording());

    // The boards hear it through the delegate the program installs.
    EXPECT_FALSE(canvasShellDelegate().isVideoRecording());
    coordinator->installCanvasShellDelegate();
    EXPECT_TRUE(canvasShellDelegate().isVideoRecording());
    bar->recording = false;
    EXPECT_FALSE(canvasShellDelegate().isVideoRecording());
    // Set back to true before the coordinator goes, so the false answer below cannot come from the
    // bar's own state. The bar pointer must not be used after the reset.
    bar->recording = true;
    coordinator.reset();
    EXPECT_FALSE(canvasShellDelegate().isVideoRecording())
        << "a coordinator that goes takes its answers with it";
}

TEST_F(CoordinatorTest, TheCountDownRunsOnlyWhenTheSettingAsksForIt) {
    int completions = 0;
    ASSERT_TRUE(PreferenceController::setPrepareCountdownInVideo(false));
    // With the setting off, the completion has already run when this call returns, and no window
    // is made.
    coordinator->openCountDownWindowWithCompletion([&] { ++completions; });
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(factories->made[Kind::CountDown], 0);

    ASSERT_TRUE(PreferenceController::setPrepareCountdownInVideo(true));
    coordinator->openCountDownWindowWithCompletion([&] { ++completions; });
    EXPECT_EQ(completions, 1) << "the count-down calls it when it reaches zero";
    // Plays the end of the count, which must call the completion handed to the opening call
    // exactly once.
    factories->lastOf<FakeCountDown>(Kind::CountDown)->pending();
    EXPECT_EQ(completions, 2);
    EXPECT_NE(coordinator->registeredWindow(Kind::CountDown), nullptr)
        << "kept until the recording windows close";
}

TEST_F(CoordinatorTest, ClosingWithoutARegionWindowKeepsTheStoredRegion) {
    const Rect stored{{30, 40}, {500, 300}};
    ASSERT_TRUE(PreferenceController::setVideoRecordFrame(stored));
    // Neither closing call has a region window to take a frame from. Storing an empty frame in its
    // place would wipe out the region the user chose earlier.
    coordinator->closeVideoRecordRangeRectangleWindow();
    coordinator->closeVideoRecordRelatedWindow();
    EXPECT_EQ(PreferenceController::videoRecordFrame(), stored);
}

TEST_F(CoordinatorTest, ClosingTheRegionStoresItsFrameAsTheRecordingFrame) {
    coordinator->openVideoRecordRectangleWindowWithFrame(Rect{{100, 200}, {640, 480}});
    EXPECT_EQ(coordinator->videoRecordRectangleValidFrame(), (Rect{{100, 200}, {641, 481}}))
        << "the window takes the frame it can have";
    // Forbidding edits must leave the frame alone: the stored value below is still the adjusted
    // 641 by 481.
    coordinator->videoRecordRectangleWindowForbidEdit();
    coordinator->closeVideoRecordRangeRectangleWindow();
    EXPECT_EQ(PreferenceController::videoRecordFrame(), (Rect{{100, 200}, {641, 481}}));
    EXPECT_EQ(coordinator->videoRecordRectangleValidFrame(), Rect{});
}

TEST_F(CoordinatorTest, PickersCoverTheDeepestScreenAndAreHandedBack) {
    auto crop = coordinator->openCropWindowWithDelegate(nullptr);
    ASSERT_NE(crop, nullptr);
    EXPECT_TRUE(crop->isVisible());
    EXPECT_EQ(factories->pickerOptions.lineColor, "#FF7B7B");
    EXPECT_EQ(factories->pickerOptions.minimumSelection, (Size{100, 100}));
    // Covers the full 1080 height of the test screen and not the 1050 of its second rectangle.
    EXPECT_EQ(factories->pickerOptions.frame, (Rect{{0, 0}, {1920, 1080}}));

    auto snapshot = coordinator->openSnapshotWindowWithDelegate(nullptr, true, "message");
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(factories->pickerOptions.minimumSelection, (Size{30, 30}));
    EXPECT_TRUE(factories->pickerOptions.canPasteToBoard);
    EXPECT_EQ(factories->pickerOptions.alertMessage, "message");
    // The caller owns a picker through the returned pointer, so the coordinator has no entry for
    // it even while it is open.
    EXPECT_EQ(coordinator->registeredWindow(Kind::Snapshot), nullptr);
}

// ---- Modal windows ------------------------------------------------------------

struct ModalCase {
    const char* name;
    Kind kind;
    std::function<void(MainWindowCoordinator&)> open;
    // True where the coordinator keeps the window during its run. In the table below, the audio
    // settings are the one kind that is not kept.
    bool registeredDuringRun;
};

class ModalWindowTest : public CoordinatorTest, public ::testing::WithParamInterface<ModalCase> {};

// Each runs modally: the opening call returns when the window closed itself,
// the window is registered only during its run (where the design keeps it)
// and released afterwards.
TEST_P(ModalWindowTest, RegisteredOnlyDuringItsRun) {
    const ModalCase& c = GetParam();
    // The checks inside the hook would pass unnoticed if the hook were not called, so the test
    // records that it was.
    bool ran = false;
    factories->onModal[c.kind] = [&](CoordinatedWindow& window) {
        ran = true;
        EXPECT_EQ(runner.runningWindow(), &window);
        // Compares the outcome with the flag, so a kind that should not be registered fails if it
        // is, and the other way round.
        EXPECT_EQ(coordinator->registeredWindow(c.kind) == &window, c.registeredDuringRun);
        // Without this the opening call below would block until the watchdog stops it.
        closesItself(runner)(window);
    };
    c.open(*coordinator);
    EXPECT_TRUE(ran);
    EXPECT_EQ(runner.runningWindow(), nullptr);
    EXPECT_EQ(coordinator->registeredWindow(c.kind), nullptr);
    EXPECT_EQ(log.back(), coordinatedWindowKindName(c.kind) + std::string("#1 gone"));
}

INSTANTIATE_TEST_SUITE_P(
    Coordinator, ModalWindowTest,
    ::testing::Values(
        ModalCase{"settings", Kind::Settings, [](auto& c) { c.openSettingWindow(); }, true},
        ModalCase{"webcam", Kind::WebcamSettings,
                  [](auto& c) { c.openWebcamSettingWindowWithDelegate(nullptr); }, true},
        ModalCase{"audio", Kind::AudioSettings, [](auto& c) { c.openAudioSettingWindow(); }, false},
        ModalCase{"enter", Kind::CloudBoardEnter, [](auto& c) { c.openCloudBoardEnterWindow(); },
                  true},
        ModalCase{"enterExisted", Kind::EnterExistedCloudBoard,
                  [](auto& c) { c.openEnterExistedCloudBoardWindowForDefaultRoomID("42"); }, true},
        ModalCase{"password", Kind::CloudBoardPassword,
                  [](auto& c) { c.openCloudBoardPasswordWindowWithDelegate(nullptr); }, true},
        ModalCase{"invited", Kind::CloudBoardInvited,
                  [](auto& c) { c.openCloudBoardInvitedWindowWithNotChangePassword(true); }, true},
        ModalCase{"noteInkEditor", Kind::ImageInkEdit,
                  [](auto& c) { c.openImageInkEditWindowWithCustomDragModel(nullptr, "t", {}); },
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CoordinatorTest, SettingsAreNeverOpenedTwice) {
    factories->onModal[Kind::Settings] = [&](CoordinatedWindow& window) {
        // The second opening has to come from inside the first run, because the outer call returns
        // only after the window has closed.
        runLater([&] {
            coordinator->openSettingWindow();  // visible: nothing
            EXPECT_EQ(factories->made[Kind::Settings], 1);
            EXPECT_EQ(runner.runningWindow(), &window);
            closesItself(runner)(window);
        });
    };
    coordinator->openSettingWindow();
    EXPECT_EQ(factories->made[Kind::Settings], 1);
}

// The start window opens the owner's start window, which opens the password
// prompt: each ends the loop of the one before it, and the last closes all
// cloud-board windows from inside its run. Every run unwinds; the start
// window stays registered and the board in use goes back to 0.
TEST_F(CoordinatorTest, TheCloudBoardChainRunsOneLoopAtATimeAndClosesTogether) {
    // Starts at a value other than 0, so the 0 expected at the end shows that closing reset it.
    ASSERT_TRUE(PreferenceController::setNowUseBoardType(5));
    int maxLoops = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout,
                     [&] { maxLoops = std::max(maxLoops, runner.runningLoops()); });
    // The 1 ms timer fires inside whichever loop is running, so it can see nested loops that would
    // be gone by the time the opening call returns.
    sampler.start(1);
    factories->onModal[Kind::CloudBoardEntry] = [&](CoordinatedWindow&) {
        runLater([&] { coordinator->openCloudBoardEnterWindow(); });
    };
    factories->onModal[Kind::CloudBoardEnter] = [&](CoordinatedWindow&) {
        EXPECT_EQ(runner.runningLoops(), 0) << "the start window's loop ended first";
        EXPECT_FALSE(coordinator->canEnterPostItNote());
        // Posted to a later turn, so the next window opens from inside this one's loop and has to
        // end that loop before its own run starts.
        runLater([&] { coordinator->openCloudBoardPasswordWindowWithDelegate(nullptr); });
    };
    factories->onModal[Kind::CloudBoardPassword] = [&](CoordinatedWindow&) {
        EXPECT_EQ(runner.runningLoops(), 0);
        runLater([&] { coordinator->closeCloudBoardRelatedWindow(); });
    };
    // Returns after all three runs have unwound, so the checks below see the final state.
    coordinator->openCloudEntryBoardWindowWithAssignRoomID("7");

    EXPECT_LE(maxLoops, 1);
    EXPECT_EQ(runner.runningWindow(), nullptr);
    EXPECT_NE(coordinator->registeredWindow(Kind::CloudBoardEntry), nullptr);
    EXPECT_EQ(coordinator->registeredWindow(Kind::CloudBoardEnter), nullptr);
    EXPECT_EQ(coordinator->registeredWindow(Kind::CloudBoardPassword), nullptr);
    // The start window is still registered and so alive, which makes it valid to follow the
    // pointer here.
    EXPECT_TRUE(factories->lastOf<FakeEntry>(Kind::CloudBoardEntry)->canOpenToolBar);
    EXPECT_TRUE(coordinator->canEnterPostItNote());
    EXPECT_EQ(PreferenceController::nowUseBoardType(), 0u);
}

TEST_F(CoordinatorTest, TheInvitationNoticeAnswersWhetherItWasClosedMeanwhile) {
    // The notice ends by itself and nothing else closes it, so the answer is yes and the next
    // window may open.
    factories->onModal[Kind::CloudBoardDialog] = closesItself(runner);
    EXPECT_TRUE(coordinator->canOpenNextWindowAfterOpenCloudBoardInvitedMsgWindow());

    // Replaces the hook for the second notice. The closing now comes from the coordinator during
    // the run, which turns the answer to no.
    factories->onModal[Kind::CloudBoardDialog] = [&](CoordinatedWindow&) {
        runLater([&] { coordinator->closeCloudBoardRelatedWindow(); });
    };
    EXPECT_FALSE(coordinator->canOpenNextWindowAfterOpenCloudBoardInvitedMsgWindow());
    EXPECT_EQ(coordinator->registeredWindow(Kind::CloudBoardDialog), nullptr);
}

struct InkCase {
    const char* name;
    bool videoNote;  // by the note's kind
    const char* title;
    // The stored setting before the editor opens, which must be back in place after its run.
    bool before;
};

struct KindPayload final : NoteDragPayload {
    explicit KindPayload(bool video) : video(video) {}
    bool isVideoNote() const override { return video; }
    bool video;
};

class NoteInkEditorTest : public CoordinatorTest, public ::testing::WithParamInterface<InkCase> {};

// Immediate recording is off during the run of a normal note's editor and
// as it was afterwards; a video note's editor leaves it alone.
TEST_P(NoteInkEditorTest, ImmediateRecordingDuringAndAfterTheRun) {
    const InkCase& c = GetParam();
    ASSERT_TRUE(PreferenceController::setImmediateRecordInImageInk(c.before));
    // Starts as the opposite of the stored value, so in most rows the comparison below fails if
    // the hook did not run. In normalNoteOn false is expected anyway, and there the logged save
    // shows that the hook ran.
    bool during = !c.before;
    factories->onModal[Kind::ImageInkEdit] = [&](CoordinatedWindow& window) {
        during = PreferenceController::immediateRecordInImageInk();
        // Sent during the run, while the coordinator still has the editor registered and can pass
        // the request on.
        coordinator->imageInkEditWindowControllerRequestSave();
        closesItself(runner)(window);
    };
    coordinator->openImageInkEditWindowWithCustomDragModel(
        std::make_shared<KindPayload>(c.videoNote), c.title, {});
    // For a stored true, a normal note must read false here and a video note true.
    EXPECT_EQ(during, c.videoNote ? c.before : false);
    EXPECT_EQ(PreferenceController::immediateRecordInImageInk(), c.before);
    EXPECT_NE(std::find(log.begin(), log.end(), "note ink editor#1 save"), log.end());
}

INSTANTIATE_TEST_SUITE_P(Coordinator, NoteInkEditorTest,
                         ::testing::Values(InkCase{"normalNoteOn", false, "Note 01", true},
                                           InkCase{"normalNoteOff", false, "Note 01", false},
                                           InkCase{"videoNoteOn", true, "Video 01", true},
                                           // The kind decides, not the title's words: an
                                           // empty translation is in every title.
                                           InkCase{"emptyWordsNoteOn", false, "", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CoordinatorTest, TheNoteInkEditorClosesARunningCamera) {
    coordinator->openCameraWindow();
    ASSERT_TRUE(coordinator->cameraIsRunning());
    factories->onModal[Kind::ImageInkEdit] = closesItself(runner);
    // Opens without a payload, so the editor has to cope with a note whose kind cannot be asked.
    coordinator->openImageInkEditWindowWithCustomDragModel(nullptr, "Note", {});
    EXPECT_FALSE(coordinator->cameraIsRunning());
    EXPECT_EQ(coordinator->registeredWindow(Kind::Camera), nullptr);
}

// ---- The room window and the screenshot flow ---------------------------------

struct RoomCase {
    const char* name;
    const char* url;
    const char* roomID;
};

class RoomWindowTest : public CoordinatorTest, public ::testing::WithParamInterface<RoomCase> {};

TEST_P(RoomWindowTest, OpensOnTheNextTurnWithTheRoomOfItsAddress) {
    const RoomCase& c = GetParam();
    coordinator->openCloudBoardWorkingWindowWithURL(c.url);
    // The board state changes at once, although the window itself is made later. Code that asks in
    // between already gets the new answer.
    EXPECT_TRUE(coordinator->enterCloudWorkingBoard());
    EXPECT_EQ(PreferenceController::nowUseBoardType(), 5u);
    EXPECT_FALSE(coordinator->cloudBoardWorkingWindowIsVisible()) << "made on a later turn";
    // At the deepest screen's right edge, at the same height.
    EXPECT_EQ(toolbar.frame.origin, (Point{1920 - 400, 500}));

    ASSERT_TRUE(
        waitUntil([&] { return coordinator->cloudBoardWorkingWindowIsVisible(); }, kWaitSeconds));
    // Address and room come before centering and showing, so the window does not appear without
    // its content set.
    const Log expected{"cloud-board room#1 url " + std::string(c.url),
                       "cloud-board room#1 room " + std::string(c.roomID),
                       "cloud-board room#1 center", "cloud-board room#1 show",
                       "cloud-board room#1 front"};
    EXPECT_EQ(log, expected);
}

// The room is the last non-empty part of the path, with the query cut off first. For
// "/room/r9?next=/a/b", taking the text after the last slash before cutting the query would give
// "b" instead of "r9". A trailing slash is skipped, and an address without a path gives an empty
// room.
INSTANTIATE_TEST_SUITE_P(
    Coordinator, RoomWindowTest,
    ::testing::Values(RoomCase{"query", "https://board.example/room/abc123?token=1", "abc123"},
                      RoomCase{"noQuery", "https://board.example/room/abc123", "abc123"},
                      RoomCase{"slashInQuery", "https://board.example/room/r9?next=/a/b", "r9"},
                      RoomCase{"trailingSlash", "https://board.example/room/abc123/", "abc123"},
                      RoomCase{"noPath", "https://board.example/?room=1", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A room link that arrives while the start window runs: the start window
// may no longer bring the toolbar back, and its run ends on the next turn.
TEST_F(CoordinatorTest, TheRoomWindowEndsTheStartWindowsRun) {
    factories->onModal[Kind::CloudBoardEntry] = [&](CoordinatedWindow&) {
        runLater([&] { coordinator->openCloudBoardWorkingWindowWithURL("https://h/r/5"); });
    };
    coordinator->openCloudEntryBoardWindowWithAssignRoomID("");
    auto* entry = factories->lastOf<FakeEntry>(Kind::CloudBoardEntry);
    EXPECT_FALSE(entry->canOpenToolBar);
    // Reads the fake directly: the start window has been hidden but is still alive.
    EXPECT_FALSE(entry->visible);
    ASSERT_TRUE(
        waitUntil([&] { return coordinator->cloudBoardWorkingWindowIsVisible(); }, kWaitSeconds));
}

TEST_F(CoordinatorTest, TheScreenshotFlowFromARoomAndBack) {
    // Unlike the opening by address alone, this makes the window before it returns, so it can be
    // looked up on the next line.
    coordinator->openCloudBoardWorkingWindowWithParams("https://h/r/1", "1");
    auto* room = factories->lastOf<FakeRoom>(Kind::CloudBoardWorking);
    ASSERT_TRUE(PreferenceController::setDisplayScreenshotGuideFromCloudBoard(true));
    // Removes the entries of the room's opening, so the exact comparisons below start with the
    // screenshot request.
    log.clear();

    bool done = false;
    coordinator->requestScreenshotFlowFromCloudBoardWithCompletion([&] { done = true; });
    // The room is hidden and not closed, because the same window comes back when the flow
    // finishes.
    EXPECT_FALSE(room->visible);
    EXPECT_EQ(log, (Log{"cloud-board room#1 out", "toolbar sends note"}));
    EXPECT_FALSE(done) << "waits for the note to be sent";

    // Plays the note being sent. The rest of the flow, from showing the notes to the toolbar
    // changes and the bubble, hangs on this call.
    toolbar.pendingNote();
    EXPECT_TRUE(done);
    EXPECT_EQ(log, (Log{"cloud-board room#1 out", "toolbar sends note", "notes shown",
                        "toolbar minibar", "toolbar buttons"}));
    ASSERT_TRUE(coordinator->dialogBubbleWindowIsVisible());
    SXDialogBubbleWindowController* bubble = coordinator->dialogBubbleWindowController();
    EXPECT_EQ(bubble->displayContentTitle(), localized("MLS_ScreenshotExplanation1"));
    const Rect bubbleFrame = screenFrameOfWindow(bubble->window());
    // The bubble's right edge lies 20 inside the toolbar's left edge, at 720, and its origin is 10
    // below the toolbar's 500 in y. A bubble 300 wide would start at x 420.
    EXPECT_EQ(bubbleFrame.origin, (Point{700 - bubbleFrame.size.width + 20, 490}));

    log.clear();
    coordinator->finishScreenshotFlowFromCloudBoard();
    // The toolbar gets its default bar back and is hidden before the room comes to the front. The
    // note button and the error check follow once the room is up.
    EXPECT_EQ(log, (Log{"toolbar default bar", "toolbar hidden", "cloud-board room#1 front",
                        "cloud-board room#1 enableNote", "cloud-board room#1 checkError"}));
    EXPECT_TRUE(room->visible);
    EXPECT_EQ(coordinator->dialogBubbleWindowController(), nullptr);
    EXPECT_FALSE(coordinator->dialogBubbleWindowIsVisible());
}

TEST_F(CoordinatorTest, TheScreenshotFlowShowsNoBubbleWhenTheGuideIsOff) {
    coordinator->openCloudBoardWorkingWindowWithParams("https://h/r/1", "1");
    ASSERT_TRUE(PreferenceController::setDisplayScreenshotGuideFromCloudBoard(false));
    bool done = false;
    coordinator->requestScreenshotFlowFromCloudBoardWithCompletion([&] { done = true; });
    // The flow must still complete when the guide is off; the setting affects the bubble alone.
    toolbar.pendingNote();
    EXPECT_TRUE(done);
    EXPECT_EQ(coordinator->dialogBubbleWindowController(), nullptr);
}

// ---- Without the subsystems' windows -------------------------------------------

// The default factories make nothing: every question answers no, every
// opening is reported, and nothing waits on a window that never comes.
TEST(CoordinatorDefaults, AnswerNoAndReportEveryRefusedOpening) {
    // This test does not use the fixture, so it sets up its own settings domain and has to remove
    // it at the end.
    VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    ModalRunner runner;
    // A null factory pointer makes the coordinator fall back to its default factories.
    MainWindowCoordinator coordinator(nullptr, runner);
    test::WarningCapture warnings;

    coordinator.openSettingWindow();
    coordinator.openAudioSettingWindow();
    coordinator.openCloudBoardEnterWindow();
    coordinator.openImageInkEditWindowWithCustomDragModel(nullptr, "Note", {});
    coordinator.openVideoRecordPlayWindowWithDelegate(nullptr);
    EXPECT_EQ(coordinator.openCropWindowWithDelegate(nullptr), nullptr);
    coordinator.openHotKeyEditWindowForHotkeyDefine(3, {});
    // The same no as for a notice closed during its run, so a caller does not go on to the next
    // window when the notice could not be shown.
    EXPECT_FALSE(coordinator.canOpenNextWindowAfterOpenCloudBoardInvitedMsgWindow());
    for (const char* kind :
         {"Settings", "audio settings", "cloud-board owner's start", "note ink editor",
          "recording bar", "crop picker", "cloud-board invitation notice"}) {
        // Each message is built from the kind's name, such as "no crop picker window". Exactly one
        // is expected, so a refused opening is neither silent nor reported twice.
        EXPECT_EQ(warnings.count(std::string("no ") + kind + " window"), 1u) << kind;
    }
    EXPECT_TRUE(warnings.contains("hot-key editor for hot key 3"));

    // Turned on so that the completion cannot come from the path that skips the count-down.
    ASSERT_TRUE(PreferenceController::setPrepareCountdownInVideo(true));
    bool counted = false;
    coordinator.openCountDownWindowWithCompletion([&] { counted = true; });
    EXPECT_TRUE(counted) << "a count-down that cannot show must not hold the recording";

    coordinator.openCameraWindow();
    EXPECT_TRUE(warnings.contains("no camera"));
    EXPECT_FALSE(coordinator.cameraIsRunning());
    EXPECT_FALSE(coordinator.isVideoRecording());
    EXPECT_FALSE(coordinator.isPauseVideoRecording());
    EXPECT_FALSE(coordinator.cloudBoardWorkingWindowIsVisible());
    EXPECT_TRUE(coordinator.canEnterPostItNote());
    EXPECT_EQ(coordinator.cloudBoardWorkingWindowFrame(), Rect{});
    EXPECT_EQ(coordinator.imageInkEditWindowMouseFrameInScreen(), Rect{});
    // The refused modal openings must not leave an entry in the runner, or it would still report a
    // running window here.
    EXPECT_EQ(runner.runningWindow(), nullptr);
    VXSettingsController::setSharedDomainForTesting(nullptr);
}

}  // namespace
}  // namespace sx
