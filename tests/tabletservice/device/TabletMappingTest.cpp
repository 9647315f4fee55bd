// The mapping of the active area onto the displays (aspect fit, display
// choice, sub-pixels, displays that come late) and the pressure curve with
// its table.

#include "tests/tabletservice/device/TabletFixture.h"

#include "tabletservice/device/ScreenDisplays.h"
#include "tests/support/WarningCapture.h"

namespace sx::test {
namespace {

// The shape is kept as large as the area allows and centred along the other side. For 1920 x 1080
// the full width of 22000 needs a height of 22000 * 1080 / 1920 = 12375, which leaves 3625: the
// top is 1812 and the bottom 1812 + 12375 = 14187.
TEST(AspectFit, CentresTheLargestRectangleOfTheAspect) {
    struct Case {
        TabletRect r;
        int32_t w;
        int32_t h;
        TabletRect fitted;
    };
    // Halves are cut toward zero, also below zero: in the square from -5 to 5 a 2:1 shape is 5
    // high, its top at -2.5 becomes -2, and the bottom follows at 3. A width or height that is not
    // positive leaves the area as it was.
    const Case cases[] = {
        {{0, 0, 22000, 16000}, 1920, 1080, {0, 1812, 22000, 14187}},
        {{0, 0, 22000, 16000}, 3840, 1080, {0, 4906, 22000, 11093}},
        {{0, 0, 22000, 16000}, 1080, 1920, {6500, 0, 15500, 16000}},
        {{100, 100, 300, 200}, 2, 1, {100, 100, 300, 200}},
        {{-5, -5, 5, 5}, 2, 1, {-5, -2, 5, 3}},
        // No display known: nothing to fit to.
        {{0, 0, 22000, 16000}, 0, 0, {0, 0, 22000, 16000}},
        {{0, 0, 22000, 16000}, 1920, -1, {0, 0, 22000, 16000}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AspectFit(c.r, c.w, c.h), c.fitted) << c.w << "x" << c.h;
    }
}

// Right and bottom edges lie outside the rectangle, so 20000 in a height of 800 becomes 799, not
// 800.
TEST(ClampToRect, KeepsPointsInsideAndEmptySidesAtTheirEdge) {
    int32_t x = -5;
    int32_t y = 20000;
    ClampToRect({0, 0, 1000, 800}, x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 799);
    x = 50;
    y = 50;
    // Left equals right and top equals bottom, so there is no last point inside. The result is the
    // left and top edge, not one less.
    ClampToRect({10, 20, 10, 20}, x, y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
}

// Screen frames count upward from the bottom of the main display, and the layer's bounds count
// downward from its top. The third screen's top is at -200 + 1024 = 824, which is 1080 - 824 = 256
// below the main one's, and its bottom is at 256 + 1024 = 1280.
TEST(ScreenDisplays, AreTopDownFromTheMainDisplayWhichComesFirst) {
    std::vector<ScreenInfo> screens(3);
    screens[0].frame = Rect(-1920, 0, 1920, 1080);
    screens[1].frame = Rect(0, 0, 1920, 1080);
    // The main display is deliberately not first in the input, so the result shows it being moved
    // to the front while the others keep their order.
    screens[1].primary = true;
    screens[2].frame = Rect(1920, -200, 1280, 1024);  // its top 256 below the main one's
    const std::vector<DisplayBounds> expected = {
        {0, 0, 1920, 1080}, {-1920, 0, 0, 1080}, {1920, 256, 3200, 1280}};
    EXPECT_EQ(DisplayBoundsOf(screens), expected);

    Screens::shared().setScreensForTesting(screens);
    EXPECT_EQ(ScreenDisplayQuery()(), std::make_optional(expected));
    // No screens at all gives no value rather than an empty list, which is how the layer learns
    // that the displays are unknown.
    Screens::shared().setScreensForTesting({});
    EXPECT_EQ(ScreenDisplayQuery()(), std::nullopt);
    // The screens are shared by the whole process, so the test's list must not be left behind for
    // later tests.
    Screens::shared().clearScreensForTesting();
}

// Adds a tablet of 1000 x 1000 units whose whole surface is active, so that one unit is a
// thousandth of the mapped display and results can be worked out by hand.
class MappingTest : public TabletFixture {
protected:
    CTabletDevice* tabletOn(std::optional<std::vector<DisplayBounds>> list) {
        displays = std::move(list);
        // The layer read the fixture's displays in SetUp and has to be told to read them again.
        // This comes before the tablet is connected, so the tablet starts out with the new list.
        layer->OnDisplaysReconfigured();
        CTabletDevice* t = connect(FakeTablet::make(1000, 1000, 3, 1023, 2540));
        t->ActiveRect = {0, 0, 1000, 1000};
        return t;
    }
    // The report is sent twice because the first only brings the pen into range. The second makes
    // the last recorded event a move, which carries the data the callers read.
    TabletEvent moveTo(CTabletDevice& t, int x, int y) {
        layer->OnInputReport(t, penReport(0, x, y, 0));
        layer->OnInputReport(t, penReport(0, x, y, 0));
        return sink.events.back();
    }
};

// Type 0 maps to the union of the displays, 1 to the tablet's own rectangle, and from 2 on to the
// display at index type - 2. With two displays, type 4 names none and falls back to the union.
TEST_F(MappingTest, TheMappingTypeChoosesTheDisplays) {
    CTabletDevice* t = tabletOn(
        std::vector{DisplayBounds{0, 0, 1920, 1080}, DisplayBounds{1920, -200, 3200, 824}});
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(layer->Displays().displayUnion, (TabletRect{0, -200, 3200, 1080}));
    struct Case {
        int32_t type;
        TabletRect mapped;
    };
    t->ScreenMappingRect = {100, 100, 500, 400};
    const Case cases[] = {{0, {0, -200, 3200, 1080}},
                          {1, {100, 100, 500, 400}},
                          {2, {0, 0, 1920, 1080}},
                          {3, {1920, -200, 3200, 824}},
                          {4, {0, -200, 3200, 1080}}};
    for (const Case& c : cases) {
        t->ScreenMappingType = c.type;
        // The mapping rectangle is derived, so a changed type has no effect until it is worked out
        // again.
        UpdateMappingRect(*t);
        EXPECT_EQ(t->mappingRect, c.mapped) << c.type;
    }
}

// The fraction of a pixel is kept in 256ths. On the main display x = 1 gives 1 * 1920 / 1000 =
// 1.92: pixel 1 and 0.92 * 256 = 235. On the left display it is -1920 + 1.92 = -1918.08, which
// rounds down to -1919 so that the fraction stays 235.
TEST_F(MappingTest, PointsMapWithTheirSubPixels) {
    CTabletDevice* t =
        tabletOn(std::vector{DisplayBounds{-1920, 0, 0, 1080}, DisplayBounds{0, 0, 1920, 1080}});
    ASSERT_NE(t, nullptr);
    struct Case {
        int32_t type;
        int x;
        int y;
        int16_t screenX;
        int16_t screenY;
        uint8_t subX;
        uint8_t subY;
    };
    // In the last row both coordinates are clamped to 999, the last unit inside the area: 999 *
    // 1.92 = 1918.08 gives pixel 1918 and 20, and 999 * 1.08 = 1078.92 gives 1078 and 235.
    const Case cases[] = {
        {2, 1, 1, -1919, 1, 235, 20},  // the display left of the main one
        {3, 1, 1, 1, 1, 235, 20},
        {3, 500, 500, 960, 540, 0, 0},
        {3, 2000, 5000, 1918, 1078, 20, 235},  // clamped into the active area
    };
    for (const Case& c : cases) {
        t->ScreenMappingType = c.type;
        UpdateMappingRect(*t);
        const TabletEvent e = moveTo(*t, c.x, c.y);
        EXPECT_EQ(e.x, c.screenX) << c.x;
        EXPECT_EQ(e.y, c.screenY) << c.x;
        const auto& data = std::get<TabletMoveData>(e.data);
        EXPECT_EQ(data.subX, c.subX) << c.x;
        EXPECT_EQ(data.subY, c.subY) << c.x;
        // The tablet point keeps the tablet's own coordinates.
        EXPECT_EQ(data.point.x, c.x);
        // Status bit 6 takes the pen out of range, so the next row enters range again as this one
        // did.
        layer->OnInputReport(*t, penReport(0x40, 0, 0, 0));
    }
}

TEST_F(MappingTest, WithoutDisplaysTheFitWaitsUntilTheyAppear) {
    WarningCapture warnings;
    displays = std::nullopt;
    // SetUp's layer already knows a display. It is replaced by one that finds none from the start,
    // and it goes first because both would use the same fake USB and sink.
    layer.reset();
    layer = std::make_unique<TabletDevices>(
        usb, sink, [this] { return displays; }, &delegate);
    ASSERT_TRUE(layer->InitDevices());
    EXPECT_TRUE(warnings.contains("no display is known"));
    CTabletDevice* t = connect();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->mappingRect, TabletRect{});

    // With no display there is no aspect to fit to. The request is only remembered, and the active
    // area stays the whole tablet.
    FitActiveArea(*t);
    EXPECT_EQ(t->fitPending, 1);
    EXPECT_EQ(t->ActiveRect, (TabletRect{0, 0, 22000, 16000}));
    // A pen moving meanwhile is harmless.
    layer->OnInputReport(*t, penReport(0, 100, 100, 0));
    layer->OnInputReport(*t, penReport(0, 100, 100, 0));
    EXPECT_EQ(sink.events.back().x, 0);

    displays = std::vector{DisplayBounds{0, 0, 1920, 1080}};
    // The remembered fit is carried out as soon as a display is there, with the same 1812 and
    // 14187 as in the AspectFit table.
    layer->OnDisplaysReconfigured();
    EXPECT_EQ(t->fitPending, 0);
    EXPECT_EQ(t->mappingRect, (TabletRect{0, 0, 1920, 1080}));
    EXPECT_EQ(t->ActiveRect, (TabletRect{0, 1812, 22000, 14187}));
    EXPECT_EQ(sink.unions.back(), (DisplayBounds{0, 0, 1920, 1080}));
    EXPECT_EQ(delegate.displaysChanged, 1);

    // Displays that cannot be read leave the last ones.
    displays = std::nullopt;
    layer->OnDisplaysReconfigured();
    EXPECT_TRUE(warnings.contains("cannot be read"));
    EXPECT_EQ(t->mappingRect, (TabletRect{0, 0, 1920, 1080}));
}

struct CurveCase {
    const char* name;
    std::vector<ControlPoint> points;
    std::vector<std::pair<int32_t, uint16_t>> samples;  // input, table output
};

// Two points make a straight line, three a curve pulled toward the middle point, and four a chain
// of straight segments. In the dead zone, input 561 gives (561 - 100) * 1023 / 923 = 510.9,
// rounded to 511. Outputs are limited to 0 through 1023, and a single point leaves the pressure
// unchanged.
TEST(PressureTable, FollowsTheCurveAndStaysWithinTheTablet) {
    const CurveCase cases[] = {
        {"identity", {{0, 0}, {1023, 1023}}, {{0, 0}, {1, 1}, {512, 512}, {1023, 1023}}},
        {"dead zone", {{100, 0}, {1023, 1023}}, {{0, 0}, {100, 0}, {561, 511}, {1023, 1023}}},
        {"soft curve", {{0, 0}, {0, 1023}, {1023, 1023}}, {{0, 0}, {100, 540}, {1023, 1023}}},
        {"chain of segments",
         {{0, 0}, {200, 600}, {600, 800}, {1023, 1023}},
         {{0, 0}, {400, 700}, {1023, 1023}}},
        {"outputs above the tablet", {{0, 0}, {1023, 4000}}, {{512, 1023}, {1023, 1023}}},
        {"outputs below zero", {{0, -500}, {1023, 1023}}, {{0, 0}, {100, 0}}},
        {"a single point is no curve", {{0, 0}}, {{77, 77}}},
    };
    for (const CurveCase& c : cases) {
        CTabletDevice t(1, 0x1100, nullptr);
        // Set before the table is built, because it decides the size: one entry for each pressure
        // from 0 to 1023, 1024 in all.
        t.MaxPressure = 1023;
        t.NumberOfControlPoints = int32_t(c.points.size());
        std::copy(c.points.begin(), c.points.end(), t.ControlPoints.begin());
        RebuildPressureTable(t);
        ASSERT_EQ(t.pressureTable.size(), 1024u) << c.name;
        for (const auto& [input, output] : c.samples) {
            EXPECT_EQ(t.pressureTable[size_t(input)], output) << c.name << " at " << input;
        }
        // Harder pressing must never give less. Starting at 1 still covers entry 0, which may not
        // exceed entry 1.
        for (size_t i = 1; i < t.pressureTable.size(); ++i) {
            ASSERT_LE(t.pressureTable[i], 1023) << c.name;
            ASSERT_LE(t.pressureTable[i - 1], t.pressureTable[i]) << c.name << " at " << i;
        }
    }
}

TEST(PressureTable, ReportedPressureIsClampedBeforeTheLookup) {
    CTabletDevice t(1, 0x1100, nullptr);
    t.MaxPressure = 1023;
    t.NumberOfControlPoints = 2;
    t.ControlPoints[0] = {0, 0};
    t.ControlPoints[1] = {1023, 1023};
    EXPECT_EQ(ShapePressure(t, 5000), 1023);  // no table yet
    EXPECT_EQ(ShapePressure(t, -3), 0);
    RebuildPressureTable(t);
    t.ControlPoints[0] = {100, 0};
    // Changing the points does not touch the table by itself. The flag asks for a rebuild, and 511
    // for 561 below proves it happened, since the old straight line would give 561.
    t.tableDirty = 1;
    // The next lookup rebuilds the table from the new points.
    EXPECT_EQ(ShapePressure(t, 65535), 1023);
    EXPECT_EQ(ShapePressure(t, 561), 511);
    EXPECT_EQ(t.tableDirty, 0);

    CTabletDevice none(2, 0x1110, nullptr);
    RebuildPressureTable(none);  // MaxPressure 0: no table to make
    EXPECT_TRUE(none.pressureTable.empty());
    EXPECT_EQ(ShapePressure(none, 500), 0);
}

// The reported 0xFFFF is limited to the tablet's 1023, which is then posted as full scale. The
// 65535 checked at the end is that full scale, not the reported number passed through.
TEST_F(MappingTest, PressureBeyondTheTabletPostsFullPressure) {
    CTabletDevice* t = tabletOn(std::vector{DisplayBounds{0, 0, 1920, 1080}});
    ASSERT_NE(t, nullptr);
    t->ButtonMap[0] = 1;
    layer->OnInputReport(*t, penReport(0, 10, 10, 0));
    layer->OnInputReport(*t, penReport(1, 10, 10, 0));
    // The pen moves from 10 to 12 with the tip down, so that the last event is a drag.
    layer->OnInputReport(*t, penReport(1, 12, 10, 0xFFFF));
    const auto& drag = std::get<TabletMoveData>(sink.events.back().data);
    EXPECT_EQ(drag.point.pressure, 65535);
}

TEST_F(MappingTest, ChangedScreensRemapTheTablets) {
    layer = std::make_unique<TabletDevices>(usb, sink, ScreenDisplayQuery(), &delegate);
    std::vector<ScreenInfo> screens(1);
    screens[0].frame = Rect(0, 0, 1280, 800);
    screens[0].primary = true;
    // The screens are in place before InitDevices, which reads the displays through the query.
    Screens::shared().setScreensForTesting(screens);
    ASSERT_TRUE(layer->InitDevices());
    CTabletDevice* t = connect();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->mappingRect, (TabletRect{0, 0, 1280, 800}));

    const QMetaObject::Connection watch = WatchScreenChanges(*layer);
    screens[0].frame = Rect(0, 0, 2560, 1440);
    // Nothing calls the layer here: the watch alone passes the change on, and it does so before
    // this call returns, so the checks need no waiting.
    Screens::shared().setScreensForTesting(screens);
    EXPECT_EQ(t->mappingRect, (TabletRect{0, 0, 2560, 1440}));
    EXPECT_EQ(sink.unions.back(), (DisplayBounds{0, 0, 2560, 1440}));
    // The watch ends before the test's screens are cleared, so that putting the real ones back
    // does not reach this layer.
    QObject::disconnect(watch);
    Screens::shared().clearScreensForTesting();
}

}  // namespace
}  // namespace sx::test
