// The region window's geometry rules, worked out without a window: where the
// window goes for a region, how far a move may go, what dragging a corner
// makes of the frame (the minimum size, a pointer that crossed the opposite
// corner, a pointer off the screen), the size label in pixels and the corner
// handles' hit squares. Then the window picker's choice of the window under
// the pointer from a scripted window list, and what it does on a click.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>

#include <optional>
#include <string>
#include <vector>

#include "app/capture/SXRectangleWindowController/SXRectangleView.h"
#include "app/capture/SXRectangleWindowController/SXRectangleWindowController.h"
#include "app/capture/SXSelectWindowController/SXSelectWindowController.h"
#include "platform/Screens.h"
#include "tests/support/FakeScreenGrabber.h"
#include "tests/support/WarningCapture.h"

namespace sx::test {
namespace {

using G = RectangleRegionGeometry;
// Rectangles read x, y, width, height with y growing upward from the bottom-left corner, which is
// why a panel along the top shortens kVisible to 1050 and leaves its origin at 0.
const Rect kScreen{0, 0, 1920, 1080};
const Rect kVisible{0, 0, 1920, 1050};  // a panel along the top

// The window is the region grown by 8 points on each side, then shifted, not cut, until it lies on
// the screen. For {1850, 1000, 70, 80} the grown frame is {1842, 992, 86, 96}; its right edge at
// 1928 and its top at 1088 pass 1920 and 1080, so the origin goes back by 8 to {1834, 984} and the
// size stays 86 by 96.
TEST(RegionGeometry, WindowFrameIsTheRegionGrownAndKeptOnTheScreen) {
    struct Case {
        const char* name;
        Rect region;
        Rect expected;
    } cases[] = {
        {"inside", {200, 200, 400, 300}, {192, 192, 416, 316}},
        {"at the bottom-left corner", {0, 0, 100, 100}, {0, 0, 116, 116}},
        {"at the top-right corner", {1850, 1000, 70, 80}, {1834, 984, 86, 96}},
        {"beyond the left edge", {-300, 500, 200, 100}, {0, 492, 216, 116}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(G::windowFrameForRegion(c.region, kScreen), c.expected) << c.name;
    }
}

// A move changes the origin alone and clamps each axis by itself: for this 300 by 200 window x
// runs from 0 to 1920 - 300 = 1620 and y from 0 to 1080 - 200 = 880.
TEST(RegionGeometry, AMoveStopsAtTheScreensEdges) {
    const Rect window{100, 100, 300, 200};
    struct Case {
        Point origin;
        Point expected;
    } cases[] = {
        {{50, 60}, {50, 60}},       // free
        {{-40, 60}, {0, 60}},       // left edge
        {{1700, -5}, {1620, 0}},    // right and bottom edges
        {{300, 1000}, {300, 880}},  // top of the frame, not of the visible frame
    };
    for (const Case& c : cases) {
        EXPECT_EQ(G::movedWindowFrame(window, c.origin, kScreen), Rect(c.expected, window.size))
            << toString(c.origin);
    }
}

// The dragged corner lands on the pointer itself, without making up for the 4 points between grab
// point and corner: {500, 400} against the anchor {100, 100} gives 400 by 300. A span under 100 is
// raised to 100 on its own axis and laid out from the anchor, so {350, 280} against {400, 300}
// spans 50 by 20 and becomes {300, 200, 100, 100}.
TEST(RegionGeometry, DraggingACornerSpansThePointerAndTheOppositeCorner) {
    // Window (100, 100)-(400, 300); the grab point is inside the grabbed
    // corner's handle.
    const Rect window{100, 100, 300, 200};
    // Corners are numbered anticlockwise from the bottom left, 0 to 3, in the order of these
    // names.
    const Point bottomLeft{104, 104}, bottomRight{396, 104}, topRight{396, 296}, topLeft{104, 296};
    struct Case {
        const char* name;
        int64_t corner;
        Point grab;
        Point pointer;
        // No value means the drag yields no new frame, as opposed to a frame equal to the old one.
        // Pointers are held against the visible frame here, so y = 1060 is refused although the
        // screen reaches 1080.
        std::optional<Rect> expected;
    } cases[] = {
        {"top-right outward", 2, topRight, {500, 400}, Rect{100, 100, 400, 300}},
        {"bottom-left outward", 0, bottomLeft, {50, 20}, Rect{50, 20, 350, 280}},
        {"bottom-right inward", 1, bottomRight, {300, 150}, Rect{100, 150, 200, 150}},
        {"top-left inward", 3, topLeft, {250, 250}, Rect{250, 100, 150, 150}},
        {"corners floored", 0, bottomLeft, {150.7, 120.2}, Rect{150, 120, 249, 179}},
        {"below the minimum", 0, bottomLeft, {350, 280}, Rect{300, 200, 100, 100}},
        {"top-right across the anchor", 2, topRight, {20, 30}, Rect{100, 100, 100, 100}},
        {"bottom-left across the anchor", 0, bottomLeft, {700, 600}, Rect{300, 200, 100, 100}},
        {"only the width at its minimum", 1, bottomRight, {120, 40}, Rect{100, 40, 100, 260}},
        {"pointer in the panel", 2, topRight, {500, 1060}, std::nullopt},
        {"pointer off the screen", 0, bottomLeft, {-3, 50}, std::nullopt},
        {"no corner", SXRectangleView::kNoEdgePoint, topRight, {500, 400}, std::nullopt},
    };
    // Origin and size are floored separately. For {150.7, 120.2} the spans to {400, 300} are 249.3
    // and 179.8, giving 249 by 179 at {150, 120}, so the right edge comes out at 399 and not at
    // 400.
    for (const Case& c : cases) {
        EXPECT_EQ(G::resizedWindowFrame(window, c.corner, c.grab, c.pointer, kVisible), c.expected)
            << c.name;
    }
}

// The label shows points times the screen's scale and keeps a fraction where there is one: 101 x
// 1.5 = 151.5.
TEST(RegionGeometry, SizeLabelAndCircle) {
    EXPECT_EQ(G::sizeLabelText({1280, 720}, 2), "{2560, 1440}");
    EXPECT_EQ(G::sizeLabelText({400, 300}, 1), "{400, 300}");
    EXPECT_EQ(G::sizeLabelText({101, 99}, 1.5), "{151.5, 148.5}");

    // The expected sides equal the window's shorter side less 10, with 50 as the most: 200 - 10 is
    // cut to 50, while 40, 30 and 50 give 30, 20 and 40.
    struct Case {
        Size window;
        double side;
    } circles[] = {{{300, 200}, 50}, {{40, 300}, 30}, {{45, 30}, 20}, {{51, 50}, 40}};
    for (const Case& c : circles) EXPECT_EQ(G::centerCircleSide(c.window), c.side);
}

// The squares are 10 points wide and half open. Corner 0 covers -1 up to but not including 9, so
// 8.9 hits and 9 misses; in a view 200 wide the right-hand squares start at 191, so 190.9 misses.
// Points are in the view's coordinates and may be slightly negative.
TEST(RegionGeometry, CornerHandlesReachOnePointPastTheEdges) {
    const Size view{200, 100};
    struct Case {
        Point p;
        int64_t corner;
    } cases[] = {
        {{0, 0}, 0},
        {{-1, -1}, 0},
        {{8.9, 8.9}, 0},
        {{9, 5}, SXRectangleView::kNoEdgePoint},
        {{199, 0}, 1},
        {{191, 0}, 1},
        {{190.9, 0}, SXRectangleView::kNoEdgePoint},
        {{195, 95}, 2},
        {{0, 99}, 3},
        {{100, 50}, SXRectangleView::kNoEdgePoint},
        {{-1.5, 0}, SXRectangleView::kNoEdgePoint},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SXRectangleView::hitEdgePointForHitPoint(c.p, view), c.corner) << toString(c.p);
    }
}

TEST(RegionWindow, OpensAroundTheRegionWithItsSizeInPixels) {
    // The fake screen has to be in place before the window is built and asked for its size, as the
    // label's numbers depend on the scale of 2 given here.
    Screens::shared().setScreensForTesting({ScreenInfo{"retina", kScreen, kVisible, 24, 2, true}});
    SXRectangleWindowController window;
    // The call also stores the region and updates the label: the next two checks see both without
    // any updateWindowFrame in between.
    EXPECT_EQ(window.appropriateRectFromRect({100, 100, 1280, 720}), Rect(92, 92, 1296, 736));
    EXPECT_EQ(window.assignFrame(), Rect(100, 100, 1280, 720));
    EXPECT_EQ(window.coordinatelabel()->text().toStdString(), "{2560, 1440}");
    Screens::shared().clearScreensForTesting();
}

// The lock is one way. Asking to unlock leaves forbidEdit true and logs a warning, so a caller
// that wants an editable region again needs a new window.
TEST(RegionWindow, LockingHidesTheHandlesForGood) {
    SXRectangleWindowController window;
    window.updateWindowFrame(window.appropriateRectFromRect({100, 100, 300, 200}));
    window.setForbidEdit(true);
    EXPECT_TRUE(window.coordinatelabel()->isHidden());
    EXPECT_TRUE(window.centerCircleView()->isHidden());
    WarningCapture warnings;
    window.setForbidEdit(false);
    EXPECT_TRUE(window.forbidEdit());
    EXPECT_TRUE(warnings.contains("stays locked"));
    // A locked window ignores the pointer.
    window.mouseDown({300, 200});
    EXPECT_EQ(window.state(), SXRectangleWindow::State::Idle);
}

// The picker over a 1000 by 800 screen; windows of other processes only, so
// that the list alone decides.
class PickerList : public ::testing::Test {
protected:
    void SetUp() override {
        Screens::shared().setScreensForTesting(
            {ScreenInfo{"main", {0, 0, 1000, 800}, {0, 0, 1000, 780}, 24, 1, true}});
        auto fake = std::make_unique<FakeScreenGrabber>();
        grabber = fake.get();
        picker = std::make_unique<SXSelectWindowController>(std::move(fake));
        picker->setFrame({0, 0, 1000, 800});
    }
    void TearDown() override { Screens::shared().clearScreensForTesting(); }

    // The owner's process id is a fixed 999999, meant to differ from the test's own process.
    static ScreenWindowInfo other(uint32_t id, std::string name, Rect bounds) {
        return ScreenWindowInfo{id, 999999, std::move(name), bounds};
    }

    FakeScreenGrabber* grabber = nullptr;
    std::unique_ptr<SXSelectWindowController> picker;
};

// The list runs from front to back and the first pickable window containing the point wins. At
// {650, 550} both editor and browser match and the editor comes first; at {350, 350} the browser
// hides the terminal.
TEST_F(PickerList, TakesTheFrontmostPickableWindowUnderThePoint) {
    grabber->setWindows({
        other(1, "Cursor", {490, 390, 20, 20}),
        other(2, "Dock", {0, 0, 1000, 60}),
        other(3, "editor", {600, 500, 300, 200}),
        other(4, "browser", {100, 100, 600, 500}),
        other(5, "terminal", {300, 300, 200, 200}),  // behind the browser
        other(6, "desktop", {0, 0, 1000, 800}),
    });
    // An empty rectangle stands for no pick. The dock row depends on the desktop being passed over
    // too, because that window also contains {50, 30}.
    struct Case {
        const char* name;
        Point p;
        Rect expected;
    } cases[] = {
        {"the cursor's window is skipped", {500, 400}, {100, 100, 600, 500}},
        {"the dock is skipped", {50, 30}, {}},
        {"the front one of two", {650, 550}, {600, 500, 300, 200}},
        {"behind the front one", {350, 350}, {100, 100, 600, 500}},
        {"only the desktop there", {950, 50}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(picker->hitWindowFrameByPoint(c.p), c.expected) << c.name;
}

// Both the point and the answer are relative to the picker's origin. With the picker at y = 100,
// {650, 450} is {650, 550} on the screen, inside the editor, and the editor's y of 500 is answered
// as 400.
TEST_F(PickerList, FramesAreInThePickersOwnCoordinates) {
    picker->setFrame({0, 100, 1000, 700});
    grabber->setWindows({other(3, "editor", {600, 500, 300, 200})});
    EXPECT_EQ(picker->hitWindowFrameByPoint({650, 450}), Rect(600, 400, 300, 200));
}

struct RecordingDelegate : SXSelectWindowControllerDelegate {
    void selectWindowControllerDidSelectFrame(SXSelectWindowController&,
                                              const Rect& frame) override {
        frames.push_back(frame);
    }
    std::vector<Rect> frames;
};

// Pointer moves decide the outline, and a click only passes on what is outlined at that time. A
// click over nothing keeps the picker open for another try; a click on an outline closes it.
TEST_F(PickerList, AClickHandsTheOutlinedFrameToTheDelegate) {
    RecordingDelegate delegate;
    picker->setDelegate(&delegate);
    grabber->setWindows({other(3, "editor", {600, 500, 300, 200})});
    picker->showWindow();

    picker->mouseMoved({50, 50});
    EXPECT_EQ(picker->rectangleView(), nullptr);
    picker->mouseDown();  // nothing outlined: nothing happens
    EXPECT_TRUE(picker->isVisible());
    EXPECT_TRUE(delegate.frames.empty());

    picker->mouseMoved({700, 600});
    ASSERT_NE(picker->rectangleView(), nullptr);
    picker->mouseMoved({50, 50});
    EXPECT_EQ(picker->rectangleView(), nullptr) << "the outline follows the pointer away";
    picker->mouseMoved({700, 600});
    picker->mouseDown();
    EXPECT_FALSE(picker->isVisible());
    // The list must hold exactly one frame, so neither the earlier empty click nor the moves
    // reported anything.
    EXPECT_EQ(delegate.frames, std::vector<Rect>{Rect(600, 500, 300, 200)});
}

// The picker accepts a delegate of the general type and finds out only at the click that it cannot
// receive a frame. It still closes, and the warning is the one trace of the lost pick.
TEST_F(PickerList, APickNoOneTakesIsReported) {
    PickerWindowDelegate notASelectDelegate;
    picker->setDelegate(&notASelectDelegate);
    grabber->setWindows({other(3, "editor", {600, 500, 300, 200})});
    picker->showWindow();
    picker->mouseMoved({700, 600});
    WarningCapture warnings;
    picker->mouseDown();
    EXPECT_FALSE(picker->isVisible());
    EXPECT_TRUE(warnings.contains("no one takes it"));
}

}  // namespace
}  // namespace sx::test
