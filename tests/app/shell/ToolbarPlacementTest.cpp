// Where the floating toolbar sits: at start, after a move, and what a
// display change means for the screen frame it keeps.

#include <gtest/gtest.h>

#include "app/shell/MainToolbarWindowController/MainToolbarWindowViewModel.h"

namespace sx {
namespace {

using VM = MainToolbarWindowViewModel;

// Checks the toolbar's placement arithmetic with plain rectangles, without making a window. The y
// axis points upward: the top edge of the screen lies at 1080 and a bar's origin is its lower left
// corner. Start, snapping, release and display change are separate calls, and the tests hand each
// of them all the values it works from.
const Rect kScreen(0, 0, 1920, 1080);
constexpr double kBarWidth = 58, kBarHeight = 673;

// The last argument tells whether the writing board was ever seen: 0 gives the default height in
// place of the bar's 673. Either way the bar is centred at 540, with its left edge at 1920 - 58 =
// 1862.
TEST(ToolbarPlacement, StartsAgainstTheRightEdgeCentred) {
    const Rect never = VM::defaultFrame({kBarWidth, kBarHeight}, kScreen, 0);
    EXPECT_EQ(never.minX(), 1920 - kBarWidth);
    EXPECT_EQ(never.height(), VM::kDefaultHeight) << "without the writing board ever seen";
    EXPECT_EQ(never.midY(), 540);
    const Rect seen = VM::defaultFrame({kBarWidth, kBarHeight}, kScreen, 1);
    EXPECT_EQ(seen.height(), kBarHeight);
    EXPECT_EQ(seen.midY(), 540);
}

// Each axis snaps by itself. Dropped at x 1859, the bar ends 3 short of the right edge and moves
// to 1869, so 7 points hang over.
TEST(ToolbarPlacement, SnapsToTheEdgesItIsDroppedNear) {
    const struct {
        const char* what;
        Point dropped;  // the bar's origin when the move ends
        Point snapped;
    } cases[] = {
        {"far from every edge stays", {500, 300}, {500, 300}},
        {"5 right of the left edge tucks 7 beyond it", {5, 300}, {-7, 300}},
        {"near the right edge tucks 7 beyond it",
         {1920 - kBarWidth - 3, 300},
         {1920 + 7 - kBarWidth, 300}},
        {"near the top sits 12 below it",
         {500, 1080 - kBarHeight - 10},
         {500, 1080 - 12 - kBarHeight}},
        {"near the bottom tucks 12 beyond it", {500, 8}, {500, -12}},
        {"a corner snaps both ways", {2, 1}, {-7, -12}},
    };
    for (const auto& c : cases) {
        const Point p = VM::snappedOrigin(Rect(c.dropped, {kBarWidth, kBarHeight}), kScreen);
        EXPECT_EQ(p.x, c.snapped.x) << c.what;
        EXPECT_EQ(p.y, c.snapped.y) << c.what;
    }
}

// The release point decides, not the snapped origin: released at 2100, the bar moves from 1900 to
// 1862, but released at 1000 it stays at 1900.
TEST(ToolbarPlacement, AReleaseBeyondASideBringsTheBarBackOnTheScreen) {
    const Point snapped{1900, 300};
    const Point right = VM::originAfterRelease(snapped, kBarWidth, {2100, 400}, kScreen);
    EXPECT_EQ(right.x, 1920 - kBarWidth) << "the whole bar stays on the screen";
    EXPECT_EQ(right.y, 300);
    const Point left = VM::originAfterRelease({-50, 300}, kBarWidth, {-30, 400}, kScreen);
    EXPECT_EQ(left.x, 0);
    const Point inside = VM::originAfterRelease(snapped, kBarWidth, {1000, 400}, kScreen);
    EXPECT_EQ(inside.x, 1900);
}

TEST(ToolbarPlacement, DisplayChanges) {
    const struct {
        const char* what;
        Rect now;
        bool store, tell;
    } cases[] = {
        {"nothing changed", kScreen, false, false},
        {"a change of height alone is kept, without a word", Rect(0, 0, 1920, 1200), true, false},
        {"a change of width is kept and told", Rect(0, 0, 2560, 1440), true, true},
    };
    for (const auto& c : cases) {
        const auto change = VM::resolutionChange(kScreen, c.now);
        EXPECT_EQ(change.storeFrame, c.store) << c.what;
        EXPECT_EQ(change.tellUser, c.tell) << c.what;
    }
}

}  // namespace
}  // namespace sx
