// The note wizard's two pages offscreen, each run modally as the program
// runs it: the query-check values in and out, the two steps of the first
// page, the note limit, what the second page stores, closing without a
// result, and the pages drawn into SX_SCREENSHOT_DIR when it is set.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/notes/SXImageInkVideoWizard/SXImageInkVideoSelectWindowController.h"
#include "app/notes/SXImageInkVideoWizard/SXImageInkVideoSettingsWindowController.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/Buttons/SXButton1.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/SettingsDomain.h"
#include "platform/windows/OverlayWindow.h"
#include "tests/support/ScriptedAlertPresenter.h"

namespace sx::test {
namespace {

using Select = SXImageInkVideoSelectWindowController;
using Settings = SXImageInkVideoSettingsWindowController;

// What page 1 hands to its completion. `selection` is 0 for the normal note and 1 for the video
// note; `queryCheck` is 0 when the box was never offered, 1 when it was left unticked and 2 when
// it was ticked.
struct SelectResult {
    uint64_t selection;
    int64_t queryCheck;
    Rect frame;
};
// What page 2 hands to its completion, less the frame, which these tests ignore. `done` tells the
// Done button from Previous, as both report a result.
struct SettingsResult {
    bool done;
    int64_t queryCheck;
    uint64_t selection;
};

// Gives each test empty settings, one made-up screen of known size and an alert presenter that
// records messages, so positions and alerts can be checked exactly.
class WizardPages : public ::testing::Test {
protected:
    void SetUp() override {
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        ScreenInfo s;
        s.name = "test";
        // The visible frame equals the whole frame, with no space taken by panels, so a centred
        // window has its middle at 720,450.
        s.frame = s.visibleFrame = Rect(0, 0, 1440, 900);
        s.depth = 24;
        s.primary = true;
        Screens::shared().setScreensForTesting({s});
        presenter = std::make_shared<ScriptedAlertPresenter>();
        AlertController::setPresenterForTesting(presenter);
    }
    void TearDown() override {
        // An alert still listed has to finish before its presenter is taken away in the next line.
        // The wait is bounded and its outcome is not checked.
        waitUntil([] { return AlertController::sharedController().alerts().empty(); }, 2);
        AlertController::setPresenterForTesting(nullptr);
        Screens::shared().clearScreensForTesting();
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    }

    // Runs page 1 modally; `steps` runs inside the run and must end it.
    std::optional<SelectResult> runSelect(int64_t queryCheck, uint64_t selection, Point origin,
                                          const std::function<void(Select&)>& steps) {
        // Stays empty unless the completion is called, which is how the tests tell closing the
        // window from finishing the page.
        std::optional<SelectResult> result;
        bool stepped = false;
        // Queued before the page opens because the opening call returns only when the modal run is
        // over; the lambda runs from inside that run. Capturing locals by reference works since
        // this frame is still waiting there.
        runLater([&] {
            stepped = true;
            // A failing ASSERT leaves only this lambda, not runSelect.
            ASSERT_NE(Select::openController(), nullptr);
            EXPECT_TRUE(Select::windowIsVisible());
            steps(*Select::openController());
        });
        // The last argument reads `roomForVideo` through `this` each time it is asked, so a step
        // can change the answer while the page is open.
        Select::openWindowWithCompletion(
            [&](uint64_t s, int64_t q, Rect f) {
                result = SelectResult{s, q, f};
            },
            queryCheck, selection, origin, [this] { return roomForVideo; });
        // Without this, a run that ended before the steps ran would look like a page closed
        // without a result.
        EXPECT_TRUE(stepped);
        EXPECT_EQ(Select::openController(), nullptr) << "forgotten after its run";
        return result;
    }
    // Works like runSelect: the steps are queued first, run inside the modal loop and must end it,
    // and an empty return means the completion was not called.
    std::optional<SettingsResult> runSettings(int64_t queryCheck,
                                              const std::function<void(Settings&)>& steps) {
        std::optional<SettingsResult> result;
        runLater([&] {
            ASSERT_NE(Settings::openController(), nullptr);
            steps(*Settings::openController());
        });
        Settings::openWindowWithCompletion(
            [&](bool d, int64_t q, uint64_t s, Rect) {
                result = SettingsResult{d, q, s};
            },
            queryCheck, {}, [this] { return roomForVideo; });
        EXPECT_EQ(Settings::openController(), nullptr);
        return result;
    }

    // Does nothing unless SX_SCREENSHOT_DIR is set and not empty. The widget is rendered into an
    // image rather than grabbed from a screen, so it also works offscreen.
    void saveScreenshot(QWidget* window, const char* name) {
        const char* dir = std::getenv("SX_SCREENSHOT_DIR");
        if (!dir || !*dir) return;
        QDir().mkpath(dir);
        QImage shot(window->size(), QImage::Format_ARGB32_Premultiplied);
        // An opaque ground, so parts of the window that paint nothing do not come out transparent.
        shot.fill(QColor("#E8E8E8"));
        QPainter painter(&shot);
        window->render(&painter, QPoint(), QRegion(),
                       QWidget::DrawWindowBackground | QWidget::DrawChildren);
        // The painter must let go of the image before it is saved.
        painter.end();
        EXPECT_TRUE(shot.save(QString::fromLocal8Bit(dir) + "/" + name + ".png"));
    }

    // Shared with AlertController, and kept here so tests can read which messages were shown.
    std::shared_ptr<ScriptedAlertPresenter> presenter;
    // The answer to the pages' question whether another video note fits. GoogleTest builds a new
    // fixture for each test, so it starts as true every time.
    bool roomForVideo = true;
};

// ---- Page 1 --------------------------------------------------------------------------

TEST_F(WizardPages, PageOneBackgroundGoesThroughItsSecondStepAndReportsItsBox) {
    struct Case {
        int64_t given;
        bool tick;  // on the second step, when the box shows
        bool boxShown;
        int64_t reported;
    };
    // The reported number follows the box at the end of the run: given 1 and ticked gives 2, while
    // given 2 and left alone stays 2.
    const Case cases[] = {
        {0, true, false, 0},  // hidden for the whole run, whatever happens
        {1, false, true, 1},
        {1, true, true, 2},
        {2, false, true, 2},  // starts ticked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "given " << c.given << " tick " << c.tick);
        // Opens with selection 1, the video note, so the click on the normal note has to move the
        // choice and clear the other button.
        const auto result = runSelect(c.given, 1, {}, [&](Select& page) {
            EXPECT_FALSE(page.queryCheckbox()->isVisible()) << "not on the first step";
            EXPECT_TRUE(page.videoPostItNoteButton()->isChecked());
            page.normalPostItNoteButton()->click();
            EXPECT_TRUE(page.normalPostItNoteButton()->isChecked());
            EXPECT_FALSE(page.videoPostItNoteButton()->isChecked());
            page.nextButton()->click();
            EXPECT_TRUE(page.onSecondStep());
            EXPECT_TRUE(page.contentImageView()->isVisible());
            EXPECT_FALSE(page.normalPostItNoteButton()->isVisible());
            EXPECT_EQ(page.nextButton()->text().toStdString(), localized("MLS_Start"));
            EXPECT_EQ(page.pageLabel()->text(), "2/2");
            EXPECT_EQ(page.queryCheckbox()->isVisible(), c.boxShown);
            // The box is left alone when hidden, so the first row's `tick` has no effect.
            if (c.tick && c.boxShown) page.queryCheckbox()->setChecked(true);
            // The same button, now labelled Start, ends the run on the second step.
            page.nextButton()->click();
        });
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->selection, 0u);
        EXPECT_EQ(result->queryCheck, c.reported);
        // The window's frame, whatever border the window system adds.
        EXPECT_NEAR(result->frame.width(), 560, 8);
        EXPECT_NEAR(result->frame.height(), 420, 8);
    }
}

TEST_F(WizardPages, PageOnePreviousGoesBackToTheChoices) {
    // Selection 0 matters: with the normal note chosen, Next leads to the second step instead of
    // ending the run.
    const auto result = runSelect(1, 0, {}, [&](Select& page) {
        page.nextButton()->click();
        ASSERT_TRUE(page.onSecondStep());
        page.prevButton()->click();
        EXPECT_FALSE(page.onSecondStep());
        EXPECT_FALSE(page.prevButton()->isVisible());
        EXPECT_FALSE(page.contentImageView()->isVisible());
        EXPECT_TRUE(page.videoPostItNoteButton()->isVisible());
        EXPECT_EQ(page.nextButton()->text().toStdString(), localized("MLS_NextStep"));
        EXPECT_EQ(page.pageLabel()->text(), "1/2");
        EXPECT_EQ(page.topLabel()->text().toStdString(), localized("MLS_SelectYourScenarios"));
        // Ends the modal run without calling the completion.
        page.window()->close();
    });
    EXPECT_FALSE(result.has_value()) << "closing reports nothing";
}

TEST_F(WizardPages, PageOneVideoNoteNeedsRoomAndOpensWhereAsked) {
    // Set before the page opens, so the first Next is refused.
    roomForVideo = false;
    const auto result = runSelect(1, 1, {200, 150}, [&](Select& page) {
        const Point at = windowFrameInScreenSpace(page.window()).origin;
        EXPECT_NEAR(at.x, 200, 8);
        EXPECT_NEAR(at.y, 150, 8);
        page.nextButton()->click();
        // The message is waited for, as it need not be there when click() returns.
        ASSERT_TRUE(waitUntil([&] { return !presenter->shownMessages().empty(); }, 5));
        EXPECT_EQ(presenter->shownMessages(),
                  std::vector<std::string>{localized("MLS_FullPostItNotesBuffer")});
        EXPECT_TRUE(Select::windowIsVisible()) << "the page stays open";
        // Room appears while the page is still open; the second Next must ask again and not reuse
        // the earlier refusal.
        roomForVideo = true;
        page.nextButton()->click();
    });
    ASSERT_TRUE(result.has_value());
    // One accepted Next was enough: a video note has no second step.
    EXPECT_EQ(result->selection, 1u);
    EXPECT_EQ(result->queryCheck, 1);
    EXPECT_NEAR(result->frame.minX(), 200, 8);
    EXPECT_NEAR(result->frame.minY(), 150, 8);
}

TEST_F(WizardPages, PageOneOpensCentredForAZeroOrigin) {
    runSelect(0, 1, {}, [&](Select& page) {
        const Rect f = windowFrameInScreenSpace(page.window());
        EXPECT_NEAR(f.midX(), 720, 4);
        EXPECT_NEAR(f.midY(), 450, 4);
        saveScreenshot(page.window(), "wizard-page1-step1");
        // Switches from the video note first, because Next would otherwise end the run before the
        // second picture could be taken.
        page.normalPostItNoteButton()->click();
        page.nextButton()->click();
        saveScreenshot(page.window(), "wizard-page1-step2");
        page.window()->close();
    });
}

// ---- Page 2 --------------------------------------------------------------------------

TEST_F(WizardPages, PageTwoShowsTheStoredChoicesAndDoneStoresTheNewOnes) {
    // Each value checked afterwards starts different from what the steps choose, so a choice that
    // was not stored would show. For example, audio choice 3 appears as the sound switch off, and
    // switching it on must store 1.
    ASSERT_TRUE(PreferenceController::setImmediateRecordInImageInk(false));
    ASSERT_TRUE(PreferenceController::setRecordAudioChoice(3));
    ASSERT_TRUE(PreferenceController::setMovieMouse(2));
    ASSERT_TRUE(PreferenceController::setPrepareCountdownInVideo(true));
    ASSERT_TRUE(PreferenceController::setCameraOnInImageInk(false));
    ASSERT_TRUE(PreferenceController::setShowRecordSettingImageInkWindow(true));
    const auto result = runSettings(2, [&](Settings& page) {
        EXPECT_TRUE(page.queryCheckbox()->isVisible());
        EXPECT_TRUE(page.queryCheckbox()->isChecked()) << "2 shows the box ticked";
        EXPECT_FALSE(page.immediateRecordSwitch()->isChecked());
        EXPECT_FALSE(page.soundSwitch()->isChecked());
        EXPECT_TRUE(page.countdownSwitch()->isChecked());
        EXPECT_EQ(page.mouseCursorButton()->currentIndex(), 2);
        saveScreenshot(page.window(), "wizard-page2");
        page.soundSwitch()->setChecked(true);
        page.immediateRecordSwitch()->setChecked(true);
        page.countdownSwitch()->setChecked(false);
        page.mouseCursorButton()->setCurrentIndex(1);
        page.doneButton()->click();
    });
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->done);
    // Page 2 was given 2 and reports 1 with the box ticked, unlike page 1, which reports a ticked
    // box as 2.
    EXPECT_EQ(result->queryCheck, 1) << "the box is ticked";
    EXPECT_EQ(result->selection, 1u);
    // The ticked box takes effect here: Done turns off the preference for showing this page.
    EXPECT_FALSE(PreferenceController::showRecordSettingImageInkWindow());
    EXPECT_EQ(PreferenceController::recordAudioChoice(), 1u);
    EXPECT_TRUE(PreferenceController::immediateRecordInImageInk());
    EXPECT_FALSE(PreferenceController::prepareCountdownInVideo());
    EXPECT_EQ(PreferenceController::movieMouse(), 1u);
}

TEST_F(WizardPages, PageTwoPreviousStoresNothingAndReportsWhetherTheBoxShows) {
    for (int64_t given : {0, 1, 2}) {
        SCOPED_TRACE(given);
        // Set again on each pass, so every given value starts from the same stored state.
        ASSERT_TRUE(PreferenceController::setShowRecordSettingImageInkWindow(true));
        ASSERT_TRUE(PreferenceController::setRecordAudioChoice(3));
        const auto result = runSettings(given, [&](Settings& page) {
            EXPECT_EQ(page.queryCheckbox()->isVisible(), given != 0);
            // Both changes are ones that Done would store; Previous must drop them, leaving audio
            // choice 3 and the page still enabled.
            page.soundSwitch()->setChecked(true);
            page.queryCheckbox()->setChecked(true);
            page.prevButton()->click();
        });
        ASSERT_TRUE(result.has_value());
        EXPECT_FALSE(result->done);
        // Only whether the box was offered counts here. It is ticked in all three passes, even
        // while hidden for 0, yet the answers are 0, 1 and 1.
        EXPECT_EQ(result->queryCheck, given == 0 ? 0 : 1);
        EXPECT_TRUE(PreferenceController::showRecordSettingImageInkWindow());
        EXPECT_EQ(PreferenceController::recordAudioChoice(), 3u);
    }
}

TEST_F(WizardPages, PageTwoImmediateRecordingNeedsRoomForAVideoNote) {
    roomForVideo = false;
    // Immediate recording is on from the start, so Done needs room for a video note at once.
    ASSERT_TRUE(PreferenceController::setImmediateRecordInImageInk(true));
    ASSERT_TRUE(PreferenceController::setRecordAudioChoice(3));
    const auto result = runSettings(0, [&](Settings& page) {
        // An unsaved change, so that storing before the room check would show as audio choice 1
        // instead of 3.
        page.soundSwitch()->setChecked(true);
        page.doneButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !presenter->shownMessages().empty(); }, 5));
        EXPECT_EQ(presenter->shownMessages(),
                  std::vector<std::string>{localized("MLS_FullPostItNotesBuffer")});
        EXPECT_TRUE(Settings::windowIsVisible());
        EXPECT_EQ(PreferenceController::recordAudioChoice(), 3u) << "nothing stored";
        // The refused Done left the page open, so the step has to close it to end the run; no
        // result is reported.
        page.window()->close();
    });
    EXPECT_FALSE(result.has_value());
}

}  // namespace
}  // namespace sx::test
