// Board windows end to end on the test display (Xvfb with a compositing
// manager): pointer input synthesized through the X server, results read
// from a picture of the screen as the X server shows it.

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

#include "app/canvas/ScreenWindowController/ScreenWindowControllerKinds.h"
#include "app/canvas/Undo/UndoImageStore.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/shell/Buttons/SXTrackingAreaButton.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/SettingsDomain.h"
#include "platform/windows/OverlayWindow.h"
#include "tests/support/ClickRecorderWindow.h"
#include "tests/support/X11Driver.h"

namespace sx::test {
namespace {

// Plays a user at the mouse: real pointer input goes in through the X server, and the outcome is
// read from the board's model and from the pixels on screen. A test chooses its settings, builds a
// board, waits until its window is exposed and only then sends input, which would otherwise miss
// the window. Input and drawing take time to arrive, so checks that depend on them poll with a
// limit, mostly the model first and the screen after it. The driver works in screen space, and
// board points are converted on the way.
constexpr uint64_t kBlack = 23;

// With SX_SCREENSHOT_DIR set, the screen is also written there to look at.
void keepScreenshot(const QImage& screen, const char* name) {
    const QString dir = qEnvironmentVariable("SX_SCREENSHOT_DIR");
    // A failed grab is passed over quietly, since the pictures are only for looking at and decide
    // no test.
    if (dir.isEmpty() || screen.isNull()) return;
    QDir().mkpath(dir);
    screen.save(dir + "/" + name + ".png");
}

// Loose enough for ink blended with its ground, yet it refuses the (40, 90, 200) of the window
// used beneath the annotation board, so ink can be told from that window.
bool isDark(const QColor& c) {
    return c.red() < 90 && c.green() < 90 && c.blue() < 90;
}
// Leaves a wide gap to the dark test: a mid grey of 150 is neither, so a half blended pixel
// satisfies neither check.
bool isWhite(const QColor& c) {
    return c.red() > 240 && c.green() > 240 && c.blue() > 240;
}

class BoardWindowsX11 : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come before the check that the driver is open, or a machine without the display
        // would report a failure instead of a skip. TearDown still runs after a skip, so it may
        // not rely on anything set up below this line.
        if (auto why = x11Unavailable()) GTEST_SKIP() << *why;
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        PreferenceController::setPenSize(8);
        PreferenceController::setPenColor(kBlack);
        PreferenceController::setPenType(0);
        ASSERT_TRUE(undoFolder.isValid());
        UndoImageStore::shared().setFolder(undoFolder.path().toStdString());
        ASSERT_TRUE(driver.isOpen()) << driver.error();
        // The visible frame of this screen is the origin for all board points used in the tests,
        // so a screen whose visible area starts elsewhere still gets its clicks in the right
        // place.
        screen = Screens::shared().deepestScreen().visibleFrame;
        ASSERT_GT(screen.width(), 0);
    }
    void TearDown() override {
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    }

    // A board point in screen space.
    Point onScreen(Point boardPoint) const {
        return {screen.minX() + boardPoint.x, screen.minY() + boardPoint.y};
    }

    // Waits until the screen shows what `want` asks for at a board point.
    bool screenShows(Point boardPoint, bool (*want)(const QColor&)) {
        // Each try takes a fresh picture of the whole screen, every 0.02 seconds for at most 5. A
        // picture that could not be taken counts as not yet rather than as a failure. The
        // condition is a plain function pointer, so a lambda passed here cannot capture anything.
        return waitUntil(
            [&] {
                const QImage root = driver.grabRootWindow();
                return !root.isNull() && want(X11Driver::colorAt(root, onScreen(boardPoint)));
            },
            5, 0.02);
    }

    // A drag at a hand's pace: each move reaches the program before the
    // next is made, as a person's moves do (moves made all at once reach it
    // as one). With a board, it returns once the board has handled the
    // release.
    bool handDrag(Point from, Point to, ScreenWindowController* board = nullptr, int steps = 30) {
        // Read before the press, so that only a gesture finished after this point can end the wait
        // below. Both end points are in screen space, so board points go through onScreen first.
        const uint64_t ended = board ? board->window()->contentView()->finishedGestures() : 0;
        if (!driver.movePointer(from) || !driver.pressButton(1)) return false;
        waitKeepingLoop(0.02);
        for (int i = 1; i <= steps; ++i) {
            // Runs from 1/steps to exactly 1, so the last move lands on the end point before the
            // release. With 30 steps, a drag from 400 to 800 advances about 13.3 points at a time.
            const double t = double(i) / steps;
            if (!driver.movePointer({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t})) {
                return false;
            }
            waitKeepingLoop(0.005);
        }
        if (!driver.releaseButton(1)) return false;
        // Without a board this returns as soon as the release is sent, which says nothing about
        // whether it has been handled.
        return !board ||
               waitUntil([&] { return board->window()->contentView()->finishedGestures() > ended; },
                         5);
    }

    // Adds up strokes rather than counting layers, since one layer can hold several. Only layers
    // of the page on show are included, so turning the page changes the number.
    size_t strokesOn(ScreenWindowController& board) {
        size_t n = 0;
        for (const auto& layer : board.screenWindowViewModel().commonShapeLayers) {
            n += layer->drawingModel()->strokeModels.size();
        }
        return n;
    }

    QTemporaryDir undoFolder;
    X11Driver driver;
    Rect screen;
};

TEST_F(BoardWindowsX11, WhiteboardDrawsAStrokeAndUndoesIt) {
    PreferenceController::setNowUseBoardType(ScreenWindowController::kWhiteboard);
    PreferenceController::setToolState(tool::kPen);
    WhiteboardScreenWindowController board;
    board.showWindow();
    ASSERT_TRUE(showAndWaitExposed(board.window()));
    // Seeing white first proves that the board is on the screen, so the dark pixel found later
    // must come from the stroke.
    ASSERT_TRUE(screenShows({600, 300}, isWhite)) << "the whiteboard covers the screen";

    ASSERT_TRUE(handDrag(onScreen({400, 300}), onScreen({800, 300}), &board));
    // The model is checked before the pixels, so a stroke that never arrived is told apart from
    // one that was not painted.
    ASSERT_TRUE(waitUntil([&] { return strokesOn(board) == 1; }, 5)) << "the stroke never landed";
    EXPECT_TRUE(screenShows({600, 300}, isDark)) << "the stroke is on the screen";
    // This point is 30 away from a stroke made with pen size 8, far enough for a clean ground but
    // near enough to notice ink that is much too wide.
    EXPECT_TRUE(screenShows({600, 330}, isWhite)) << "and only where it was drawn";
    keepScreenshot(driver.grabRootWindow(), "whiteboard-stroke");

    board.onClickUndo();
    // The stroke has to leave the model first; the white pixel then shows that the window was
    // repainted too.
    ASSERT_TRUE(waitUntil([&] { return strokesOn(board) == 0; }, 5));
    EXPECT_TRUE(screenShows({600, 300}, isWhite)) << "undo took it off the screen";
    board.close();
}

TEST_F(BoardWindowsX11, PageBarTurnsPagesWithTheMouse) {
    PreferenceController::setNowUseBoardType(ScreenWindowController::kWhiteboard);
    PreferenceController::setToolState(tool::kPen);
    WhiteboardScreenWindowController board;
    board.showWindow();
    ASSERT_TRUE(showAndWaitExposed(board.window()));
    SXScreenToolBarWindowController* bar = board.toolbarWindowController();
    ASSERT_NE(bar, nullptr) << "a whiteboard shows its page bar";
    ASSERT_TRUE(showAndWaitExposed(bar->window()));
    // Qt gives the button's centre measured from the top left of the screen, while the driver
    // expects screen space, so y is converted with the main screen's height.
    auto centreOf = [&](QWidget* button) {
        const QPoint global = button->mapToGlobal(button->rect().center());
        return toScreenSpace(QPointF(global), Screens::shared().mainScreen().frame.height());
    };

    ASSERT_TRUE(handDrag(onScreen({400, 500}), onScreen({800, 500}), &board));
    ASSERT_TRUE(waitUntil([&] { return strokesOn(board) == 1; }, 5));
    ASSERT_TRUE(screenShows({600, 500}, isDark));

    // Inserting adds the page after the current one and turns to it, hence 2/2 and an empty ground
    // where the stroke was.
    ASSERT_TRUE(driver.click(centreOf(bar->insertPageButton())));
    ASSERT_TRUE(waitUntil([&] { return board.screenWindowViewModel().totalPage() == 2; }, 5))
        << "the insert button made a page";
    EXPECT_EQ(bar->pageNumberLabel()->text(), "2/2");
    EXPECT_TRUE(screenShows({600, 500}, isWhite)) << "the new page is empty";

    // Despite its name this button goes back one page: from the second of two it leads to index 0.
    // The page index counts from 0 and the label from 1, so index 0 reads 1/2.
    ASSERT_TRUE(driver.click(centreOf(bar->lastPageButton())));
    ASSERT_TRUE(waitUntil([&] { return board.screenWindowViewModel().curPage() == 0; }, 5));
    EXPECT_EQ(bar->pageNumberLabel()->text(), "1/2");
    EXPECT_TRUE(screenShows({600, 500}, isDark)) << "the first page shows its stroke again";
    keepScreenshot(driver.grabRootWindow(), "whiteboard-page-bar");
    board.close();
}

TEST_F(BoardWindowsX11, ShapesAreDrawnMovedAndUndoneWithTheMouse) {
    PreferenceController::setNowUseBoardType(ScreenWindowController::kBlackboard);
    PreferenceController::setPenColor(19);  // white on the blackboard
    PreferenceController::setPenSize(6);
    PreferenceController::setInsertObjectType(4);
    PreferenceController::setToolState(tool::kInsertShape);
    BlackboardScreenWindowController board;
    board.showWindow();
    ASSERT_TRUE(showAndWaitExposed(board.window()));
    auto& vm = board.screenWindowViewModel();
    // Local conditions for white ink on a black ground. They capture nothing, which lets them be
    // passed as function pointers.
    auto isLight = [](const QColor& c) {
        return c.red() > 200 && c.green() > 200 && c.blue() > 200;
    };
    auto isBlack = [](const QColor& c) { return c.red() < 30 && c.green() < 30 && c.blue() < 30; };

    ASSERT_TRUE(handDrag(onScreen({600, 300}), onScreen({900, 500}), &board));
    ASSERT_TRUE(waitUntil([&] { return vm.commonShapeLayers.size() == 1; }, 5));
    // Kept by value as the starting position, because the move below changes the model's own
    // frame. The point (600, 340) lies on the left side, between the corners at y 300 and 500.
    const Rect made = vm.commonShapeLayers[0]->drawingModel()->coverFrameBetweenPoins();
    EXPECT_NEAR(made.minX(), 600, 2);
    EXPECT_NEAR(made.maxY(), 500, 2);
    EXPECT_TRUE(screenShows({600, 340}, isLight)) << "the rectangle's left side is drawn";

    // The cursor takes the rectangle by its body and moves it.
    PreferenceController::setToolState(tool::kCursor);
    // The press at (750, 400) is the middle of the rectangle, well away from its edges. The drag
    // goes 100 to the right and 50 down, so the left side moves from 600 to 700 and x 600 must
    // turn black.
    ASSERT_TRUE(handDrag(onScreen({750, 400}), onScreen({850, 350}), &board));
    ASSERT_TRUE(waitUntil(
        [&] {
            return std::abs(
                       vm.commonShapeLayers[0]->drawingModel()->coverFrameBetweenPoins().minX() -
                       (made.minX() + 100)) < 2;
        },
        5))
        << "the rectangle followed the pointer";
    EXPECT_TRUE(screenShows({600, 340}, isBlack)) << "nothing is left where it was";
    keepScreenshot(driver.grabRootWindow(), "blackboard-moved-rectangle");

    // Takes back only the newest step, the move, so the rectangle returns to x 600 instead of
    // disappearing.
    board.onClickUndo();
    EXPECT_TRUE(screenShows({600, 340}, isLight)) << "undo put it back";
    board.close();
}

TEST_F(BoardWindowsX11, EmptyAnnotationBoardLetsTheCursorToolClickThrough) {
    PreferenceController::setNowUseBoardType(ScreenWindowController::kScreenAnnotation);
    PreferenceController::setToolState(tool::kCursor);
    if (!hasCompositingManager()) GTEST_SKIP() << "needs a compositing manager for translucency";

    // Shown before the board so that the board comes to lie above it. It covers 300 to 700 across
    // and 300 to 600 down, which puts the target at (500, 450) right in its middle.
    ClickRecorderWindow beneath(QColor(40, 90, 200));
    beneath.setGeometry(300, 300, 400, 300);  // Qt coordinates: top left of the screen
    ASSERT_TRUE(showAndWaitExposed(&beneath));
    const Point target =
        toScreenSpace(QPointF(500, 450), Screens::shared().mainScreen().frame.height());

    SXGeneralScreenWindowController board;
    board.showWindow();
    ASSERT_TRUE(showAndWaitExposed(board.window()));
    EXPECT_TRUE(board.ignoresMouseEvents());

    // The desktop shows through, and a click reaches the window beneath.
    const QImage root = driver.grabRootWindow();
    const QColor seen = X11Driver::colorAt(root, target);
    EXPECT_NEAR(seen.blue(), 200, 8) << "the window beneath shows through the board";
    ASSERT_TRUE(driver.click(target));
    EXPECT_TRUE(waitUntil([&] { return !beneath.presses().empty(); }, 5))
        << "the click went through the empty board";

    // With the pen the board takes the pointer and draws over the desktop.
    beneath.clear();
    // Storing the tool is not enough: the posted click on the toolbar is what makes the board
    // decide again whether it takes the pointer.
    PreferenceController::setToolState(tool::kPen);
    NotificationCenter::defaultCenter().post("SX_NotificationKey_ClickedToolBarButton", int64_t(3));
    EXPECT_FALSE(board.ignoresMouseEvents());
    // These points come from the target and are already in screen space, so they do not go through
    // onScreen. The stroke runs 100 to each side and stays over the window beneath.
    const Point from{target.x - 100, target.y}, to{target.x + 100, target.y};
    ASSERT_TRUE(handDrag(from, to, &board));
    ASSERT_TRUE(waitUntil([&] { return strokesOn(board) == 1; }, 5));
    EXPECT_TRUE(beneath.presses().empty()) << "the board took the stroke";
    // Polls by hand because screenShows takes a board point and would add the screen's origin to a
    // target that already includes it.
    EXPECT_TRUE(waitUntil(
        [&] { return isDark(X11Driver::colorAt(driver.grabRootWindow(), target)); }, 5, 0.02))
        << "the ink shows over the desktop";
    keepScreenshot(driver.grabRootWindow(), "annotation-stroke");

    // With the cursor tool again, a board holding ink keeps the clicks; once
    // cleared it lets them through again.
    PreferenceController::setToolState(tool::kCursor);
    NotificationCenter::defaultCenter().post("SX_NotificationKey_ClickedToolBarButton", int64_t(2));
    EXPECT_FALSE(board.ignoresMouseEvents());
    board.onClickClearScreen();
    // No toolbar click is posted this time: clearing must by itself make the board let clicks
    // through again.
    EXPECT_TRUE(board.ignoresMouseEvents());
    ASSERT_TRUE(driver.click({target.x, target.y - 60}));
    // The presses were emptied before the stroke and found empty after it, so a press seen now
    // comes from this last click.
    EXPECT_TRUE(waitUntil([&] { return !beneath.presses().empty(); }, 5));
    board.close();
}

}  // namespace
}  // namespace sx::test
