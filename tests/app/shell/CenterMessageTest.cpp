/*
 * Checks the centre message from its arithmetic up to its timed display. The first tests feed
 * sizes and strings to the layout and measuring functions; the next show messages in plain widgets
 * and look at the child views, their geometry and the pixels drawn. The controller tests then run
 * the event loop, because hiding and completion happen there after the call has returned. They fix
 * the rule that a timed call always completes, but takes down only its own message. The remaining
 * tests cover corner points, window numbers and the choice of screen.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/SXAlertMsgWindowController/SXAlertMsgWindowController.h"
#include "app/shell/WindowController+Additions.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"

namespace sx {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// --- Layout ----------------------------------------------------------------------

struct LayoutCase {
    Size measured;
    Rect text;
    Rect plate;
};

class CenterMessageLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

// The text is centred in the 800 x 600 area and the plate reaches 25 beyond it on each side. A
// measured height of 55 is kept, so y is (600 - 55) / 2 = 272.5. A height of 56 becomes 59, which
// gives y = 270.5 and a plate of 59 + 50 = 109. An empty size still yields a 50 x 50 plate.
TEST_P(CenterMessageLayoutTest, TextAndPlateAreCentredAndTallTextGetsThreeMore) {
    const LayoutCase& c = GetParam();
    const CenterMessageLayout layout = centerMessageLayout({800, 600}, c.measured);
    EXPECT_EQ(layout.textFrame, c.text) << toString(layout.textFrame);
    EXPECT_EQ(layout.plateFrame, c.plate) << toString(layout.plateFrame);
}

INSTANTIATE_TEST_SUITE_P(
    Heights, CenterMessageLayoutTest,
    ::testing::Values(LayoutCase{{200, 55}, {300, 272.5, 200, 55}, {275, 247.5, 250, 105}},
                      LayoutCase{{200, 56}, {300, 270.5, 200, 59}, {275, 245.5, 250, 109}},
                      LayoutCase{{0, 0}, {400, 300, 0, 0}, {375, 275, 50, 50}}));

// Thirty words cannot fit on one line of 350, so the height has to pass that of two single lines.
// A null string measures as the zero size, without even the height of a line.
TEST(CenterMessageMeasureTest, WrapsWithinSevenTenthsOfTheWidth) {
    const QString word = "Recording";
    const Size one = measureCenterMessage(word, 1000);
    QString many;
    for (int i = 0; i < 30; ++i) many += word + " ";
    const Size wrapped = measureCenterMessage(many.trimmed(), 501);
    EXPECT_LE(wrapped.width, 350);  // floor(0.7 x 501)
    EXPECT_GT(wrapped.height, 2 * one.height);
    EXPECT_EQ(measureCenterMessage(QString(), 1000), Size{});
}

// --- Centre message in any window ----------------------------------------------------

class WindowMessageTest : public ::testing::Test {
protected:
    void SetUp() override { window.resize(600, 400); }
    QWidget window;
};

TEST_F(WindowMessageTest, ShowReplacesHideRemovesEmptyKeeps) {
    showCenterMessage(&window, "First");
    showCenterMessage(&window, "Second");
    EXPECT_EQ(centerMessageText(&window), "Second");
    // The search goes through all descendants, so two means one plate and one text view. A second
    // show that only added views would leave four.
    EXPECT_EQ(window.findChildren<QWidget*>().size(), 2);

    QWidget* plate = centerMessagePlate(&window);
    QWidget* text = centerMessageTextView(&window);
    // Both pointers are followed below, so the test stops here if either view is missing.
    ASSERT_TRUE(plate && text);
    EXPECT_EQ(plate->width(), text->width() + 50);
    EXPECT_EQ(plate->height(), text->height() + 50);
    EXPECT_EQ(plate->geometry().center(), text->geometry().center());
    EXPECT_EQ(text->geometry().center(), window.rect().center());
    EXPECT_TRUE(plate->testAttribute(Qt::WA_TransparentForMouseEvents));

    // Empty text is not a request to clear: the message on show stays, and only hideCenterMessage
    // takes it down.
    showCenterMessage(&window, "");
    EXPECT_EQ(centerMessageText(&window), "Second");

    hideCenterMessage(&window);
    EXPECT_EQ(centerMessageText(&window), std::nullopt);
    EXPECT_EQ(centerMessagePlate(&window), nullptr);
    // No event loop runs between the hide and this check, so the views must be gone when the call
    // returns. Views merely marked with deleteLater would still be found here.
    EXPECT_TRUE(window.findChildren<QWidget*>().isEmpty());
}

TEST_F(WindowMessageTest, DrawsThePlateAndTextColours) {
    showCenterMessage(&window, "Saved");
    // grab paints the window and its children into a picture without the window being shown.
    const QImage shot = window.grab().toImage();
    QWidget* plate = centerMessagePlate(&window);
    // Inside the plate, clear of its rounded corners and of the text.
    const QPoint plateSample = plate->geometry().topLeft() + QPoint(22, 22);
    EXPECT_EQ(shot.pixelColor(plateSample).name(), "#272727");
    // Where the glyphs fall depends on the font, and their smoothed edges blend with the plate.
    // One pixel of the exact text colour anywhere in the text's frame is therefore enough.
    bool sawText = false;
    const QRect textArea = centerMessageTextView(&window)->geometry();
    for (int y = textArea.top(); y <= textArea.bottom() && !sawText; ++y) {
        for (int x = textArea.left(); x <= textArea.right() && !sawText; ++x) {
            sawText = shot.pixelColor(x, y).name() == "#49c9ab";
        }
    }
    EXPECT_TRUE(sawText);
}

TEST(WindowMessageWrapTest, DrawnLinesBreakWhereTheMeasureBrokeThem) {
    // Wrapped again at the frame's own, narrower width, the first line of
    // this text loses its last word and no longer reaches the frame's right
    // side; a longer text would lose its last line below the frame.
    QWidget window;
    window.resize(800, 600);
    showCenterMessage(&window, "The board was saved to your notes.");
    QWidget* text = centerMessageTextView(&window);
    QImage shot(text->size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    // Leaving out DrawWindowBackground keeps the ground transparent, so any pixel with some alpha
    // below counts as ink.
    text->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    int inkRight = -1;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            if (shot.pixelColor(x, y).alpha() > 0) inkRight = std::max(inkRight, x);
        }
    }
    // The rightmost ink may stop up to 12 pixels short of the frame's width, which leaves room for
    // glyph spacing but not for a lost word.
    EXPECT_GE(inkRight, shot.width() - 12);
}

// --- Corners and window numbers -------------------------------------------------------

TEST(PointForIndexTest, GivesTheFourCornersAndZeroForOtherIndexes) {
    const Rect frame(10, 20, 100, 50);
    const std::vector<std::pair<int64_t, Point>> cases = {
        {0, {10, 20}}, {1, {110, 20}}, {2, {110, 70}}, {3, {10, 70}},
        {4, {0, 0}},   {5, {0, 0}},    {-1, {0, 0}}};
    for (const auto& [index, corner] : cases) {
        EXPECT_EQ(pointForIndex(index, frame), corner) << index;
    }
}

// Q_OBJECT gives each of these two classes a class name of its own in Qt's meta-object system;
// without it both would report QWidget. It is also why the file includes its own moc output at the
// end.
class OtherWindow : public QWidget {
    Q_OBJECT
};

class SameClassWindow : public QWidget {
    Q_OBJECT
};

TEST(WindowIdTest, NoneWhenNoWindowOfTheClassIsOnScreen) {
    SameClassWindow mine;
    OtherWindow other;
    other.show();
    // Another class's window on screen is no answer.
    EXPECT_EQ(windowID(&mine), std::nullopt);

    mine.show();
    EXPECT_EQ(windowID(&mine), uint64_t(mine.winId()));

    // The window passed in names the class and need not be the answer: once it is hidden, the
    // number comes from its visible twin.
    SameClassWindow twin;
    twin.show();
    mine.hide();
    EXPECT_EQ(windowID(&mine), uint64_t(twin.winId()));
}

// --- The timed centre message -------------------------------------------------------

class CenterMsgControllerTest : public ::testing::Test {
protected:
    // Reads the text held by the controller's window. Whether that window is visible is a separate
    // question, which the tests ask on their own.
    std::optional<std::string> onScreen() const { return centerMessageText(controller.window()); }
    SXAlertMsgWindowController controller;
};

TEST_F(CenterMsgControllerTest, ShowsAtOnceThenHidesAndCompletesAfterTheDuration) {
    const auto start = Clock::now();
    double completedAt = -1;
    int completions = 0;
    // The arguments after the text are the background alpha and the duration in seconds. The
    // message and the window must both be gone before the completion runs, so the checks sit
    // inside it.
    controller.showCenterMsg("Saved", 0.3, 0.25, [&] {
        completedAt = secondsSince(start);
        ++completions;
        EXPECT_EQ(onScreen(), std::nullopt);
        EXPECT_FALSE(controller.window()->isVisible());
    });
    EXPECT_EQ(onScreen(), "Saved");
    EXPECT_TRUE(controller.window()->isVisible());
    EXPECT_DOUBLE_EQ(controller.window()->backgroundAlpha(), 0.3);

    ASSERT_TRUE(waitUntil([&] { return completions > 0; }, 3));
    EXPECT_GE(completedAt, 0.25);
    // Keeps the loop running a little longer, so that a second completion would have the chance to
    // show up in the count.
    waitKeepingLoop(0.1);
    EXPECT_EQ(completions, 1);
}

// The first message would end at 1.0 s, and the second, shown at about 0.2 s, ends at about 1.2 s.
// At 1.0 s the first completion must run while the second text stays up.
TEST_F(CenterMsgControllerTest, AnOlderHideNeverTakesDownANewerMessage) {
    const auto start = Clock::now();
    std::vector<std::pair<int, double>> done;
    std::optional<std::string> shownAtFirstCompletion;
    controller.showCenterMsg("First", 0, 1.0, [&] {
        done.push_back({1, secondsSince(start)});
        shownAtFirstCompletion = onScreen();
    });
    waitKeepingLoop(0.2);
    const double secondShownAt = secondsSince(start);
    // Past one second the first message would have ended before the second appeared, and the
    // overlap under test would not exist.
    ASSERT_LT(secondShownAt, 1.0) << "the loop was too slow to show the second message in time";
    controller.showCenterMsg("Second", 0, 1.0, [&] {
        done.push_back({2, secondsSince(start)});
        EXPECT_EQ(onScreen(), std::nullopt);
    });
    EXPECT_EQ(onScreen(), "Second");

    ASSERT_TRUE(waitUntil([&] { return done.size() == 2; }, 6));
    EXPECT_EQ(done[0].first, 1);
    EXPECT_GE(done[0].second, 1.0);
    // The first call's time ran out while the second message was up.
    EXPECT_EQ(shownAtFirstCompletion, "Second");
    EXPECT_EQ(done[1].first, 2);
    // The second duration counts from its own call, not from the first one's.
    EXPECT_GE(done[1].second - secondShownAt, 1.0);
}

TEST_F(CenterMsgControllerTest, EmptyTextShowsNothingYetCompletesAndLeavesOthersUp) {
    // Without a duration the message stays until hideCenterMsg is called or another text replaces
    // it.
    controller.showCenterMsg("Kept", 0);
    bool completed = false;
    controller.showCenterMsg("", 0, 0.05, [&] {
        completed = true;
        EXPECT_EQ(onScreen(), "Kept");
    });
    EXPECT_EQ(onScreen(), "Kept");
    EXPECT_TRUE(waitUntil([&] { return completed; }, 3));
    controller.hideCenterMsg();

    // With no earlier message in the controller, empty text must not bring up an empty window, yet
    // its completion still arrives.
    SXAlertMsgWindowController fresh;
    bool freshCompleted = false;
    fresh.showCenterMsg("", 0, 0.05, [&] { freshCompleted = true; });
    EXPECT_FALSE(fresh.window()->isVisible());
    EXPECT_TRUE(waitUntil([&] { return freshCompleted; }, 3));
}

// The brief message's time runs out after it has been replaced. Its completion is still called,
// but the hide that belongs to it must leave the lasting text alone.
TEST_F(CenterMsgControllerTest, ALastingMessageOutlivesAnEarlierTimedOne) {
    bool completed = false;
    controller.showCenterMsg("Brief", 0, 0.05, [&] { completed = true; });
    controller.showCenterMsg("Lasting", 0.2);
    ASSERT_TRUE(waitUntil([&] { return completed; }, 3));
    EXPECT_EQ(onScreen(), "Lasting");
    controller.hideCenterMsg();
    EXPECT_EQ(onScreen(), std::nullopt);
    EXPECT_FALSE(controller.window()->isVisible());
}

// Both calls have 30 seconds to run, so a destructor that waited for them would break the 2 second
// limit. The short loop afterwards would run any completion that destruction had queued instead of
// dropped.
TEST(CenterMsgLifetimeTest, DestroyingTheControllerDropsPendingStepsPromptly) {
    bool completed = false;
    const auto start = Clock::now();
    {
        SXAlertMsgWindowController controller;
        controller.showCenterMsg("Long", 0, 30, [&] { completed = true; });
        controller.showCenterMsg("Longer", 0, 30, [&] { completed = true; });
    }
    EXPECT_LT(secondsSince(start), 2);
    waitKeepingLoop(0.05);
    EXPECT_FALSE(completed);
}

TEST(CenterMsgScreenTest, CoversTheDeepestScreensVisibleFrame) {
    const QRect primary = QGuiApplication::primaryScreen()->geometry();
    const double w = primary.width();
    const double h = primary.height();
    // The 32 bit screen is not the primary one, and its visible frame differs from its full frame.
    // Picking the primary screen or the full frame would therefore fail the check.
    ScreenInfo main{"main", {0, 0, w, h}, {0, 0, w, h - 30}, 24, 1, true};
    ScreenInfo deep{"deep", {w, 0, 640, 480}, {w, 20, 640, 460}, 32, 1, false};
    Screens::shared().setScreensForTesting({main, deep});
    // The test screens are in place only while the controller is constructed, so its window must
    // have its frame by the end of the constructor.
    SXAlertMsgWindowController controller;
    Screens::shared().clearScreensForTesting();
    EXPECT_EQ(screenFrameOfWindow(controller.window()), deep.visibleFrame);
    EXPECT_TRUE(controller.window()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

}  // namespace
}  // namespace sx

#include "CenterMessageTest.moc"
