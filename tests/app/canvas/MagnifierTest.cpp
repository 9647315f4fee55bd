// The magnifier offscreen: where the lens goes, its frame, which windows
// take clicks through it, the screen picture without the lens, and the lens
// shown, moved and taken away by the window's pointer events.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <memory>
#include <vector>

#include "app/canvas/MagnifierWindowController/MagnifierScreenSource.h"
#include "app/canvas/MagnifierWindowController/MagnifierWindowController.h"
#include "app/canvas/MagnifierWindowController/MagnifierWindowViewModel.h"
#include "app/canvas/MagnifierWindowController/VXMagnifierView.h"
#include "app/canvas/SXToolController+WindowHit.h"
#include "platform/MainLoop.h"
#include "platform/windows/OverlayWindow.h"
#include "tests/support/WarningCapture.h"

namespace sx::test {
namespace {

// ---- Placement -------------------------------------------------------------------

struct PlacementCase {
    // Also used as the test's name, so it must be unique and hold only letters and digits.
    const char* name;
    // The point looked at, in coordinates whose y grows upwards.
    Point point;
    // The lens's frame, its origin being the bottom-left corner.
    Rect want;
};

// Shares its suite name with nothing but the table: plain tests on the same subject follow as
// TEST, while the rows below run through TEST_P.
class LensPlacement : public ::testing::TestWithParam<PlacementCase> {};

// A 200-point lens, the default offset, in a window 1000 high.
TEST_P(LensPlacement, FollowsThePointAboveOrBelow) {
    // The lens is centred on the point sideways and starts 20 above it: (500, 400) gives x = 500 -
    // 100 = 400 and y = 400 + 20 = 420. The negative y of the offset thus means upwards here.
    const PlacementCase& c = GetParam();
    EXPECT_EQ(VXMagnifierView::lensFrameForTargetPoint(c.point, {200, 200}, {0, -20}, 1000),
              c.want);
}

// The flip depends on the lens's top edge. At y = 780 it is 780 + 20 + 200 = 1000, which still
// fits; at 781 it would be 1001, so the lens goes below, to 781 - 20 - 200 = 561. The sides are
// not treated this way: near them the frame keeps its place and may start at a negative x.
INSTANTIATE_TEST_SUITE_P(
    Table, LensPlacement,
    ::testing::Values(PlacementCase{"AboveThePoint", {500, 400}, Rect(400, 420, 200, 200)},
                      PlacementCase{"TopEdgeJustFits", {500, 780}, Rect(400, 800, 200, 200)},
                      PlacementCase{"FlipsBelowNearTheTop", {500, 781}, Rect(400, 561, 200, 200)},
                      PlacementCase{"FlipsAtTheVeryTop", {500, 1000}, Rect(400, 780, 200, 200)},
                      PlacementCase{"AtTheBottomStaysAbove", {500, 0}, Rect(400, 20, 200, 200)},
                      PlacementCase{"CutByTheLeftSide", {30, 400}, Rect(-70, 420, 200, 200)},
                      PlacementCase{"CutByTheRightSide", {1900, 400}, Rect(1800, 420, 200, 200)},
                      PlacementCase{"TopLeftCornerFlips", {0, 990}, Rect(-100, 770, 200, 200)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LensPlacement, AnOffsetMovesLensAndFlipAlike) {
    // Offset (10, -30): 10 to the right, 30 above; flipped, 30 below.
    EXPECT_EQ(VXMagnifierView::lensFrameForTargetPoint({500, 400}, {100, 100}, {10, -30}, 1000),
              Rect(460, 430, 100, 100));
    // Above the point the top edge would be 900 + 30 + 100 = 1030, over the limit of 1000, so y
    // becomes 900 - 30 - 100 = 770. The sideways shift is not mirrored: x stays 500 + 10 - 50 =
    // 460.
    EXPECT_EQ(VXMagnifierView::lensFrameForTargetPoint({500, 900}, {100, 100}, {10, -30}, 1000),
              Rect(460, 770, 100, 100));
}

TEST(LensFrame, RoundLensesAreSquare) {
    VXMagnifierView lens(Rect(0, 0, 200, 150));
    EXPECT_EQ(lens.frame(), Rect(0, 0, 150, 150)) << "round: the smaller side";
    EXPECT_DOUBLE_EQ(lens.cornerRadius(), 75);
    // The frame is given again after the change of style, because the round lens has already cut
    // it to 150 by 150 and the lost width would not be there to keep.
    lens.setStyle(1);
    lens.setFrame(Rect(0, 0, 200, 150));
    EXPECT_EQ(lens.frame(), Rect(0, 0, 200, 150)) << "a rectangle keeps its sides";
    EXPECT_DOUBLE_EQ(lens.cornerRadius(), 5);

    VXMagnifierView plain;
    EXPECT_EQ(plain.frame().size, (Size{120, 120})) << "an empty frame gives the default lens";
    EXPECT_DOUBLE_EQ(plain.magnifyRatio(), 2);
    EXPECT_EQ(plain.offset(), (Point{0, -20}));
    EXPECT_FALSE(plain.screenMagnifier());
}

// ---- Clicks through to the program's windows ----------------------------------------

struct HitCase {
    // Becomes the test's name, so the same limits hold as for the placement table.
    const char* name;
    // The window in front; the test puts a full-screen board behind it.
    OnScreenWindow window;
    Point point;
    bool hit;
};

class WindowHit : public ::testing::TestWithParam<HitCase> {};

// The window the question comes from, by identity only.
const QWidget* const kAsking = reinterpret_cast<const QWidget*>(&typeid(WindowHit));
// Another of ours, by identity only.
const QWidget* const kOther = reinterpret_cast<const QWidget*>(&typeid(HitCase));

// The window defaults to kOther, so a case is about the asking window only when it says so.
OnScreenWindow ours(const char* cls, Rect frame, const char* title = "",
                    const QWidget* window = kOther) {
    return {"Scribbix", true, cls, title, frame, window};
}

// Since the board behind covers every point of the table, a point that misses the front window
// still lands on one of our windows. The answer must stay false there, or a magnifier above a
// board would never keep its clicks.
TEST_P(WindowHit, PassesClicksOnlyToOurOrdinaryWindows) {
    const HitCase& c = GetParam();
    // Behind the window tested, a full-screen board of ours: never a reason.
    const std::vector<OnScreenWindow> list = {
        c.window, ours("ScreenWindow", Rect(0, 0, 1920, 1080), "", nullptr)};
    EXPECT_EQ(SXToolControllerWindowHit::hitAppWindowInList(list, c.point, kAsking), c.hit);
}

// Covers x from 1800 to 1860 and y from 300 to 800. The lower edge belongs to the window and the
// upper one does not, so y = 300 hits and y = 800 misses.
const Rect kBar(1800, 300, 60, 500);

// From the board onwards each row keeps the frame and point that hit for the toolbar, so its
// refusal can only come from the window's class, title, identity or owner.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowHit,
    ::testing::Values(
        HitCase{"OnTheToolbar", ours("MainToolbarWindow", kBar), {1830, 500}, true},
        HitCase{"BesideTheToolbar", ours("MainToolbarWindow", kBar), {1790, 500}, false},
        HitCase{"ToolbarBottomEdgeInside", ours("MainToolbarWindow", kBar), {1830, 300}, true},
        HitCase{"ToolbarTopEdgeOutside", ours("MainToolbarWindow", kBar), {1830, 800}, false},
        HitCase{"ABoard", ours("ScreenWindow", kBar), {1830, 500}, false},
        HitCase{"TheScreenshotOverlay", ours("VXSnapshotWindow", kBar), {1830, 500}, false},
        HitCase{"TheRecordingRegion", ours("SXRectangleWindow", kBar), {1830, 500}, false},
        HitCase{"TheCursorWindow", ours("QWidget", kBar, "Cursor"), {1830, 500}, false},
        HitCase{"TheAskingWindowItself", ours("QWidget", kBar, "", kAsking), {1830, 500}, false},
        HitCase{
            "AnotherProgram", {"Editor", false, "QWidget", "", kBar, nullptr}, {1830, 500}, false},
        HitCase{"TheDock", {"Dock", true, "QWidget", "", kBar, nullptr}, {1830, 500}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The table feeds a made-up list; here the list comes from real widgets, so this also covers how
// it is gathered.
TEST(WindowHitLive, SeesTheProgramsVisibleWindowsByClass) {
    QWidget bar;
    bar.setWindowTitle("bar");
    // The bar spans x from 100 to 150 and y from 100 to 400 in screen space, so (120, 200) is on
    // it and (300, 200) is to its right.
    setWindowFrameInScreenSpace(&bar, Rect(100, 100, 50, 300));
    EXPECT_FALSE(SXToolControllerWindowHit::hitAppWindowByPoint({120, 200}, nullptr))
        << "a hidden window takes no clicks";
    bar.show();
    ASSERT_TRUE(waitUntil([&] { return bar.isVisible(); }, 5));
    // With no asking window nothing is left out; the next check passes the bar itself and gets the
    // opposite answer for the same point.
    EXPECT_TRUE(SXToolControllerWindowHit::hitAppWindowByPoint({120, 200}, nullptr));
    EXPECT_FALSE(SXToolControllerWindowHit::hitAppWindowByPoint({120, 200}, &bar))
        << "the asking window is not counted";
    EXPECT_FALSE(SXToolControllerWindowHit::hitAppWindowByPoint({300, 200}, nullptr));
}

// ---- The screen without the lens -----------------------------------------------------

// A screen held in an image (screen space 0,0 at its bottom-left corner), read
// as the window system would: whatever is drawn on it, lens included.
struct FakeScreen {
    QImage pixels{400, 300, QImage::Format_RGB32};
    // Counts attempts, failed ones included.
    int grabs = 0;
    // While set, grabs return a null image, which is how a failed read is reported to the source.
    bool failing = false;

    FakeScreen() { pixels.fill(Qt::white); }
    QImage grab(const Rect& area) {
        ++grabs;
        if (failing) return {};
        // Image rows run downwards from the top, so the first row is 300 minus the area's upper
        // edge: an area from y = 150 to 170 starts at row 130. Fractions are cut off, so tests use
        // whole numbers.
        const QRect r(int(area.minX()), int(300 - area.maxY()), int(area.width()),
                      int(area.height()));
        // The copy has its own pixels, so a picture taken earlier does not change when the screen
        // is painted later.
        return pixels.copy(r);
    }
    // Fills a rectangle of screen space.
    void fill(const Rect& area, QColor colour) {
        QPainter p(&pixels);
        p.fillRect(
            QRect(int(area.minX()), int(300 - area.maxY()), int(area.width()), int(area.height())),
            colour);
    }
    // The function keeps a pointer to this screen, which must therefore outlive the source that
    // calls it.
    MagnifierScreenSource::Grab grabber() {
        return [this](const Rect& area) { return grab(area); };
    }
};

// Takes rows from the top of the picture, unlike the screen-space rectangles used around it.
QColor at(const QImage& picture, int x, int yFromTop) {
    return picture.pixelColor(x, yFromTop);
}

TEST(MagnifierScreen, LeavesTheLensOutAndFollowsTheRest) {
    FakeScreen screen;
    screen.fill(Rect(0, 0, 400, 300), Qt::blue);
    MagnifierScreenSource source(screen.grabber());
    // The still picture has to be taken before the lens is painted, since a grab reads the lens
    // like anything else on the screen.
    ASSERT_TRUE(source.begin(Rect(0, 0, 400, 300)));

    // The lens is drawn at (100, 100)-(200, 200); meanwhile the screen beside
    // it changed.
    const Rect lens(100, 100, 100, 100);
    screen.fill(lens, Qt::magenta);
    screen.fill(Rect(200, 100, 50, 100), Qt::green);
    // The area starts at x = 150 and the lens ends at 200, so columns 0 to 49 lie under the lens
    // and come from the still picture, while columns 50 to 99 come from the new grab. The checks
    // at 49 and 50 pin the seam to the pixel.
    const QImage seen = source.imageOfArea(Rect(150, 150, 100, 20), {lens});
    ASSERT_EQ(seen.size(), QSize(100, 20));
    EXPECT_EQ(at(seen, 10, 10), QColor(Qt::blue)) << "under the lens: the screen as it was";
    EXPECT_EQ(at(seen, 49, 10), QColor(Qt::blue));
    EXPECT_EQ(at(seen, 50, 10), QColor(Qt::green)) << "beside it: the screen as it is";

    // Under the lens the screen changes; once the lens has moved away, the
    // change shows.
    screen.fill(lens, Qt::yellow);
    EXPECT_EQ(at(source.imageOfArea(lens, {lens}), 50, 50), QColor(Qt::blue));
    const Rect moved(250, 100, 100, 100);
    // This call does two things: it returns the fresh pixels, as the lens no longer covers the
    // area, and it brings the still picture up to date. The last check depends on the second, for
    // without it the area would read blue again.
    EXPECT_EQ(at(source.imageOfArea(lens, {moved}), 50, 50), QColor(Qt::yellow));
    // And it stays in the still picture for when the lens comes back.
    screen.fill(lens, Qt::magenta);
    EXPECT_EQ(at(source.imageOfArea(lens, {lens}), 50, 50), QColor(Qt::yellow));
}

TEST(MagnifierScreen, FailuresAreSaid) {
    FakeScreen screen;
    screen.failing = true;
    MagnifierScreenSource source(screen.grabber());
    WarningCapture warnings;
    // The failure is both returned and logged, and it leaves the source usable: the later calls
    // work without a second begin.
    EXPECT_FALSE(source.begin(Rect(0, 0, 400, 300)));
    EXPECT_TRUE(warnings.contains("could not be read before the lens showed"));
    EXPECT_TRUE(source.imageOfArea(Rect(0, 0, 10, 10), {}).isNull());

    // Without a still picture the area comes as grabbed.
    screen.failing = false;
    EXPECT_EQ(source.imageOfArea(Rect(0, 0, 10, 10), {}).size(), QSize(10, 10));
}

// ---- The window's pointer events -------------------------------------------------------

// The magnifier over a 400 by 300 content view with a fake screen: a white
// screen with a black square 10 points wide whose centre is at (200, 130).
class MagnifierWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The square spans x from 195 to 205 and y from 125 to 135.
        screen.fill(Rect(195, 125, 10, 10), Qt::black);
        controller = std::make_unique<MagnifierWindowController>(
            std::make_shared<MagnifierScreenSource>(screen.grabber()));
        // The window's bottom-left corner at the origin of screen space, so
        // that the fake screen and the content view share coordinates.
        const QRect primary = QGuiApplication::primaryScreen()->geometry();
        controller->window()->resize(400, 300);
        // Qt's y grows downwards and names the top edge, so the top is placed 300 above the lower
        // edge of the primary screen to bring the bottom to 0.
        controller->window()->move(primary.x(), primary.y() + primary.height() - 300);
        controller->window()->show();
        ASSERT_TRUE(waitUntil([&] { return controller->isVisible(); }, 5));
        // The content view must fill the window exactly, or points sent to it would no longer
        // match the fake screen.
        ASSERT_EQ(controller->contentView()->size(), QSize(400, 300));
    }
    // Takes a point with y upwards and turns it into the view's own coordinates: (200, 60) becomes
    // (200, 240). The event is delivered before the call returns, so tests can check its effect at
    // once.
    void send(QEvent::Type type, Point p, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QWidget* view = controller->contentView();
        const QPointF local(p.x, view->height() - p.y);
        QMouseEvent event(type, local, view->mapToGlobal(local), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    }
    VXMagnifierView* lens() { return controller->viewModel().magnifierView(); }

    // Declared before the controller so that it is destroyed after it; the controller's source
    // holds a pointer to it.
    FakeScreen screen;
    std::unique_ptr<MagnifierWindowController> controller;
};

// In a view 300 high, the press at y = 60 puts the lens from 80 to 280, which fits. At y = 200 its
// top would be 420, so it goes to 200 - 20 - 200 = -20 and is cut by the lower edge. Dragging does
// not stop it from flipping.
TEST_F(MagnifierWindow, PressShowsDragMovesReleaseHides) {
    EXPECT_EQ(lens(), nullptr) << "no lens before the first press";
    send(QEvent::MouseButtonPress, {200, 60}, Qt::LeftButton, Qt::LeftButton);
    ASSERT_NE(lens(), nullptr);
    VXMagnifierView* first = lens();
    EXPECT_EQ(first->parentWidget(), controller->contentView());
    EXPECT_TRUE(first->isVisibleTo(controller->contentView()));
    EXPECT_EQ(first->frame(), Rect(100, 80, 200, 200)) << "above the point";
    EXPECT_EQ(first->geometry(), QRect(100, 300 - 280, 200, 200)) << "in Qt's terms";
    EXPECT_TRUE(screen.grabs > 0) << "the still picture is taken on the press";

    // A move carries no button of its own; that the left one is held shows only in the set of
    // buttons.
    send(QEvent::MouseMove, {210, 50}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(first->frame(), Rect(110, 70, 200, 200)) << "it follows the drag";
    send(QEvent::MouseMove, {210, 200}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(first->frame(), Rect(110, -20, 200, 200)) << "flipped below near the top";

    send(QEvent::MouseButtonRelease, {210, 200}, Qt::LeftButton, Qt::NoButton);
    // The lens loses its parent but is not deleted, which is what allows the pointer kept in this
    // test to be used again after the next press.
    EXPECT_EQ(first->parentWidget(), nullptr) << "released: the lens is off the window";
    EXPECT_FALSE(first->isVisible());

    send(QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(lens(), first) << "the next press shows the same lens";
    EXPECT_EQ(first->parentWidget(), controller->contentView());
    send(QEvent::MouseButtonRelease, {100, 100}, Qt::LeftButton, Qt::NoButton);
}

TEST_F(MagnifierWindow, TheLensShowsTheScreenTwiceAsLarge) {
    // The grabbed area is centred 20 points below the pointer: pressing at
    // (200, 150) looks at the black square at (200, 130).
    send(QEvent::MouseButtonPress, {200, 150}, Qt::LeftButton, Qt::LeftButton);
    ASSERT_NE(lens(), nullptr);
    // The area is centred on (200, 130): 101 + 99 and 31 + 99. At double size a lens 200 wide has
    // room for only 100 points of it, so the outer part is not seen.
    EXPECT_EQ(lens()->screenShotArea(), Rect(101, 31, 198, 198));
    const QImage drawn = lens()->grab().toImage();
    // The image is measured in device pixels, so this size holds where one point is one pixel; the
    // pixel positions below rely on it too.
    ASSERT_EQ(drawn.size(), QSize(200, 200));
    // The 10-point square becomes 20 points across the lens's centre.
    auto dark = [&](int x, int y) { return drawn.pixelColor(x, y).lightness() < 60; };
    EXPECT_TRUE(dark(100, 100));
    // The doubled square should cover 90 to 110 in both directions. The samples sit a little
    // inside and outside those edges, so that blurring from the scaling does not decide the
    // result.
    EXPECT_TRUE(dark(91, 100) && dark(108, 100)) << "20 points wide";
    EXPECT_FALSE(dark(86, 100) || dark(113, 100)) << "and no wider";
    EXPECT_FALSE(dark(100, 80));
    auto white = [&](int x, int y) { return drawn.pixelColor(x, y).lightness() > 200; };
    EXPECT_TRUE(white(100, 80)) << "the white screen around the square";
    // The corner (2, 2) is about 139 from the centre, well beyond the radius of 100.
    EXPECT_FALSE(white(2, 2) || white(197, 197)) << "the corners are outside the round lens";
    send(QEvent::MouseButtonRelease, {200, 150}, Qt::LeftButton, Qt::NoButton);
}

TEST_F(MagnifierWindow, ReleasingOverOurWindowsLetsClicksThrough) {
    QWidget bar;
    // The bar lies to the right of the magnifier's 400-point window, so nothing but the bar itself
    // can account for a hit on it.
    setWindowFrameInScreenSpace(&bar, Rect(500, 100, 60, 300));
    bar.show();
    ASSERT_TRUE(waitUntil([&] { return bar.isVisible(); }, 5));
    const Point onBar = Point{530, 200};

    controller->mouseDown({200, 150});
    // The two points are separate: the first is in the view, the second on the screen, and the
    // second decides whether clicks pass through.
    controller->mouseUp({200, 150}, onBar);
    EXPECT_TRUE(controller->ignoresMouseEvents()) << "released over the toolbar";
    // Put back by hand, so that the next check shows the move setting it and not what the release
    // left.
    controller->setIgnoresMouseEvents(false);
    controller->mouseMoved(onBar);
    EXPECT_TRUE(controller->ignoresMouseEvents()) << "moved over the toolbar";
    controller->mouseMoved({300, 200});
    EXPECT_FALSE(controller->ignoresMouseEvents()) << "moved off it: the magnifier takes it";

    // Boards are passed over: over a board the magnifier keeps the mouse.
    bar.hide();
    // With the bar hidden, the same point that let clicks through before no longer finds a window
    // to take them.
    controller->mouseMoved(onBar);
    EXPECT_FALSE(controller->ignoresMouseEvents());
    controller->setIgnoresMouseEvents(true);
    controller->mouseEntered();
    EXPECT_FALSE(controller->ignoresMouseEvents()) << "the pointer entering takes it back";
}

TEST_F(MagnifierWindow, AFailedGrabShowsTheBackgroundAndSaysSo) {
    // Set before the first press, so the still picture fails as well and the lens has nothing
    // older to fall back on.
    screen.failing = true;
    WarningCapture warnings;
    send(QEvent::MouseButtonPress, {200, 150}, Qt::LeftButton, Qt::LeftButton);
    ASSERT_NE(lens(), nullptr);
    const QImage drawn = lens()->grab().toImage();
    EXPECT_EQ(drawn.pixelColor(100, 100), QColor(Qt::black)) << "the background colour";
    (void)lens()->grab();
    // The lens has been painted at least twice by now, so a count of one shows that the warning is
    // not repeated with each painting.
    EXPECT_EQ(warnings.count("the screen under the lens could not be read"), 1u)
        << "said once, not on every move";

    // Without a view the call must warn and return, not try to attach the lens.
    controller->viewModel().showMagnifierViewWithPoint({10, 10}, nullptr);
    EXPECT_TRUE(warnings.contains("no view to show the lens on"));
    send(QEvent::MouseButtonRelease, {200, 150}, Qt::LeftButton, Qt::NoButton);
}

TEST_F(MagnifierWindow, ClosingTakesTheLensAway) {
    controller->mouseDown({200, 150});
    ASSERT_NE(lens(), nullptr);
    controller->close();
    EXPECT_FALSE(controller->isVisible());
    // The view model still holds the lens after the close; only its place in the window is gone.
    EXPECT_EQ(lens()->parentWidget(), nullptr);
    // A lens still on the window when the controller goes is not freed twice.
    controller->mouseDown({200, 150});
    // At this moment the lens is a child of the content view, which Qt deletes along with its
    // children, and is also held by the view model. Passing means getting through this line
    // without a double delete; the fixture then has no controller left to destroy.
    controller.reset();
}

}  // namespace
}  // namespace sx::test
