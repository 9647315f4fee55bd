/*
 * Checks the conversion between Qt's coordinates, where y grows downwards, and a screen space
 * whose origin is the primary screen's bottom-left corner with y growing upwards. It then checks
 * the list of screens built on that space: which is the main one, which is deepest and which
 * contains a point. Most list tests replace the shared object's screens with made-up ones, and the
 * fixture takes them away again afterwards. The last test reads the real screens through Qt.
 */
#include "platform/Screens.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <string>
#include <vector>

namespace sx {
namespace {

// A rectangle's new y is the primary's height minus its Qt y minus its own height: for the window
// near the top, 1080 - 50 - 100 = 930. The taller screen gives 1080 - 0 - 1200 = -120, as it
// reaches below the primary's bottom edge.
TEST(ScreenSpace, ConvertsQtRectanglesForAPrimaryAtTheOrigin) {
    const double primaryHeight = 1080;
    struct Case {
        const char* what;
        QRect qt;
        Rect screen;
    } cases[] = {
        {"the primary itself", QRect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1080)},
        {"a window near the top", QRect(100, 50, 200, 100), Rect(100, 930, 200, 100)},
        {"a window touching the bottom", QRect(0, 980, 300, 100), Rect(0, 0, 300, 100)},
        {"a screen above", QRect(0, -900, 1600, 900), Rect(0, 1080, 1600, 900)},
        {"a screen below", QRect(0, 1080, 1280, 1024), Rect(0, -1024, 1280, 1024)},
        {"a taller screen to the right", QRect(1920, 0, 1280, 1200), Rect(1920, -120, 1280, 1200)},
        {"a screen to the left", QRect(-1280, 56, 1280, 1024), Rect(-1280, 0, 1280, 1024)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toScreenSpace(c.qt, primaryHeight), c.screen) << c.what;
        // The same table is read backwards, so the two conversions must undo each other exactly.
        EXPECT_EQ(toQtSpace(c.screen, primaryHeight), c.qt) << c.what;
    }
}

TEST(ScreenSpace, ConvertsForAPrimaryAwayFromQtsOrigin) {
    // X11 may place a secondary screen at the desktop's top-left corner.
    const QRect primary(1280, 100, 1920, 1080);
    struct Case {
        QRect qt;
        Rect screen;
    } cases[] = {
        {primary, Rect(0, 0, 1920, 1080)},
        {QRect(0, 0, 1280, 1024), Rect(-1280, 156, 1280, 1024)},
        {QRect(1380, 150, 200, 100), Rect(100, 930, 200, 100)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toScreenSpace(c.qt, primary), c.screen);
        EXPECT_EQ(toQtSpace(c.screen, primary), c.qt);
    }
}

// A point has no height to subtract, so y simply becomes 800 - y: 700.25 gives 99.75, with the
// fraction kept. The flipped rectangle covers x from 100 to 300 and y from 100 to 200, so its Qt
// top is 1080 - 200 = 880.
TEST(ScreenSpace, ConvertsPointsAndNormalisesFlippedRectangles) {
    EXPECT_EQ(toScreenSpace(QPointF(10.5, 0), 800), (Point{10.5, 800}));
    EXPECT_EQ(toScreenSpace(QPointF(0, 800), 800), (Point{0, 0}));
    EXPECT_EQ(toQtSpace(Point{3, 700.25}, 800), QPointF(3, 99.75));

    // Negative sizes describe the same area.
    EXPECT_EQ(toQtSpace(Rect(300, 200, -200, -100), 1080), QRect(100, 880, 200, 100));
}

// The screens object is shared by the whole process, so each test must leave it as it was. The
// connection is cut before the made-up screens are cleared, because clearing emits the signal too
// and its handler writes to this fixture.
class ScreensTest : public ::testing::Test {
protected:
    void SetUp() override {
        connection =
            QObject::connect(&Screens::shared(), &Screens::screensChanged, [this] { ++changes; });
    }
    void TearDown() override {
        QObject::disconnect(connection);
        Screens::shared().clearScreensForTesting();
    }

    // The visible frame is 20 shorter at the top and at the bottom, so it differs from the full
    // frame; the scale is 1.
    static ScreenInfo screen(std::string name, Rect frame, int depth, bool primary) {
        return {std::move(name), frame, frame.insetBy(0, 20), depth, 1, primary};
    }
    static std::vector<std::string> names(const std::vector<ScreenInfo>& list) {
        std::vector<std::string> out;
        for (const auto& s : list) out.push_back(s.name);
        return out;
    }

    QMetaObject::Connection connection;
    int changes = 0;
};

TEST_F(ScreensTest, DeepestScreenPrefersThePrimaryOnATie) {
    struct Case {
        const char* what;
        std::vector<int> depths;  // the first one is the primary
        const char* deepest;
    } cases[] = {
        {"a single screen", {24}, "s0"},
        {"the primary is deepest", {32, 24, 24}, "s0"},
        {"another is deepest", {24, 30, 24}, "s1"},
        {"tie with the primary", {24, 24, 24}, "s0"},
        {"tie between others", {16, 24, 24}, "s1"},
    };
    for (const auto& c : cases) {
        std::vector<ScreenInfo> list;
        for (size_t i = 0; i < c.depths.size(); ++i)
            list.push_back(screen("s" + std::to_string(i), Rect(1000.0 * double(i), 0, 1000, 800),
                                  c.depths[i], i == 0));
        // Given with the primary last: the answer must not depend on that.
        std::rotate(list.begin(), list.begin() + 1, list.end());
        // For depths 16, 24, 24 the list now reads s1, s2, s0, so a tie without the primary goes
        // to the one listed first. For three equal depths s0 must win although it comes last.
        Screens::shared().setScreensForTesting(list);
        EXPECT_EQ(Screens::shared().deepestScreen().name, c.deepest) << c.what;
    }
}

TEST_F(ScreensTest, FakeTwoScreenSetup) {
    auto& screens = Screens::shared();
    // An external screen above and to the right of the laptop, listed first.
    screens.setScreensForTesting({screen("external", Rect(1440, 900, 2560, 1440), 30, false),
                                  screen("laptop", Rect(0, 0, 1440, 900), 24, true)});
    // Checked without running the event loop, so the signal has to be emitted within the call
    // itself.
    EXPECT_EQ(changes, 1);
    // The primary comes to the front even though it was given second.
    EXPECT_EQ(names(screens.screens()), (std::vector<std::string>{"laptop", "external"}));
    EXPECT_EQ(screens.mainScreen().name, "laptop");
    EXPECT_EQ(screens.deepestScreen().name, "external");

    // A frame includes its lower edges and excludes its upper ones. The laptop ends before 1440,
    // 900, which already belongs to the external screen, and that one ends before 1440 + 2560 =
    // 4000 and 900 + 1440 = 2340. The points 1440, 0 and 100, 1000 fall into the empty corners
    // beside the two screens.
    struct Probe {
        Point p;
        const char* screen;  // null: outside every screen
    } probes[] = {
        {{0, 0}, "laptop"},         {{1439, 899}, "laptop"}, {{1440, 900}, "external"},
        {{3999, 2339}, "external"}, {{1440, 0}, nullptr},    {{4000, 2340}, nullptr},
        {{-1, 10}, nullptr},        {{100, 1000}, nullptr},
    };
    for (const auto& probe : probes) {
        auto found = screens.screenContaining(probe.p);
        if (probe.screen) {
            // Stops here when nothing was found, since the next line dereferences the result.
            ASSERT_TRUE(found) << toString(probe.p);
            EXPECT_EQ(found->name, probe.screen) << toString(probe.p);
        } else {
            EXPECT_FALSE(found) << toString(probe.p);
        }
    }

    screens.clearScreensForTesting();
    EXPECT_EQ(changes, 2);
    // Clearing brings the real screens back, so the made-up name must be gone.
    EXPECT_NE(screens.mainScreen().name, "laptop");
}

TEST_F(ScreensTest, NoScreensGiveEmptyAnswers) {
    // An empty list is a setting of its own, unlike clearing: the real screens must not show
    // through, and the answers are default values instead of a failure.
    Screens::shared().setScreensForTesting({});
    EXPECT_TRUE(Screens::shared().screens().empty());
    EXPECT_EQ(Screens::shared().mainScreen().name, "");
    EXPECT_EQ(Screens::shared().deepestScreen().depth, 0);
    EXPECT_FALSE(Screens::shared().screenContaining({0, 0}));
}

TEST_F(ScreensTest, TheRealScreenReadsSensibly) {
    const auto list = Screens::shared().screens();
    ASSERT_FALSE(list.empty());
    ASSERT_EQ(list.size(), size_t(QGuiApplication::screens().size()));
    EXPECT_TRUE(list.front().primary);
    EXPECT_EQ(std::count_if(list.begin(), list.end(), [](auto& s) { return s.primary; }), 1);

    const ScreenInfo main = Screens::shared().mainScreen();
    const QScreen* qt = QGuiApplication::primaryScreen();
    EXPECT_EQ(main.name, qt->name().toStdString());
    // The primary sits at the origin of screen space wherever Qt places it, so only its size is
    // taken from Qt.
    EXPECT_EQ(main.frame, Rect(0, 0, qt->geometry().width(), qt->geometry().height()));
    EXPECT_TRUE(main.frame.contains(main.visibleFrame));
    EXPECT_FALSE(main.visibleFrame.isEmpty());
    EXPECT_EQ(main.depth, qt->depth());
    EXPECT_GT(main.depth, 0);
    EXPECT_GT(main.scale, 0);
    EXPECT_EQ(Screens::shared().screenContaining(main.frame.center())->name, main.name);
}

}  // namespace
}  // namespace sx
