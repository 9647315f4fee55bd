// The fixed recording sizes in points and the placing of a fixed-size region
// on screens of other sizes, scales and places.

#include <gtest/gtest.h>

#include <memory>

#include "app/capture/SXVideoRecordSettingsWindowController/SXVideoRecordSettingsWindowViewModel.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "platform/SettingsDomain.h"

namespace sx::test {
namespace {

using VM = SXVideoRecordSettingsWindowViewModel;

// The visible frame equals the whole frame, so nothing is reserved at the screen's edges. Each
// screen comes out primary and 24 deep; the last test changes those two fields to tell its screens
// apart.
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

// The wanted size is the pixel size divided by the scale: area 7 is 854 by 480 at scale 1 and 427
// by 240 at scale 2. Areas with no fixed size give the zero size.
TEST(SettingsBarViewModel, FixedSizesArePixelsOverTheScreensScale) {
    const struct {
        uint64_t area;
        double scale;
        Size want;
    } cases[] = {
        {4, 1, {1920, 1080}},
        {5, 1, {1280, 720}},
        {6, 1, {1024, 768}},
        {7, 1, {854, 480}},
        {8, 1, {640, 480}},
        {4, 2, {960, 540}},
        {7, 2, {427, 240}},
        // Areas without a fixed size, the separator and beyond the menu.
        {0, 1, {}},
        {1, 1, {}},
        {2, 2, {}},
        {3, 1, {}},
        {9, 1, {}},
        {1000, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "area " << c.area << " at scale " << c.scale);
        // The frame is the same for every case, so a differing size can come from the area or the
        // scale alone.
        const Size got = VM::sizeForVideoRecordSize(c.area, screenOf({0, 0, 2560, 1600}, c.scale));
        EXPECT_EQ(got, c.want) << got.width << " by " << got.height;
    }
}

// An equal side still fits, and one side too long is enough to refuse: 1281 is one point too wide
// and 801 one point too high.
TEST(SettingsBarViewModel, ASizeFitsOnlyWhenTheScreenIsAtLeastAsWideAndHigh) {
    const ScreenInfo small = screenOf({0, 0, 1280, 800}, 1);
    const struct {
        Size size;
        bool fits;
    } cases[] = {
        {{1920, 1080}, false},                       // the full-HD size on a 1280 by 800 screen
        {{1280, 720}, true},   {{1280, 800}, true},  // exactly the screen
        {{1281, 480}, false},  {{640, 801}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width << " by " << c.size.height);
        EXPECT_EQ(VM::checkVideoResolutionCanPresentForSize(c.size, small), c.fits);
    }
}

// The centred origin is the screen's origin plus half the space left over: (1920 - 1280) / 2 = 320
// and (1080 - 720) / 2 = 180. For the too large case that would give x = -320 and a right edge at
// 1600, past 1280, so x becomes 1280 - 1920 = -640. Without a fixed size the region is empty and
// its origin is the screen's centre.
TEST(SettingsBarViewModel, AFixedRegionIsCentredAndKeptBelowAndLeftOfTheScreensFarEdges) {
    const struct {
        const char* what;
        uint64_t area;
        ScreenInfo screen;
        Rect want;
    } cases[] = {
        {"centred on the primary", 5, screenOf({0, 0, 1920, 1080}, 1), {320, 180, 1280, 720}},
        {"centred on a screen away from the origin",
         8,
         screenOf({1920, -200, 1280, 1024}, 1),
         {1920 + 320, -200 + 272, 640, 480}},
        {"points on a doubled screen", 4, screenOf({0, 0, 1440, 900}, 2), {240, 180, 960, 540}},
        // Larger than the screen: centring would pass the right and top
        // edges, so the region ends at them and spills left and down.
        {"too large", 4, screenOf({0, 0, 1280, 800}, 1), {1280 - 1920, 800 - 1080, 1920, 1080}},
        {"no fixed size", 2, screenOf({0, 0, 1280, 800}, 1), {640, 400, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Rect got = VM::frameForVideoRecordByWindowFrame(c.area, c.screen);
        EXPECT_EQ(got.origin, c.want.origin) << got.minX() << ", " << got.minY();
        EXPECT_EQ(got.size, c.want.size);
    }
}

TEST(SettingsBarViewModel, TheStoredAreaOnTheDeepestScreenPlacesTheRegionWhateverTheWindow) {
    // The settings domain and the screen list are shared by the whole process, so both are
    // replaced before anything is stored or measured.
    VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    ScreenInfo shallow = screenOf({0, 0, 1280, 800}, 1);
    // Depth 16 against 24 makes the second screen the deepest while the first stays primary, so
    // the two ways of picking a screen give different answers.
    shallow.depth = 16;
    ScreenInfo deep = screenOf({1280, 0, 1920, 1080}, 1);
    deep.primary = false;
    Screens::shared().setScreensForTesting({shallow, deep});
    ASSERT_TRUE(SXToolController::setVideoRecordSize(6));

    // An empty window, one on the shallow screen and one far off both screens must all lead to the
    // same region.
    for (const Rect& window : {Rect{}, Rect{5, 5, 300, 40}, Rect{-900, 4000, 10, 10}}) {
        const Rect got = VM::frameForVideoRecordByWindowFrame(window);
        // The origin is (1920 - 1024) / 2 = 448 to the right of the deep screen's left edge at
        // 1280, and (1080 - 768) / 2 = 156 up.
        EXPECT_EQ(got.origin, (Point{1280 + 448, 156}));
        EXPECT_EQ(got.size, (Size{1024, 768}));
    }
    EXPECT_EQ(VM::sizeForVideoRecordSize(4), (Size{1920, 1080}));
    EXPECT_TRUE(VM::checkVideoResolutionCanPresentForSize({1920, 1080}))
        << "the deep screen is the one measured, not the primary";

    // Puts the shared screens and settings back, so that tests run later in this process don't see
    // the two made-up screens or the stored area.
    Screens::shared().clearScreensForTesting();
    VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
}

}  // namespace
}  // namespace sx::test
