// The brush engine: its width factor, which moves it ignores, the segments
// and records it makes (pointed start and end, straight short segments,
// edges spread by speed), and the ink layer's path of its records.

#include <gtest/gtest.h>

#include <vector>

#include "app/canvas/HandwritingDrawingService.h"
#include "tests/app/canvas/InkTestSupport.h"

using namespace sx;
using namespace sx::test;

namespace {

// Feeds pen positions to the brush engine and checks the records that come back. penDown, penMove
// and penUp fill a window of five points, and once it is full canDrawStroke turns true and
// takeRecords hands the segment over as two edges. Most tests drive an engine of their own, while
// the last goes through the drawing service's static calls and reads the result as a path from an
// ink layer. Coordinates are compared to within 1e-5.
void expectPoint(SDHPoint actual, SDHPoint expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5) << what;
}

class BrushEngine : public InkSettingsFixture {
protected:
    BrushStrokeEngine engine;
};

// Between 1 and 10 the factor is 0.2 plus 0.02 for each unit above 1, so width 5 gives 0.2 + 4 *
// 0.02 = 0.28. Width 0 counts as 1, and 25 counts as 10.
TEST_F(BrushEngine, TheWidthFactorGrowsWithTheWidthUpToTen) {
    const std::vector<std::pair<uint64_t, float>> cases = {{0, 0.2f},  {1, 0.2f},   {2, 0.22f},
                                                           {5, 0.28f}, {10, 0.38f}, {25, 0.38f}};
    for (const auto& [width, factor] : cases) {
        engine.setStrokeLineWidth(width);
        EXPECT_NEAR(engine.widthFactor(), factor, 1e-6) << width;
    }
}

TEST_F(BrushEngine, MovesOfOnePointOrLessAreIgnored) {
    engine.penDown({10, 10});
    // The distance is the sum of the x and y differences cut to a whole number, and it must exceed
    // 1. An ignored move leaves the reference point alone, which is why the third move is still
    // measured from (10, 10).
    const std::vector<std::pair<SDHPoint, uint32_t>> moves = {
        {{11, 10}, 0},        // 1
        {{10.6f, 10.9f}, 0},  // 1.5, cut to 1
        {{11.5f, 10.6f}, 1},  // 2.1 from (10, 10)
        {{12.4f, 10.6f}, 1},  // 0.9 from the point just taken
    };
    for (const auto& [p, index] : moves) {
        engine.penMove(p);
        EXPECT_EQ(engine.windowIndex(), index) << p.x << "," << p.y;
    }
}

TEST_F(BrushEngine, SegmentsBecomeBandsWithAPointedStartAndEnd) {
    engine.setStrokeLineWidth(1);  // factor 0.2: a step of 10 spreads the edges by 1
    engine.penDown({0, 0});
    // These fill slots 1 to 3; the window needs its fifth point before there is a segment.
    for (float x : {10.f, 20.f, 30.f}) engine.penMove({x, 0});
    EXPECT_FALSE(engine.canDrawStroke());
    engine.penMove({40, 0});
    ASSERT_TRUE(engine.canDrawStroke());
    EXPECT_EQ(engine.bufferedSegmentCount(), 1u);

    std::vector<SDHStrokeRecord> first = engine.takeRecords();
    ASSERT_EQ(first.size(), 1u);
    const SDHStrokeRecord& a = first[0];
    EXPECT_EQ(a.straight, 0);
    expectPoint(a.startA, {0, 0}, "pointed start");
    expectPoint(a.startB, {0, 0}, "pointed start");
    expectPoint(a.control1A, {10, -1}, "first control, edge A");
    // The return edge is drawn from the end back to the start, so its second control is the one
    // near the start.
    expectPoint(a.control2Return, {10, 1}, "second control, return edge");
    expectPoint(a.control2A, {20, -1}, "second control, edge A");
    expectPoint(a.control1Return, {20, 1}, "first control, return edge");
    // Points 2 and 4 are x = 20 and x = 40, so the segment ends at 30 and not at point 3, which
    // the middle replaces.
    expectPoint(a.endA, {30, -1}, "end A, at the middle of points 2 and 4");
    expectPoint(a.endB, {30, 1}, "end B");
    // The window goes on from the segment's end.
    EXPECT_EQ(engine.windowIndex(), 1u);
    expectPoint(engine.window()[0], {30, 0}, "slot 0");
    expectPoint(engine.window()[1], {40, 0}, "slot 1");
    EXPECT_FALSE(engine.canDrawStroke());

    // Slots 0 and 1 are already taken, so three moves fill the window. Its end is the middle of 50
    // and 70, which is 60, and the up point at 75 adds nothing.
    for (float x : {50.f, 60.f, 70.f}) engine.penMove({x, 0});
    engine.penUp({75, 0});  // the window is full: only the end is marked
    EXPECT_TRUE(engine.hasEnded());
    std::vector<SDHStrokeRecord> second = engine.takeRecords();
    ASSERT_EQ(second.size(), 1u);
    expectPoint(second[0].startA, {30, -1}, "joins the previous end A");
    expectPoint(second[0].startB, {30, 1}, "joins the previous end B");
    expectPoint(second[0].endA, {60, 0}, "pointed end");
    expectPoint(second[0].endB, {60, 0}, "pointed end");
}

TEST_F(BrushEngine, ASegmentEndingWithinFiveOfItsStartIsStraight) {
    engine.setStrokeLineWidth(1);
    engine.penDown({0, 0});
    // Each step is 2 long, enough to be taken. Points 2 and 4 are both (0, 0), so the segment ends
    // exactly on its start.
    for (SDHPoint p : {SDHPoint{2, 0}, SDHPoint{0, 0}, SDHPoint{2, 0}, SDHPoint{0, 0}})
        engine.penMove(p);
    std::vector<SDHStrokeRecord> records = engine.takeRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].straight, 1);
    expectPoint(records[0].endA, {0, 0}, "both ends on the segment's end");
    expectPoint(records[0].endB, {0, 0}, "both ends on the segment's end");
}

TEST_F(BrushEngine, PenUpCompletesAShortStrokeWithTheUpPoint) {
    engine.setStrokeLineWidth(1);
    engine.penDown({0, 0});
    engine.penMove({10, 0});
    engine.penUp({20, 0});
    ASSERT_TRUE(engine.canDrawStroke());
    // Slots 0 and 1 hold the down point and the one move. With slots 2 to 4 all at (20, 0), the
    // middle of points 2 and 4 is the up point itself, so the stroke reaches it.
    for (size_t i = 2; i < 5; ++i)
        expectPoint(engine.window()[i], {20, 0}, "filled with the up point");
    std::vector<SDHStrokeRecord> records = engine.takeRecords();
    ASSERT_EQ(records.size(), 1u);
    expectPoint(records[0].endA, {20, 0}, "pointed end");
    expectPoint(records[0].endB, {20, 0}, "pointed end");
}

TEST_F(BrushEngine, TheInkLayerDrawsRecordsAsClosedBandsInItsOwnCoordinates) {
    // An ink layer whose frame starts at (100, 50): records come in board
    // points and are drawn less that origin. The brush is as wide as the
    // layer's style (1), not the width setting (3).
    auto model = ScreenWindowDrawingModel::drawingModelFromFirstPoint(
        {100, 350}, {500, 50}, DrawingObjectType::Handwriting, QImage(), false, 0);
    auto layer = SXHandwritingShaperLayer::shapeLayerForDrawingModel(
        model, service, InkStyle{QColor(Qt::black), 1, 3});

    HandwritingDrawingService::addMouseDownPoint({100, 50});
    EXPECT_FALSE(layer->polygonsBezierPathForBrushPoints());
    for (double x : {110.0, 120.0, 130.0, 140.0})
        HandwritingDrawingService::addMouseMovePoint({x, 50});
    const std::optional<BezierPath> band = layer->polygonsBezierPathForBrushPoints();
    ASSERT_TRUE(band);
    // Start, edge A out to the end, across to end B, then the return edge back and closed.
    const std::vector<PathElementType> types = {PathElementType::MoveTo, PathElementType::CurveTo,
                                                PathElementType::LineTo, PathElementType::CurveTo,
                                                PathElementType::ClosePath};
    ASSERT_EQ(band->elementCount(), types.size()) << describe(*band);
    for (size_t i = 0; i < types.size(); ++i) EXPECT_EQ(band->elementAt(i).type, types[i]) << i;
    EXPECT_EQ(band->elementAt(0).points[0], Point(0, 0));
    EXPECT_NEAR(band->elementAt(1).points[2].x, 30, 1e-5);
    // A step of 10 at width 1 spreads the edge by 10 * 0.2 / 2 = 1. Width 3 would have given a
    // factor of 0.24 and an edge at -1.2, so this tells the style from the setting.
    EXPECT_NEAR(band->elementAt(1).points[2].y, -1, 1e-5);
    EXPECT_NEAR(band->elementAt(2).points[0].y, 1, 1e-5);
    // The records were used up.
    EXPECT_FALSE(HandwritingDrawingService::canDrawStroke());
    EXPECT_FALSE(layer->polygonsBezierPathForBrushPoints());
}

}  // namespace
