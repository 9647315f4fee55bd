// The record bar, the count-down and the record button offscreen, over a
// program that writes down what it is asked and an engine that records
// nothing: the clock and its text, the stop button's delay, the placement and
// docking, the free-space watch, the steps at a stop in order, the roads that
// make no note, file removal, and the count-down's three ticks.

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/capture/SXCountDownWindowController/SXCountDownWindowController.h"
#include "app/capture/SXScreenRecordButton/SXScreenRecordButton.h"
#include "app/capture/SXVideoRecordPlayWindowController/SXVideoRecordPlayWindowController.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/Buttons/SXToolBarButton.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/SettingsDomain.h"
#include "tests/app/capture/RecordBarTestSupport.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WarningCapture.h"

namespace sx::test {
namespace {

namespace fs = std::filesystem;
using Bar = SXVideoRecordPlayWindowController;
using namespace std::chrono_literals;

// Ticks that never come by themselves: the test ticks the clock.
constexpr auto kNoTicks = std::chrono::hours(1);
const Rect kScreen{0, 0, 1920, 1080};
// A panel across the top.
const Rect kVisible{0, 0, 1920, 1050};

// The y axis points up: a visible frame from y = 0 with height 1050 on a 1080 high screen leaves
// the upper 30 to the panel, so minY is the bottom edge in the checks below.
ScreenInfo screenOf(Rect frame, Rect visible) {
    ScreenInfo s;
    s.name = "test";
    s.frame = frame;
    s.visibleFrame = visible;
    s.depth = 24;
    s.primary = true;
    return s;
}

// Holds the bar together with all it leans on. The bar gets the delegate as a raw pointer, so the
// delegate must outlive the bar; a test that replaces these objects has to release the bar first.
class RecordBar : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Must be set before the working folder is made, so that the folder lands in the temporary
        // directory and not in the user's data.
        dataHome = std::make_unique<ScopedEnv>("XDG_DATA_HOME", dir.path().toStdString());
        // The settings domain is replaced before the defaults are written, so they go into the
        // fresh one.
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        PreferenceController::setDefaultPreference();
        SXToolController::createWorkingFolder();
        Screens::shared().setScreensForTesting({screenOf(kScreen, kVisible)});
        AlertController::setPresenterForTesting(alerts);
        program = std::make_shared<ProgramLog>();
        // The delegate writes into the log of this very program object; whoever replaces the
        // program must make a new delegate as well.
        delegate = std::make_unique<FinishedDelegate>(program->log);
    }
    void TearDown() override {
        // The bar goes first, while the screens, the alert presenter and the settings it may still
        // use are the test's own.
        bar.reset();
        AlertController::setPresenterForTesting(nullptr);
        Screens::shared().clearScreensForTesting();
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    }

    // A bar whose recording has started (its first turn has run).
    void openBar(std::chrono::milliseconds tick = kNoTicks) {
        bar = std::make_unique<Bar>(
            program, delegate.get(),
            [this]() -> std::unique_ptr<SXScreenRecordController> {
                // Counting here tells openBar that the start has been reached, and lets a test
                // check that no second recorder was made.
                ++recordersMade;
                // The handle shares the engine with the fixture, so the list of calls can still be
                // read after the recorder is gone. The engine is looked up when the factory runs,
                // which lets a test swap it before opening the bar.
                auto recorder = std::make_unique<SXScreenRecordController>(
                    nullptr, std::make_unique<EngineHandle>(engine));
                recorder->setFinishDelegate(finished);
                return recorder;
            },
            tick);
        bar->showWindow();
        // The recorder is made on a later turn of the event loop, not inside showWindow, hence the
        // wait.
        ASSERT_TRUE(waitUntil([&] { return recordersMade > 0; }, 5));
    }
    void tick(int times) {
        // One call stands for one second of recording, with no real time passing.
        for (int i = 0; i < times; ++i) bar->updateTimeDisplay();
    }
    bool engineCalled(const std::vector<std::string>& calls) {
        // Compares the whole list, so an extra or misplaced call fails too, after the five seconds
        // have run out.
        return waitUntil([&] { return engine->calls() == calls; }, 5);
    }
    // Used where the start notification is beside the point: it drops the lines equal to what and
    // keeps the others in order.
    std::vector<std::string> without(const std::vector<std::string>& log, const std::string& what) {
        std::vector<std::string> out;
        for (const auto& line : log)
            if (line != what) out.push_back(line);
        return out;
    }

    // Members are destroyed in reverse order, so the environment variable is restored before the
    // directory it names is removed.
    QTemporaryDir dir;
    std::unique_ptr<ScopedEnv> dataHome;
    std::shared_ptr<ScriptedAlertPresenter> alerts = std::make_shared<ScriptedAlertPresenter>();
    std::shared_ptr<ProgramLog> program;
    std::unique_ptr<FinishedDelegate> delegate;
    std::shared_ptr<SharedEngine> engine = std::make_shared<SharedEngine>();
    std::shared_ptr<FinishLog> finished = std::make_shared<FinishLog>();
    int recordersMade = 0;
    // Declared last and therefore destroyed first, ahead of the delegate, the program and the
    // engine.
    std::unique_ptr<Bar> bar;
};

// 3725 s is 1 h, 2 min and 5 s. 359999 s is the last value before the hours wrap: 360000 s is 100
// h and shows 00, and 363661 s is 101 h, 1 min and 1 s and shows 01 : 01 : 01.
TEST(RecordBarClock, ShowsHoursMinutesAndSecondsWithHoursModuloAHundred) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "00 : 00 : 00"},      {1, "00 : 00 : 01"},      {59, "00 : 00 : 59"},
        {60, "00 : 01 : 00"},     {3725, "01 : 02 : 05"},   {359999, "99 : 59 : 59"},
        {360000, "00 : 00 : 00"}, {363661, "01 : 01 : 01"},
    };
    for (const auto& c : cases) EXPECT_EQ(Bar::timeText(c.seconds), c.text) << c.seconds;
}

TEST(RecordBarPlacement, FollowsTheRegionAndDocksWhenThereIsNoRoom) {
    const Size bar{200, 40};
    // With a 200 by 40 bar, the place below the region is its middle less half the bar, 900 - 100
    // = 800, and its bottom less the bar's height, 400 - 40 = 360. Beside a full-height region the
    // bar is centred vertically, 525 - 20 = 505. To the left it needs 200: a region at 700 gives
    // 500, one at 100 has no room and sends the bar to its right edge at 700. The corner is 1920 -
    // 200 = 1720.
    const struct {
        const char* what;
        // The first two rows share one region and differ in this value: with 2 the region is
        // ignored and the bar goes to the corner.
        uint64_t area;
        Rect region;
        Point origin;
        bool docks;
    } cases[] = {
        {"full screen: bottom-right", 2, {600, 400, 600, 300}, {1720, 0}, true},
        {"below a region in the middle", 0, {600, 400, 600, 300}, {800, 360}, false},
        {"a region at the bottom edge: above it", 0, {600, 0, 600, 300}, {800, 300}, false},
        {"a region filling the height with room on the left: left of it",
         0,
         {700, 0, 600, 1050},
         {500, 505},
         false},
        {"filling the height, no room left, room right: right of it",
         1,
         {100, 0, 600, 1050},
         {700, 505},
         false},
        {"filling the whole visible frame: bottom-right, docking",
         0,
         {0, 0, 1920, 1050},
         {1720, 0},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto place = Bar::placementForBar(bar, kVisible, c.area, c.region);
        EXPECT_EQ(place.origin, c.origin) << place.origin.x << ", " << place.origin.y;
        // Docking and reacting to the pointer go together: both are set in the corner and both are
        // off beside a region.
        EXPECT_EQ(place.canMoveToRightSide, c.docks);
        EXPECT_EQ(place.enableMouseEnterExit, c.docks);
    }
}

TEST_F(RecordBar, StartsAtOnceWithTheClockAtZeroAndTheNotificationPosted) {
    openBar();
    ASSERT_TRUE(engineCalled({"start"}));
    EXPECT_TRUE(bar->isRecording());
    EXPECT_FALSE(bar->isPauseRecording());
    EXPECT_EQ(bar->playOrPauseTag(), Bar::kTagRecording);
    EXPECT_TRUE(bar->playOrPauseButton()->isEnabled());
    // Stop is disabled at the start although the recording runs; the clock enables it later.
    EXPECT_FALSE(bar->stopButton()->isEnabled());
    EXPECT_EQ(bar->timeLabel()->text().toStdString(), "00 : 00 : 00");
    // An assertion and not an expectation, because the next line dereferences the optional.
    ASSERT_TRUE(bar->recordingFileURL());
    const fs::path mov = *bar->recordingFileURL();
    EXPECT_EQ(mov.extension(), ".mov");
    // Two levels up is the working folder, so each recording sits in a folder of its own. Removing
    // that folder later cannot touch another recording.
    EXPECT_EQ(mov.parent_path().parent_path(), fs::path(SXToolController::workingFolder()));
    EXPECT_EQ(program->log, std::vector<std::string>{"posted"});
    EXPECT_EQ(bar->stopButton()->toolTip().toStdString(), localized("MLS_Stop") + "\nCtrl+Shift+R");
    EXPECT_EQ(bar->playOrPauseButton()->toolTip().toStdString(),
              localized("MLS_Pause") + "\nCtrl+Shift+P");
}

TEST_F(RecordBar, OverThePostItMinibarTheNotificationIsNotPosted) {
    // Set before the bar opens, because the start reads it when it decides whether to post.
    program->toolbarType = 2;
    openBar();
    ASSERT_TRUE(engineCalled({"start"}));
    EXPECT_TRUE(program->log.empty());
}

// The wait is counted from the last start or resume and not from the total time. At the resume the
// clock already stands at 4, yet stop is disabled again until two more ticks have passed.
TEST_F(RecordBar, StopComesBackTwoSecondsAfterTheStartAndAfterEachResume) {
    openBar();
    // The stop button after each tick, pausing after the fourth.
    std::vector<bool> enabled;
    for (int i = 0; i < 4; ++i) {
        tick(1);
        enabled.push_back(bar->stopButton()->isEnabled());
    }
    // Disabled after the first second, enabled from the second one on.
    EXPECT_EQ(enabled, (std::vector<bool>{false, true, true, true}));
    EXPECT_EQ(bar->timeLabel()->text().toStdString(), "00 : 00 : 04");

    bar->onClickPlayOrPauseButton();
    EXPECT_FALSE(bar->isRecording());
    EXPECT_TRUE(bar->isPauseRecording());
    EXPECT_EQ(bar->playOrPauseTag(), Bar::kTagPaused);
    // The button shows what a click would do next, so a paused recording shows the play image.
    EXPECT_EQ(bar->playOrPauseButton()->imageName(), "ic_rec_play");
    EXPECT_EQ(bar->playOrPauseButton()->toolTip().toStdString(),
              localized("MLS_Resume") + "\nCtrl+Shift+P");

    bar->onClickPlayOrPauseButton();
    EXPECT_TRUE(bar->isRecording());
    EXPECT_EQ(bar->playOrPauseButton()->imageName(), "ic_rec_pause");
    EXPECT_FALSE(bar->stopButton()->isEnabled());
    tick(1);
    EXPECT_FALSE(bar->stopButton()->isEnabled());
    tick(1);
    EXPECT_TRUE(bar->stopButton()->isEnabled());
    // The total runs on across the pause: four ticks before it and two after.
    EXPECT_EQ(bar->countTime(), 6);
    ASSERT_TRUE(engineCalled({"start", "pause", "resume"}));
}

TEST_F(RecordBar, HotKeysAnswerByTheState) {
    openBar();
    // One second is less than the stop button's delay, yet the stop through the hot key below goes
    // through and makes its note.
    tick(1);
    // Recording: pause; paused: continue.
    bar->continueOrPauseRecording();
    EXPECT_TRUE(bar->isPauseRecording());
    bar->continueOrPauseRecording();
    EXPECT_TRUE(bar->isRecording());
    bar->continueOrPauseRecording();
    // Paused: start-or-stop stops, with a note.
    bar->startOrStopRecording();
    EXPECT_FALSE(bar->isRecording());
    EXPECT_FALSE(bar->isPauseRecording());
    EXPECT_EQ(program->notes.size(), 1u);
    // Stopped: pause-or-continue does nothing.
    bar->continueOrPauseRecording();
    EXPECT_FALSE(bar->isRecording());
    EXPECT_FALSE(bar->isPauseRecording());
    // The last pause-or-continue left no trace with the engine either: its list ends at the stop.
    ASSERT_TRUE(engineCalled({"start", "pause", "resume", "pause", "stop"}));
}

TEST_F(RecordBar, AStopTakesItsStepsInOrderAndKeepsTheRecording) {
    const struct {
        const char* what;
        bool room;
        uint64_t toolbarType;
        // True just for the row that has both a room and toolbar type 1; the other two rows each
        // lack one of these.
        bool roomShotEnds;
    } cases[] = {
        {"no room", false, 1, false},
        {"a room, screenshot minibar", true, 1, true},
        {"a room, main bar", true, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Everything that keeps a log is made anew for each row, so nothing carries over. The
        // program comes before the delegate, which is bound to its log.
        program = std::make_shared<ProgramLog>();
        program->roomEntered = c.room;
        program->toolbarType = c.toolbarType;
        delegate = std::make_unique<FinishedDelegate>(program->log);
        engine = std::make_shared<SharedEngine>();
        finished = std::make_shared<FinishLog>();
        recordersMade = 0;
        openBar();
        ASSERT_TRUE(engineCalled({"start"}));
        tick(2);
        // Drops what the start wrote, so the comparison begins with the first step of the stop.
        program->log.clear();
        bar->onClickStopButton();

        // The full list is compared in order, so a missing, added or swapped step fails. The
        // success message is handed over with the note, to be shown once the note is stored.
        std::vector<std::string> want{
            "feature 65",
            "note, once stored: centre " +
                stringWithArguments(localized("MLS_ObjectSuccessToSavePostItNote"),
                                    {localized("MLS_VideoDisplayMsg")}) +
                " 0.2 3",
            "hide notes"};
        // This step has a fixed place, after the notes are hidden and before the busy state ends,
        // so it is appended here and not at the end.
        if (c.roomShotEnds) want.push_back("room shot end");
        want.push_back("busy off");
        want.push_back("finished");
        EXPECT_EQ(program->log, want);
        ASSERT_EQ(program->notes.size(), 1u);
        // The bar still knows its file after the stop; it forgets it when a start fails.
        EXPECT_EQ(program->notes[0], *bar->recordingFileURL());
        EXPECT_EQ(program->notes[0].extension(), ".mov");
        EXPECT_FALSE(bar->isVisible());
        EXPECT_EQ(bar->countTime(), 0);
        EXPECT_FALSE(bar->isRecording());
        // The engine's file is handed on to be copied.
        ASSERT_TRUE(engineCalled({"start", "stop"}));
        // The stop does not wait for the engine. The file is reported as finished afterwards, and
        // the recorder's finish delegate hears of it on a later turn.
        ASSERT_TRUE(engine->finish());
        ASSERT_TRUE(waitUntil([&] { return !finished->calls().empty(); }, 5));
        // The name ties the two ends together: the finished file carries the name that the note
        // was given.
        EXPECT_EQ(finished->calls()[0], "not copied " + program->notes[0].filename().string());
        // Must go before the next row replaces the delegate that the bar points to.
        bar.reset();
    }
}

// The finished call destroys the bar that made it, so the bar must not use its own members after
// telling the delegate. A real mouse click is used to put the button's own event handling on the
// stack as well.
TEST_F(RecordBar, TheDelegateMayLetTheBarGoWhenAStopClickEndsTheRecording) {
    openBar();
    // Needed for the click to count: before the second tick the stop button is disabled and would
    // ignore it.
    tick(2);
    delegate->then = [&] { bar.reset(); };
    QTest::mouseClick(bar->stopButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return bar == nullptr; }, 5));
    EXPECT_EQ(program->notes.size(), 1u);
}

TEST_F(RecordBar, ASecondStopDoesNothingAndSaysSo) {
    openBar();
    tick(2);
    bar->stopVideoRecord();
    // Opened after the first stop, so the warning found must come from the second one.
    WarningCapture warnings;
    bar->stopVideoRecord();
    EXPECT_EQ(program->notes.size(), 1u);
    // The second stop must not bring a new recorder into being just to stop it.
    EXPECT_EQ(recordersMade, 1);
    EXPECT_TRUE(warnings.contains("no recording"));
}

// A refused note is logged but does not cut the stop short: the delegate is still told last,
// otherwise the program would go on waiting for the bar.
TEST_F(RecordBar, ANoteTheServiceRefusesIsLogged) {
    program->noteAdded = false;
    openBar();
    tick(2);
    WarningCapture warnings;
    bar->stopVideoRecord();
    EXPECT_TRUE(warnings.contains("no video note"));
    EXPECT_EQ(program->log.back(), "finished");
}

// Space runs out after second 6. Seconds 7, 8 and 9 pass without a check, and the tick to 10 finds
// it.
TEST_F(RecordBar, TooLittleSpaceIsNoticedAtTheNextMultipleOfFiveSeconds) {
    openBar();
    tick(6);
    program->enoughSpace = false;
    tick(3);  // 9 s
    EXPECT_TRUE(alerts->shown().empty());
    EXPECT_TRUE(bar->isRecording());
    tick(1);  // 10 s
    // The alert is there as soon as the tick returns, while the stop is awaited separately below.
    ASSERT_EQ(alerts->shownMessages(),
              std::vector<std::string>{localized("MLS_HarddiskSpaceNotEnoughtAndPleaseClearIt")});
    // The stop follows on a later turn, and makes a note as any stop does.
    ASSERT_TRUE(waitUntil([&] { return !bar->isRecording(); }, 5));
    EXPECT_EQ(program->notes.size(), 1u);
    EXPECT_EQ(program->log.back(), "finished");
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(RecordBar, AFailedStartShowsItsReasonClosesTheBarAndMakesNoNote) {
    // Has to be arranged before the bar opens, as the start follows by itself.
    engine->failNextStart(Error("test", 3, "no display"));
    openBar();
    ASSERT_TRUE(waitUntil([&] { return !alerts->shown().empty(); }, 5));
    EXPECT_EQ(alerts->shownMessages(),
              std::vector<std::string>{
                  stringWithArguments(localized("MLS_VideoRecordCouldNotStart"),
                                      {Error("test", 3, "no display").localizedDescription()})});
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(bar->isRecording());
    EXPECT_FALSE(bar->isPauseRecording());
    EXPECT_TRUE(program->notes.empty());
    // Even a recording that never ran must end with the finished call, so that the program can let
    // the bar go. The posted line is left out of the comparison.
    EXPECT_EQ(without(program->log, "posted"), std::vector<std::string>{"finished"});
    // Its empty folder goes with it.
    ASSERT_TRUE(bar->recordingFileURL() == std::nullopt);
    // An empty working folder shows that the folder made for this recording was removed with the
    // failure.
    EXPECT_TRUE(fs::is_empty(SXToolController::workingFolder()));
}

TEST_F(RecordBar, AnErrorTextIsShownAsTextNeverAsAFormat) {
    Error error("test", 3);
    // The text holds two placeholders and a lone percent sign. Used as a format it would come out
    // changed, or read arguments that are not there; inserted as an argument it stays as it is.
    error.userInfo[Error::kLocalizedDescriptionKey] = std::string("%@ %s 100%");
    engine->failNextStart(error);
    openBar();
    ASSERT_TRUE(waitUntil([&] { return !alerts->shown().empty(); }, 5));
    // Searched for and not compared whole, because the reason is set into a longer message.
    EXPECT_NE(alerts->shownMessages()[0].find("%@ %s 100%"), std::string::npos)
        << alerts->shownMessages()[0];
}

TEST_F(RecordBar, LeavingWithoutKeepingMakesNoNoteAndThrowsTheRecordingAway) {
    openBar();
    tick(3);
    // Paused first, so leaving is shown to work from the paused state too, with the engine still
    // getting its stop.
    bar->onClickPlayOrPauseButton();
    bar->stopRecordingWithoutNote();
    EXPECT_TRUE(program->notes.empty());
    EXPECT_EQ(without(program->log, "posted"), std::vector<std::string>{"finished"});
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(bar->isPauseRecording());
    ASSERT_TRUE(engineCalled({"start", "pause", "stop"}));
    ASSERT_TRUE(engine->finish());
    // Nothing is expected to happen, so there is no condition to wait for; the loop runs for a
    // fixed time to give a late call the chance to show up.
    waitKeepingLoop(0.3);
    EXPECT_TRUE(finished->calls().empty());
}

TEST_F(RecordBar, APauseBeforeTheFirstSecondIsAPauseAndResumes) {
    openBar();
    ASSERT_TRUE(bar->recordingFileURL());
    const fs::path mov = *bar->recordingFileURL();
    // The engine writes no movie, so the test puts one there. The temporary stream closes the file
    // at the end of the statement.
    std::ofstream(mov) << "movie";
    bar->onClickPlayOrPauseButton();
    EXPECT_FALSE(bar->isRecording());
    EXPECT_TRUE(bar->isPauseRecording());
    // The clock still reads 0 here, so a check that judged by elapsed time would take the
    // recording for ended and delete its file.
    bar->deleteVideoRecordingFile();
    EXPECT_TRUE(fs::exists(mov));
    bar->onClickPlayOrPauseButton();
    EXPECT_TRUE(bar->isRecording());
    ASSERT_TRUE(engineCalled({"start", "pause", "resume"}));
}

TEST_F(RecordBar, FilesAreRemovedOnlyOnceTheRecordingHasEnded) {
    openBar();
    ASSERT_TRUE(bar->recordingFileURL());
    const fs::path mov = *bar->recordingFileURL();
    std::ofstream(mov) << "movie";
    tick(3);
    bar->pauseVideoRecord();
    {
        // Limited to this block, so the two refusals are counted apart from anything the stop and
        // the later removals may log.
        WarningCapture warnings;
        bar->deleteVideoRecordingFile();
        bar->deleteVideoRecordingFolder();
        EXPECT_TRUE(fs::exists(mov));
        // One warning for the file and one for the folder: a paused recording still counts as
        // under way.
        EXPECT_EQ(warnings.count("under way is not removed"), 2u);
    }
    bar->stopVideoRecord();
    // The file is removed first and its folder has to survive that; the folder then goes with a
    // call of its own.
    bar->deleteVideoRecordingFile();
    EXPECT_FALSE(fs::exists(mov));
    EXPECT_TRUE(fs::exists(mov.parent_path()));
    bar->deleteVideoRecordingFolder();
    EXPECT_FALSE(fs::exists(mov.parent_path()));
}

TEST_F(RecordBar, AFullScreenRecordingDocksAtThreeSecondsAndComesBackOnHover) {
    // The area is read when the bar is placed, so it is set before opening.
    program->area = Bar::kRecordAreaFullScreen;
    openBar();
    QWidget* w = bar->window();
    const double width = w->width();
    EXPECT_EQ(bar->frame().origin, Point(kVisible.maxX() - width, kVisible.minY()));
    EXPECT_TRUE(bar->canMoveToRightSide());
    tick(2);
    EXPECT_EQ(bar->frame().minX(), kVisible.maxX() - width);
    tick(1);
    // Docking happens once: the third tick uses the permission up, and later moves come from the
    // pointer alone.
    EXPECT_FALSE(bar->canMoveToRightSide());
    // A quarter of the bar stays on the screen. For a width of 200 the left edge would move from
    // 1720 to 1870, with the other 150 beyond the right edge.
    EXPECT_EQ(bar->frame().origin, Point(kVisible.maxX() - width / 4, kVisible.minY()));

    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    // The events are sent straight to the window, as there is no real pointer to move offscreen.
    QCoreApplication::sendEvent(w, &enter);
    EXPECT_EQ(bar->frame().minX(), kVisible.maxX() - width);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(w, &leave);
    EXPECT_EQ(bar->frame().minX(), kVisible.maxX() - width / 4);
}

TEST_F(RecordBar, ARegionBarStaysWhereItIsOnHover) {
    openBar();
    const Rect before = bar->frame();
    // The default region has its middle at x = 900 and its bottom at y = 400, so the bar hangs
    // centred just below it.
    EXPECT_EQ(before.origin,
              Point(900 - bar->window()->width() / 2.0, 400 - bar->window()->height()));
    // Three seconds is when a full-screen bar would dock, so both the tick and the leave event
    // have their chance to move this one.
    tick(3);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(bar->window(), &leave);
    EXPECT_EQ(bar->frame(), before);
}

TEST_F(RecordBar, TheRealClockTicksOnceASecond) {
    // Taken before the bar opens, so the measured time includes the start and cannot come out
    // shorter than the tick itself.
    const auto start = std::chrono::steady_clock::now();
    openBar(std::chrono::seconds(1));
    ASSERT_TRUE(waitUntil([&] { return bar->countTime() >= 1; }, 3));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The lower limit allows for a timer that fires slightly early; the upper one stays below two
    // seconds, so a clock ticking every two would fail.
    EXPECT_GE(seconds, 0.95);
    EXPECT_LT(seconds, 1.8);
    EXPECT_EQ(bar->timeLabel()->text().toStdString(), "00 : 00 : 01");
}

// ---- Count-down --------------------------------------------------------------------------------

class CountDown : public ::testing::Test {
protected:
    // The count-down window takes the visible frame of the screen, so a known screen must be set
    // before a controller is made.
    void SetUp() override { Screens::shared().setScreensForTesting({screenOf(kScreen, kVisible)}); }
    void TearDown() override { Screens::shared().clearScreensForTesting(); }
};

// The completion notes from inside whether the window is still visible, which proves that closing
// comes first.
TEST_F(CountDown, CountsThreeTwoOneThenClosesAndCompletesOnce) {
    SXCountDownWindowController countDown(kNoTicks);
    int completions = 0;
    bool closedFirst = false;
    countDown.showWindow();
    EXPECT_EQ(countDown.frame(), kVisible);
    countDown.startCountDownWithCompletion([&] {
        ++completions;
        closedFirst = !countDown.isVisible();
    });
    // Read before any tick: the 3 is shown at once, so three ticks lead through 2 and 1 to the
    // end.
    std::vector<std::string> shown{countDown.countDownLabel()->text().toStdString()};
    for (int i = 0; i < 2; ++i) {
        countDown.updateTimeDisplay();
        shown.push_back(countDown.countDownLabel()->text().toStdString());
        EXPECT_EQ(completions, 0);
        EXPECT_TRUE(countDown.isVisible());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"3", "2", "1"}));
    countDown.updateTimeDisplay();
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(closedFirst);
    // The counter is back at 3 and not at 0, ready for another count.
    EXPECT_EQ(countDown.countDownTime(), 3u);
}

TEST_F(CountDown, ItsOwnClockRunsTheCompletionOnceAndStops) {
    auto countDown = std::make_unique<SXCountDownWindowController>(20ms);
    int completions = 0;
    countDown->showWindow();
    countDown->startCountDownWithCompletion([&] { ++completions; });
    ASSERT_TRUE(waitUntil([&] { return completions > 0; }, 5));
    // After some 60 ms for the three ticks, 150 ms more leave time for a whole further round, so a
    // clock that kept running would complete again and be caught.
    waitKeepingLoop(0.15);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(countDown->countDownTime(), 3u);
    EXPECT_FALSE(countDown->isVisible());
}

TEST_F(CountDown, AControllerReleasedEarlyDropsTheCompletion) {
    // Lives outside the block because the completion refers to it and the wait after the block
    // would still reach it if the completion ran.
    int completions = 0;
    {
        // Goes out of scope before the event loop runs again, so none of its 20 ms ticks can have
        // been handled by then.
        SXCountDownWindowController countDown(20ms);
        countDown.startCountDownWithCompletion([&] { ++completions; });
    }
    waitKeepingLoop(0.15);
    EXPECT_EQ(completions, 0);
}

// ---- Record button -----------------------------------------------------------------------------

TEST(ScreenRecordButton, PressTurnsItRedWithWhiteContentAndTheEndLeavesItHighlighted) {
    SXScreenRecordButton button(QStringLiteral("REC"));
    button.resize(80, 30);
    // At rest the background is fully transparent, which sets it apart from the pale one that
    // stays behind at the end.
    EXPECT_EQ(button.backgroundColor().alpha(), 0);
    EXPECT_EQ(button.contentTintColor(), QColor("#FF5454"));
    // The middle of the 80 by 30 button; the release below, at (200, 100), lies well outside it.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(40, 15));
    EXPECT_EQ(button.backgroundColor(), QColor("#FF5454"));
    EXPECT_EQ(button.contentTintColor(), QColor(Qt::white));
    // Released away from the button: the press has still ended.
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(200, 100));
    EXPECT_EQ(button.contentTintColor(), QColor("#FF5454"));
    // The content returns to its resting red but the background does not return to transparent, so
    // the button still looks highlighted after the press.
    EXPECT_EQ(button.backgroundColor(), QColor("#FFF6F6"));
}

}  // namespace
}  // namespace sx::test
