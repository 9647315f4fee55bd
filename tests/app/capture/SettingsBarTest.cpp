// The recording settings bar offscreen, over a fake window registry: each
// choice is stored and reaches the right window, refusals change nothing and
// say so, Start and Close reach the delegate.

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFontMetricsF>
#include <QMenu>
#include <QTest>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "app/capture/SXVideoRecordSettingsWindowController/SXVideoRecordSettingsWindowController.h"
#include "app/capture/VXCameraView/VXCameraView.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/Buttons/ButtonImage.h"
#include "app/shell/Buttons/SXToolBarButton.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/SettingsDomain.h"
#include "platform/capture/CameraDevices.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/WarningCapture.h"

namespace sx::test {
namespace {

// A picker that says where it is and what was selected in it.
class FakePicker final : public SnapshotWindow {
public:
    // The log belongs to the registry and is held by reference, so a picker must be gone before
    // the registry is. The fixture's teardown drops the bar, and with it the pickers it holds,
    // first.
    explicit FakePicker(std::vector<std::string>& log, std::string name)
        : log_(log), name_(std::move(name)) {}
    void close() override { log_.push_back("close " + name_); }
    Rect frame() const override { return frameInScreen; }
    Rect getSnapshotRect() const override { return selected; }
    // The origin is deliberately not zero: a selection is relative to the picker, so the tests can
    // see whether it was moved into screen space. A selection at 10, 20 must come out at 110, 70.
    Rect frameInScreen{100, 50, 1600, 900};
    // Left at its default, this stands for a picker that closed without a region being drawn.
    Rect selected;

private:
    std::vector<std::string>& log_;
    std::string name_;
};

// Stands in for the program's windows. Calls that open, close or ask something append a line to
// one shared log, so a test can compare the whole sequence, including the order between different
// windows. Queries such as cameraIsRunning leave no line.
class FakeRegistry final : public SXVideoRecordSettingsWindowCoordinator {
public:
    bool cameraIsRunning() const override { return cameraRunning; }
    // The running flag follows the calls, so code that asks cameraIsRunning before toggling sees
    // the result of its own last call.
    void openCameraWindow() override {
        log.push_back("open camera");
        cameraRunning = true;
    }
    void closeCameraWindow() override {
        log.push_back("close camera");
        cameraRunning = false;
    }
    std::unique_ptr<CoordinatedWindow> openCropWindowWithDelegate(
        PickerWindowDelegate* delegate) override {
        cropDelegate = delegate;
        // The number goes up with each crop picker, so the log can tell the closing of the first
        // from the closing of the second.
        auto picker = std::make_unique<FakePicker>(log, "crop " + std::to_string(++crops));
        // Ownership goes to the caller with the return. This raw pointer is a view for the tests
        // and dangles once the bar drops the picker, so it may be dereferenced only while the bar
        // still holds it.
        lastCrop = picker.get();
        log.push_back("open crop " + std::to_string(crops));
        return picker;
    }
    std::unique_ptr<CoordinatedWindow> openSelectWindowWithDelegate(
        PickerWindowDelegate* delegate) override {
        selectDelegate = delegate;
        auto picker = std::make_unique<FakePicker>(log, "select");
        lastSelect = picker.get();
        log.push_back("open select");
        return picker;
    }
    void openVideoRecordRectangleWindowWithFrame(const Rect& frame) override {
        // The frame is kept apart from the log because the log line carries no coordinates.
        regions.push_back(frame);
        log.push_back("open region");
    }
    void closeVideoRecordRangeRectangleWindow() override { log.push_back("close region"); }
    void openAudioSettingWindow() override { log.push_back("audio settings"); }
    void openWebcamSettingWindowWithDelegate(WebcamSettingsWindowDelegate* delegate) override {
        webcamDelegate = delegate;
        log.push_back("webcam settings");
    }
    void stopModal() override { log.push_back("stop modal"); }
    // The answer is given before the call returns, so a test can check the stored choice right
    // after triggering the menu entry, without running the event loop. The flag showAlert shows up
    // in the wording of the log line.
    void checkMicrophonePermission(bool showAlert, std::function<void(bool)> done) override {
        log.push_back(showAlert ? "ask microphone with alert" : "ask microphone");
        done(microphoneGranted);
    }
    std::string valueStringForHotkeyDefine(uint64_t hotkey) const override {
        // A single id has a text and any other gives an empty one. The Start button's tooltip test
        // therefore passes only if the bar asks for this id.
        return hotkey == 100028 ? "Ctrl+Shift+R" : "";
    }
    void sendFeatureAnalytics(int64_t feature) override {
        log.push_back("feature " + std::to_string(feature));
    }

    bool cameraRunning = true;  // the webcam does not open by itself unless a test wants it
    bool microphoneGranted = true;
    std::vector<std::string> log;
    std::vector<Rect> regions;
    int crops = 0;
    // These pointers stay null until the bar opens the window in question, which lets a test
    // assert that it was opened before using them.
    FakePicker* lastCrop = nullptr;
    FakePicker* lastSelect = nullptr;
    PickerWindowDelegate* cropDelegate = nullptr;
    PickerWindowDelegate* selectDelegate = nullptr;
    WebcamSettingsWindowDelegate* webcamDelegate = nullptr;
};

// Counts instead of setting flags, so that a test can tell "not yet" from "once" and "once" from
// "twice".
class RecordingDelegate final : public SXVideoRecordSettingsWindowControllerDelegate {
public:
    void videoRecordSettingWindowControllerDidVideoRecord() override { ++started; }
    void videoRecordSettingWindowControllerDidCloseWindow() override { ++closed; }
    int started = 0;
    int closed = 0;
};

// The visible frame equals the full frame, so nothing is taken off for panels and centring can be
// worked out from the screen size alone. Frames are in points; scale says how many pixels a point
// has.
ScreenInfo screenOf(Rect frame, double scale) {
    ScreenInfo s;
    s.name = "test";
    s.frame = frame;
    s.visibleFrame = frame;
    s.depth = 24;
    s.scale = scale;
    s.primary = true;
    return s;
}

// Gives each test a fresh settings domain, one known screen, a scripted alert presenter and a bar
// over a fake registry. Settings, screens and presenter are set through static calls and outlive a
// test, so teardown has to replace them.
class SettingsBar : public ::testing::Test {
protected:
    void SetUp() override {
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        Screens::shared().setScreensForTesting({screenOf({0, 0, 1920, 1080}, 1)});
        AlertController::setPresenterForTesting(alerts);
        registry = std::make_shared<FakeRegistry>();
        // The bar comes last, because its constructor may already read the settings and the screen
        // and ask the registry for the camera state.
        makeBar();
    }
    void TearDown() override {
        // The bar goes while the registry, the delegate and the test settings are still in place,
        // since closing its pickers writes to the registry's log.
        bar.reset();
        AlertController::setPresenterForTesting(nullptr);
        Screens::shared().clearScreensForTesting();
        // A new empty domain keeps the choices stored by this test from being read by the next
        // one.
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    }
    void makeBar() {
        // The new bar is built before the assignment destroys the old one. Tests that must not
        // have two bars at once, or that change the state in between, call bar.reset() first.
        bar = std::make_unique<SXVideoRecordSettingsWindowController>(registry, &delegate);
    }
    // Chooses the entry of the menu by its title, as a click in it would.
    static void choose(QMenu& menu, const std::string& title) {
        for (QAction* action : menu.actions()) {
            if (action->text().toStdString() == title) {
                // The search ends with the trigger, so the action list is not walked further after
                // a handler has run.
                action->trigger();
                return;
            }
        }
        // This failure does not stop the test, so the checks after a missing entry still run and
        // report as well.
        ADD_FAILURE() << "no entry \"" << title << "\"";
    }
    // Separators are listed as "-" and get an entry in checked too, so an index means the same
    // position in both lists. Entries are appended to checked, so callers pass an empty vector.
    static std::vector<std::string> titles(QMenu& menu, std::vector<bool>* checked = nullptr) {
        std::vector<std::string> out;
        for (QAction* action : menu.actions()) {
            out.push_back(action->isSeparator() ? "-" : action->text().toStdString());
            if (checked) checked->push_back(action->isChecked());
        }
        return out;
    }

    // Made anew for each test, so no alert from an earlier test is in its list.
    std::shared_ptr<ScriptedAlertPresenter> alerts = std::make_shared<ScriptedAlertPresenter>();
    std::shared_ptr<FakeRegistry> registry;
    RecordingDelegate delegate;
    // Declared after the registry and the delegate, so it is destroyed before them even without
    // the teardown.
    std::unique_ptr<SXVideoRecordSettingsWindowController> bar;
};

TEST_F(SettingsBar, TheRegionMenuListsTheAreasAndChecksTheStoredOne) {
    const std::vector<std::string> want{localized("MLS_VideoMenuFreeSelect"),
                                        localized("MLS_VideoMenuPickWindow"),
                                        localized("MLS_VideoMenuFullScreen"),
                                        "-",
                                        "1920x1080 (FHD)",
                                        "1280x720 (HD)",
                                        "1024x768 (XGA)",
                                        "854x480 (FWVGA)",
                                        "640x480 (VGA)"};
    // The stored area is the entry's position in the menu with the separator counted: the
    // separator takes 3, so full HD is 4, HD is 5 and VGA is 8. The values cover both sides of the
    // separator and both ends of the list.
    for (uint64_t area : {5u, 2u, 0u, 8u}) {
        SCOPED_TRACE(area);
        ASSERT_TRUE(SXToolController::setVideoRecordSize(area));
        std::vector<bool> checked;
        // The menu is built again for each area because the check mark has to follow the setting
        // stored just before.
        auto menu = bar->showVideoMenu();
        EXPECT_EQ(titles(*menu, &checked), want);
        for (size_t i = 0; i < checked.size(); ++i) EXPECT_EQ(checked[i], i == area) << i;
    }
}

TEST_F(SettingsBar, AFixedSizeOpensTheRegionCentredOrIsRefusedOnASmallScreen) {
    // Sizes are in pixels and regions in points. HD on 1920x1080 at scale 1 leaves 640 by 360
    // free, half of which is the origin 320, 180. Full HD at scale 2 is 960x540 points, which on
    // 1440x900 gives 240, 180. On 1280x800 at scale 1 full HD does not fit, so no region opens and
    // area 2 stays.
    const struct {
        const char* what;
        ScreenInfo screen;
        const char* entry;
        uint64_t wantArea;
        std::vector<Rect> wantRegions;
        bool refused;
    } cases[] = {
        {"HD on full HD",
         screenOf({0, 0, 1920, 1080}, 1),
         "1280x720 (HD)",
         5,
         {{320, 180, 1280, 720}},
         false},
        {"full HD in points on a doubled screen",
         screenOf({0, 0, 1440, 900}, 2),
         "1920x1080 (FHD)",
         4,
         {{240, 180, 960, 540}},
         false},
        {"full HD on 1280 by 800", screenOf({0, 0, 1280, 800}, 1), "1920x1080 (FHD)", 2, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Screens::shared().setScreensForTesting({c.screen});
        // Each case starts from full screen, an area that neither of the chosen entries stores, so
        // both a change and a refusal can be seen.
        ASSERT_TRUE(SXToolController::setVideoRecordSize(2));
        registry->regions.clear();
        // Alerts add up over the cases, so the checks compare against the count before the choice.
        const size_t alertsBefore = alerts->shown().size();
        auto menu = bar->showVideoMenu();
        choose(*menu, c.entry);
        EXPECT_EQ(SXToolController::videoRecordSize(), c.wantArea);
        // Must stop the test on a mismatch, because the loop below indexes both lists by the
        // expected length.
        ASSERT_EQ(registry->regions.size(), c.wantRegions.size());
        for (size_t i = 0; i < c.wantRegions.size(); ++i) {
            EXPECT_EQ(registry->regions[i].origin, c.wantRegions[i].origin);
            EXPECT_EQ(registry->regions[i].size, c.wantRegions[i].size);
        }
        if (c.refused) {
            ASSERT_EQ(alerts->shown().size(), alertsBefore + 1);
            EXPECT_EQ(alerts->shownMessages().back(), localized("MLS_ScreenTooSmall"));
        } else {
            EXPECT_EQ(alerts->shown().size(), alertsBefore);
        }
    }
}

TEST_F(SettingsBar, FullScreenClosesTheRegionAndStoresTheArea) {
    // Starting from a fixed size makes the change to 2 visible.
    ASSERT_TRUE(SXToolController::setVideoRecordSize(5));
    auto menu = bar->showVideoMenu();
    choose(*menu, localized("MLS_VideoMenuFullScreen"));
    EXPECT_EQ(SXToolController::videoRecordSize(), 2u);
    // The whole log is compared, so opening another region or a picker would fail here too.
    EXPECT_EQ(registry->log, (std::vector<std::string>{"close region"}));
}

TEST_F(SettingsBar, ChoosingTheFreeRegionTwiceLeavesOnlyTheSecondPicker) {
    for (int i = 0; i < 2; ++i) {
        auto menu = bar->showVideoMenu();
        choose(*menu, localized("MLS_VideoMenuFreeSelect"));
    }
    // The first picker is closed before the second one opens, so two pickers are not on the screen
    // together.
    EXPECT_EQ(registry->log,
              (std::vector<std::string>{"open crop 1", "close crop 1", "open crop 2"}));
    EXPECT_EQ(bar->cropWindowController(), registry->lastCrop);
    // Leaving closes and releases the picker within the call: the accessor is null at once, with
    // no turn of the event loop needed.
    bar->leaveCrop();
    EXPECT_EQ(bar->cropWindowController(), nullptr);
    EXPECT_EQ(registry->log.back(), "close crop 2");
}

TEST_F(SettingsBar, APickedRegionOrWindowIsStoredInScreenSpaceAndShown) {
    auto menu = bar->showVideoMenu();
    choose(*menu, localized("MLS_VideoMenuFreeSelect"));
    ASSERT_NE(registry->lastCrop, nullptr);
    registry->lastCrop->selected = Rect{10, 20, 300, 200};
    // The registry gets the delegate as the general picker type, so the cast crosses over to the
    // interface that takes a snapshot. The image passed is null: the region is read from the
    // picker, and a missing image must not prevent it from being stored.
    dynamic_cast<SnapshotWindowDelegate*>(registry->cropDelegate)
        ->snapshotWindowControllerTakeShotImage(*registry->lastCrop, QImage());
    EXPECT_EQ(SXToolController::videoRecordSize(), 0u);
    // The picker's origin 100, 50 plus the selection's 10, 20 gives 110, 70. The size 300 by 200
    // is not changed by the move.
    EXPECT_EQ(SXToolController::videoRecordFrame().origin, (Point{110, 70}));
    ASSERT_EQ(registry->regions.size(), 1u);
    EXPECT_EQ(registry->regions[0].origin, (Point{110, 70}));
    EXPECT_EQ(registry->regions[0].size, (Size{300, 200}));

    menu = bar->showVideoMenu();
    choose(*menu, localized("MLS_VideoMenuPickWindow"));
    ASSERT_NE(registry->lastSelect, nullptr);
    // The call below goes to the bar directly, so this is what proves that the delegate handed to
    // the registry has the right interface.
    ASSERT_NE(dynamic_cast<SXSelectWindowControllerDelegate*>(registry->selectDelegate), nullptr)
        << "the window picker can report to the bar";
    // The frame is relative to the picker here too: 0, 0 becomes 100, 50 on the screen, while 640
    // by 400 stays.
    bar->selectWindowControllerDidSelectFrame(*registry->lastSelect, Rect{0, 0, 640, 400});
    EXPECT_EQ(SXToolController::videoRecordSize(), 1u);
    EXPECT_EQ(SXToolController::videoRecordFrame().origin, (Point{100, 50}));
    ASSERT_EQ(registry->regions.size(), 2u);
    EXPECT_EQ(registry->regions[1].size, (Size{640, 400}));
}

TEST_F(SettingsBar, EscapeInTheWindowPickerLetsTheBarForgetItAndKeepsTheArea) {
    ASSERT_TRUE(SXToolController::setVideoRecordSize(5));
    auto menu = bar->showVideoMenu();
    choose(*menu, localized("MLS_VideoMenuPickWindow"));
    FakePicker* first = registry->lastSelect;
    // Compared before the second choice, which replaces this picker; the pointer is not used after
    // that.
    ASSERT_EQ(bar->selectWindowController(), first);

    // A cancel from a picker the bar no longer holds changes nothing.
    menu = bar->showVideoMenu();
    choose(*menu, localized("MLS_VideoMenuPickWindow"));
    FakePicker* second = registry->lastSelect;
    // Has the same type as a real picker but was not handed out by the registry, so the bar can
    // tell it from its own only by identity.
    FakePicker stale(registry->log, "stale");
    bar->selectWindowControllerDidCancel(stale);
    // Here the wait has to run out. Release happens on a later turn, so an immediate check would
    // miss a wrongly accepted cancel.
    EXPECT_FALSE(waitUntil([&] { return bar->selectWindowController() != second; }, 0.2));

    // Removes the lines about opening and replacing the pickers, so that what follows comes from
    // the cancel alone.
    registry->log.clear();
    bar->selectWindowControllerDidCancel(*second);
    // The picker is the caller at this point. Destroying it now would pull the object from under
    // its own handler, so the bar keeps it until a later turn.
    EXPECT_EQ(bar->selectWindowController(), second) << "not from inside the picker's key event";
    ASSERT_TRUE(waitUntil([&] { return bar->selectWindowController() == nullptr; }, 3));
    EXPECT_EQ(registry->log, (std::vector<std::string>{"close select"}));
    EXPECT_EQ(SXToolController::videoRecordSize(), 5u);
    EXPECT_TRUE(registry->regions.empty());
}

TEST_F(SettingsBar, APickerWithoutASelectionChangesNothingAndSaysSo) {
    ASSERT_TRUE(SXToolController::setVideoRecordSize(5));
    auto menu = bar->showVideoMenu();
    choose(*menu, localized("MLS_VideoMenuFreeSelect"));
    // Has to exist before the picker reports, since the warning is expected during that call.
    WarningCapture warnings;
    dynamic_cast<SnapshotWindowDelegate*>(registry->cropDelegate)
        ->snapshotWindowControllerTakeShotImage(*registry->lastCrop, QImage());
    EXPECT_TRUE(warnings.contains("no region"));
    EXPECT_EQ(SXToolController::videoRecordSize(), 5u);
    EXPECT_TRUE(registry->regions.empty());
}

TEST_F(SettingsBar, AudioChoicesAreStoredAndShownUnlessRefusedOrTheSettingsAreAsked) {
    // "No sound" opens no microphone, so it asks for none: it is taken also
    // where no microphone can be reached.
    const struct {
        const char* what;
        const char* entry;
        bool granted;
        uint64_t wantChoice;
        const char* wantImage;
        const char* wantAsked;  // null: nothing asked
    } cases[] = {
        {"none asks nothing", "MLS_AudioNone", false, 3, "ic_rec_voice-MuteItem", nullptr},
        {"microphone refused", "MLS_AudioMic", false, 3, "ic_rec_voice-MuteItem",
         "ask microphone with alert"},
        {"microphone", "MLS_AudioMic", true, 1, "ic_rec_voice-item", "ask microphone with alert"},
        {"settings leave the choice", "MLS_AudioSetting", true, 1, "ic_rec_voice-item",
         "audio settings"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        registry->microphoneGranted = c.granted;
        // The log is not cleared between rows, so its length before the choice shows whether
        // anything was asked.
        const size_t asked = registry->log.size();
        auto menu = bar->showAudioMenu();
        choose(*menu, localized(c.entry));
        EXPECT_EQ(PreferenceController::recordAudioChoice(), c.wantChoice);
        EXPECT_EQ(bar->audioSettingButton()->imageName(), c.wantImage);
        if (c.wantAsked) {
            ASSERT_GT(registry->log.size(), asked);
            EXPECT_EQ(registry->log.back(), c.wantAsked);
        } else {
            EXPECT_EQ(registry->log.size(), asked);
        }
    }
    std::vector<bool> checked;
    auto menu = bar->showAudioMenu();
    EXPECT_EQ(titles(*menu, &checked),
              (std::vector<std::string>{localized("MLS_AudioMic"), localized("MLS_AudioNone"), "-",
                                        localized("MLS_AudioSetting")}));
    // The stored choice is 1 after the last row, and the check is on the first entry. Unlike the
    // region menu, the stored value is not the entry's position: 3 belongs to the second entry.
    EXPECT_EQ(checked, (std::vector<bool>{true, false, false, false}));
}

TEST_F(SettingsBar, TheCursorModeIsTheEntrysPositionAndTheImageFollows) {
    // The rows run from 2 down to 0, so each row after the first has to change the mode left by
    // the one before. Custom and default share an image, so only the mode tells them apart.
    const struct {
        const char* entry;
        uint64_t mode;
        const char* image;
    } cases[] = {
        {"MLS_MouseNone", 2, "ic_rec_NoCusor-item"},
        {"MLS_MouseCustom", 1, "ic_rec_cusor-item"},
        {"MLS_MouseDefault", 0, "ic_rec_cusor-item"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        auto menu = bar->showCursorMenu();
        choose(*menu, localized(c.entry));
        EXPECT_EQ(SXToolController::movieMouse(), c.mode);
        EXPECT_EQ(bar->cursorButton()->imageName(), c.image);
        std::vector<bool> checked;
        // A second menu is built because the check mark is compared with the mode just stored.
        auto again = bar->showCursorMenu();
        titles(*again, &checked);
        for (size_t i = 0; i < checked.size(); ++i) EXPECT_EQ(checked[i], i == c.mode);
    }
}

TEST_F(SettingsBar, TheWebcamOpensHalfASecondAfterTheBarOnlyWhenItIsNotRunning) {
    // Made while the webcam runs (the fixture's bar): it stays.
    bar.reset();
    // Cleared once the old bar is gone, so that any line seen afterwards comes from the new one.
    registry->log.clear();
    makeBar();
    // Waits longer than the half second delay, so a camera opened by mistake would still show up
    // in the log.
    EXPECT_FALSE(waitUntil([&] { return !registry->log.empty(); }, 0.8));
    EXPECT_TRUE(registry->cameraRunning);

    // Without any camera connected it stays closed too, and says why.
    VXCameraView::setCameraDevices(
        std::make_shared<ListedCameraDevices>(std::vector<CameraDevice>{}));
    bar.reset();
    // Set while no bar exists, so the next one finds the camera stopped from the start.
    registry->cameraRunning = false;
    {
        WarningCapture warnings;
        makeBar();
        EXPECT_FALSE(waitUntil([&] { return !registry->log.empty(); }, 0.8));
        EXPECT_TRUE(warnings.contains("no camera is connected"));
    }

    VXCameraView::setCameraDevices(std::make_shared<ListedCameraDevices>(
        std::vector<CameraDevice>{{"Desk Camera", "lavfi", "testsrc"}}));
    bar.reset();
    // Taken before the bar is built, so the measured time covers the full delay plus the
    // construction. The limit of 450 milliseconds leaves 50 for an early timer.
    const auto made = std::chrono::steady_clock::now();
    makeBar();
    ASSERT_TRUE(waitUntil([&] { return registry->cameraRunning; }, 3));
    EXPECT_GE(std::chrono::steady_clock::now() - made, std::chrono::milliseconds(450));
    EXPECT_EQ(registry->log, (std::vector<std::string>{"feature 19", "open camera"}));
    // The device list is set through a static call that the fixture does not undo, so it is
    // cleared here to keep "Desk Camera" out of later tests.
    VXCameraView::setCameraDevices(nullptr);
}

TEST_F(SettingsBar, TheWebcamMenuTogglesTheWebcamAndReopensItAfterItsSettings) {
    auto menu = bar->showCameraMenu();
    EXPECT_EQ(titles(*menu), (std::vector<std::string>{localized("MLS_ShowHideCamera"),
                                                       localized("MLS_CameraSetting")}));
    // The fixture starts with the camera running, so the first choice closes it and the second
    // opens it. The same menu object serves both times, so the entry must look at the state when
    // it is triggered.
    choose(*menu, localized("MLS_ShowHideCamera"));
    EXPECT_FALSE(registry->cameraRunning);
    choose(*menu, localized("MLS_ShowHideCamera"));
    EXPECT_TRUE(registry->cameraRunning);
    choose(*menu, localized("MLS_CameraSetting"));
    ASSERT_NE(registry->webcamDelegate, nullptr);
    registry->log.clear();
    registry->webcamDelegate->webcamSettingsWindowControllerDidOpenCamera();
    // The camera is running when its settings ask for it, so it is closed first and opened again,
    // which lets the new window start with the changed settings.
    EXPECT_EQ(registry->log,
              (std::vector<std::string>{"close camera", "feature 19", "open camera"}));
}

TEST_F(SettingsBar, StartAndCloseReachTheDelegateOnALaterTurn) {
    bar->center();
    bar->showWindow();
    EXPECT_EQ(bar->playButton()->toolTip().toStdString(),
              localized("MLS_StartRecord") + "\nCtrl+Shift+R");
    QTest::mouseClick(bar->playButton(), Qt::LeftButton);
    // The delegate may do away with the bar when told, so it is called on a later turn, after the
    // button has finished handling its click.
    EXPECT_EQ(delegate.started, 0) << "not from inside the click";
    ASSERT_TRUE(waitUntil([&] { return delegate.started == 1; }, 3));
    EXPECT_TRUE(bar->isVisible()) << "Start leaves the bar to the delegate";

    registry->log.clear();
    QTest::mouseClick(bar->closeButton(), Qt::LeftButton);
    // The windows are closed and the modal state is ended within the click itself; only the call
    // to the delegate waits for a later turn.
    EXPECT_EQ(registry->log,
              (std::vector<std::string>{"close camera", "close region", "stop modal"}));
    EXPECT_FALSE(bar->isVisible());
    ASSERT_TRUE(waitUntil([&] { return delegate.closed == 1; }, 3));
    // Closing a second time must not count as a new closing. The short wait gives a second notice
    // the time to arrive.
    bar->close();
    EXPECT_FALSE(waitUntil([&] { return delegate.closed > 1; }, 0.2)) << "told once";
}

TEST_F(SettingsBar, ABarReleasedByItsDelegateOnClosingIsSafe) {
    // What the program's delegate does: forget the bar when told it closed.
    struct Forgetting final : SXVideoRecordSettingsWindowControllerDelegate {
        std::unique_ptr<SXVideoRecordSettingsWindowController>* bar = nullptr;
        void videoRecordSettingWindowControllerDidCloseWindow() override { bar->reset(); }
    } forgetting;
    // The address is that of the fixture's pointer, not of the bar, so the delegate releases
    // whichever bar is held there when it is told.
    forgetting.bar = &bar;
    bar = std::make_unique<SXVideoRecordSettingsWindowController>(registry, &forgetting);
    bar->showWindow();
    bar->onClickClose();
    // The condition reads the fixture's pointer and does not touch the bar, which is destroyed
    // during this wait from within its own notification.
    ASSERT_TRUE(waitUntil([&] { return bar == nullptr; }, 3));
}

TEST_F(SettingsBar, TheMenuTitlesShareOneSizeAndFitTheirButtons) {
    // "Audio settings" is the longest title; it once came out smaller than
    // the others and cut off at the button's edges.
    const SXToolBarButton* buttons[] = {bar->cameraButton(), bar->videoSettingButton(),
                                        bar->audioSettingButton(), bar->cursorButton()};
    EXPECT_EQ(bar->audioSettingButton()->text().toStdString(), localized("MLS_AudioSetting"));
    for (const SXToolBarButton* button : buttons) {
        SCOPED_TRACE(button->text().toStdString());
        // The first button is the measure for all four, so a single title shrunk to fit would fail
        // here even if it did fit.
        EXPECT_EQ(button->font().pointSizeF(), buttons[0]->font().pointSizeF());
        EXPECT_EQ(button->width(), buttons[0]->width());
        // The 4 points held back leave some room at the edges; a title exactly as wide as its
        // button counts as cut off.
        EXPECT_LE(QFontMetricsF(button->font()).horizontalAdvance(button->text()),
                  button->width() - 4);
    }
    bar->showWindow();
    EXPECT_LE(bar->window()->width(), Screens::shared().deepestScreen().frame.width());
}

TEST_F(SettingsBar, EveryImageTheButtonsAskForIsThereInEachStateTheyShow) {
    // The menu buttons show all three states (hover, press); Start and Close
    // only the pressed one beside the plain one. The audio and cursor
    // buttons change image with their choice, so both are looked up.
    const struct {
        const char* name;
        std::vector<const char*> states;
        int side;
    } images[] = {
        {"ic_rec_camera", {kNormalSuffix, kHighlightedSuffix, kSelectedSuffix}, 24},
        {"ic_rec_screen", {kNormalSuffix, kHighlightedSuffix, kSelectedSuffix}, 24},
        {"ic_rec_voice-item", {kNormalSuffix, kHighlightedSuffix, kSelectedSuffix}, 24},
        {"ic_rec_voice-MuteItem", {kNormalSuffix, kHighlightedSuffix, kSelectedSuffix}, 24},
        {"ic_rec_cusor-item", {kNormalSuffix, kHighlightedSuffix, kSelectedSuffix}, 24},
        {"ic_rec_NoCusor-item", {kNormalSuffix, kHighlightedSuffix, kSelectedSuffix}, 24},
        {"ic_rec_start", {kNormalSuffix, kSelectedSuffix}, 40},
        {"ic_rec_close", {kNormalSuffix, kSelectedSuffix}, 24},
        // The floating record bar's buttons.
        {"ic_rec_pause", {kNormalSuffix, kHighlightedSuffix}, 32},
        {"ic_rec_play", {kNormalSuffix, kHighlightedSuffix}, 32},
        {"ic_rec_stop", {kNormalSuffix, kHighlightedSuffix}, 32},
    };
    for (const auto& image : images) {
        for (const char* state : image.states) {
            SCOPED_TRACE(std::string(image.name) + state);
            const QImage found = stateImage(image.name, state);
            ASSERT_FALSE(found.isNull());
            // The size is divided by the image's device pixel ratio, so a 48 pixel image with
            // ratio 2 passes as 24.
            EXPECT_EQ(found.deviceIndependentSize().toSize(), QSize(image.side, image.side));
        }
    }
    // What the bar shows after each choice is one of those.
    const SXToolBarButton* shown[] = {bar->cameraButton(), bar->videoSettingButton(),
                                      bar->audioSettingButton(), bar->cursorButton()};
    for (const SXToolBarButton* button : shown) EXPECT_FALSE(button->image().isNull());
    // The fake grants the microphone by default, so the second entry is really taken and both
    // audio images are reached.
    for (const char* entry : {"MLS_AudioNone", "MLS_AudioMic"}) {
        auto menu = bar->showAudioMenu();
        choose(*menu, localized(entry));
        EXPECT_FALSE(bar->audioSettingButton()->image().isNull()) << entry;
    }
    for (const char* entry : {"MLS_MouseNone", "MLS_MouseDefault"}) {
        auto menu = bar->showCursorMenu();
        choose(*menu, localized(entry));
        EXPECT_FALSE(bar->cursorButton()->image().isNull()) << entry;
    }
}

TEST_F(SettingsBar, StartShowsItsPressedImageOnlyWhileHeld) {
    bar->showWindow();
    auto* start = static_cast<SXToolBarButton*>(bar->playButton());
    const QImage plain = stateImage("ic_rec_start", kNormalSuffix);
    const QImage pressed = stateImage("ic_rec_start", kSelectedSuffix);
    // If the two images were equal, the checks below could not tell the states apart. Two null
    // images also compare equal, so missing files stop the test here.
    ASSERT_NE(plain, pressed);
    EXPECT_EQ(start->image(), plain);
    QTest::mousePress(start, Qt::LeftButton);
    EXPECT_EQ(start->image(), pressed);
    QTest::mouseRelease(start, Qt::LeftButton);
    EXPECT_EQ(start->image(), plain);
}

TEST_F(SettingsBar, TheBarAsShown) {
    // The choice is stored before a new bar is made, because the fixture's bar was built without
    // it and the picture should show a bar that starts with this setting.
    ASSERT_TRUE(PreferenceController::setRecordAudioChoice(3));
    bar.reset();
    makeBar();
    bar->showWindow();
    const QImage shot = bar->window()->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.height(), 64);
    // The plate's colour between the buttons, and clear corners.
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, 2), QColor("#272727"));
    EXPECT_EQ(shot.pixelColor(0, 0).alpha(), 0);
    // The picture is written only when this variable is set; an ordinary run leaves no file
    // behind. A missing directory is created along with its parents.
    const QString dir = qEnvironmentVariable("SX_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        shot.save(dir + "/recording-settings-bar.png");
    }
}

}  // namespace
}  // namespace sx::test
