// The writing board's note collector: which pen points become ink, which
// strokes are kept with which pressures, and the note picture made of them.

#include "app/notes/PostItNoteDrawingService/PostItNoteDrawingService.h"

#include <gtest/gtest.h>

#include <QImage>

#include <string>
#include <vector>

#include "app/foundation/Extension/Image+ExifMetadata.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "platform/SettingsDomain.h"

namespace sx {
namespace {

// One scripted pen event. An Up carries a point and a pressure too, but neither turns up in a kept
// stroke: the first case lifts at 9000,9000 with pressure 4 and still expects three points ending
// at 1400,1000.
struct PenEvent {
    enum Kind { Down, Move, Up } kind;
    Point point;
    double pressure;
};

// The outer index of both lists is the stroke, the inner one the point, so the two must have the
// same shape: the test checks the stroke count against `points` alone and then reads `pressures`
// with the same index.
struct CollectCase {
    const char* name;
    std::vector<PenEvent> events;
    // Each kept stroke's points and pressures, oldest first.
    std::vector<std::vector<Point>> points;
    std::vector<std::vector<double>> pressures;
};

// Sends the events in list order and checks nothing about them, so a case must bring its own Down
// before its Moves. A list may end without an Up to leave a stroke open.
void play(PostItNoteDrawingService& s, const std::vector<PenEvent>& events) {
    for (const PenEvent& e : events) {
        switch (e.kind) {
            case PenEvent::Down:
                s.addMouseDownPoint(e.point, e.pressure);
                break;
            case PenEvent::Move:
                s.addMouseMovePoint(e.point, e.pressure);
                break;
            case PenEvent::Up:
                s.addMouseUpPoint(e.point, e.pressure);
                break;
        }
    }
}

using P = PenEvent;

// Distance here is |dx| + |dy|, and more than 100 is needed: 50,50 sums to 100 and is dropped,
// 60,41 sums to 101 and is kept. It is not measured from the previous point, since 60,41 is only
// 41 + 41 = 82 from 101,0. A Down is kept at any distance, and a dropped Move takes its pressure
// with it, which is why 8 is absent from 7, 9, 10.
const CollectCase kCases[] = {
    {"three accepted points kept with three pressures",
     {{P::Down, {1000, 1000}, 1},
      {P::Move, {1200, 1000}, 2},
      {P::Move, {1400, 1000}, 3},
      {P::Up, {9000, 9000}, 4}},
     {{{1000, 1000}, {1200, 1000}, {1400, 1000}}},
     {{1, 2, 3}}},
    {"no kept stroke: moves within 100 of (0,0) dropped, 101 kept",
     {{P::Down, {0, 0}, 1},
      {P::Move, {50, 50}, 2},
      {P::Move, {100, 0}, 3},
      {P::Move, {101, 0}, 4},
      {P::Move, {60, 41}, 5},
      {P::Up, {0, 0}, 6}},
     {{{0, 0}, {101, 0}, {60, 41}}},
     {{1, 4, 5}}},
    {"distance counts from the last kept stroke's end, also in a new stroke",
     {{P::Down, {1000, 1000}, 1},
      {P::Move, {2000, 1000}, 1},
      {P::Move, {3000, 1000}, 1},
      {P::Up, {3000, 1000}, 1},
      // 3000,1000 is where the last kept stroke ended: 60 + 40 is not more than 100.
      {P::Down, {3000, 1000}, 7},
      {P::Move, {3060, 1040}, 8},
      {P::Move, {2950, 1051}, 9},
      {P::Move, {3101, 1000}, 10},
      {P::Up, {3101, 1000}, 11}},
     {{{1000, 1000}, {2000, 1000}, {3000, 1000}}, {{3000, 1000}, {2950, 1051}, {3101, 1000}}},
     {{1, 1, 1}, {7, 9, 10}}},
    {"a two-point stroke is dropped with its pressures",
     {{P::Down, {1000, 1000}, 1},
      {P::Move, {2000, 1000}, 2},
      {P::Up, {3000, 1000}, 3},
      {P::Down, {5000, 5000}, 4},
      {P::Move, {6000, 5000}, 5},
      {P::Move, {7000, 5000}, 6},
      {P::Up, {7000, 5000}, 7}},
     {{{5000, 5000}, {6000, 5000}, {7000, 5000}}},
     {{4, 5, 6}}},
    {"moves dropped near the origin do not make a stroke long enough",
     {{P::Down, {10, 10}, 1},
      {P::Move, {20, 20}, 2},
      {P::Move, {30, 30}, 3},
      {P::Move, {40, 40}, 4},
      {P::Up, {5000, 5000}, 5}},
     {},
     {}},
};

// Serves both the table cases and the single tests below. GetParam() may be called only in the
// TEST_P body, because the TEST_F bodies run without a parameter.
class CollectorTest : public ::testing::TestWithParam<CollectCase> {
protected:
    // A new settings domain per test keeps a pen colour or type set by one test from reaching the
    // next.
    void SetUp() override {
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    }
    // Replaced once more so that later suites in the same process do not see this test's settings.
    void TearDown() override {
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    }
};

TEST_P(CollectorTest, KeepsWhatTheRulesSay) {
    const CollectCase& c = GetParam();
    PostItNoteDrawingService s;
    play(s, c.events);
    // Must be fatal: the loop runs over the strokes and indexes the expected lists, so extra
    // strokes would read past their ends.
    ASSERT_EQ(s.strokeCount(), c.points.size());
    const StrokeModelList strokes = s.sourceStrokeModels();
    for (size_t i = 0; i < strokes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(strokes[i]->strokePoints, c.points[i]);
        // Fatal as well, because the next line dereferences the optional.
        ASSERT_TRUE(strokes[i]->pressures.has_value());
        EXPECT_EQ(*strokes[i]->pressures, c.pressures[i]);
    }
    // Holds for dropped strokes too: the last case keeps nothing, and its pressures must still be
    // gone after the Up.
    EXPECT_TRUE(s.pendingPressures().empty()) << "pressures left over after pen up";
    EXPECT_FALSE(s.curTempPoints().has_value());
    // With a kept stroke the last point is that stroke's end, not the Up point: the second case
    // expects 60,41 although the pen lifts at 0,0.
    if (!c.points.empty()) {
        EXPECT_EQ(s.lastPoint(), c.points.back().back());
    }
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them to be
// unique, so two case names must differ in more than their punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, CollectorTest, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

TEST_F(CollectorTest, KeptStrokeTakesTheNotePenAndIsNotSmoothed) {
    // Both preferences are set before the service is made and the stroke is played; the stroke
    // must then carry 5 and 2.
    ASSERT_TRUE(PreferenceController::setPostItNotePenColor(5));
    ASSERT_TRUE(PreferenceController::setPenType(2));
    PostItNoteDrawingService s;
    play(s, {{P::Down, {1000, 1000}, 1},
             {P::Move, {2000, 1000}, 2},
             {P::Move, {3000, 2000}, 3},
             {P::Up, {3000, 2000}, 4}});
    ASSERT_EQ(s.strokeCount(), 1u);
    const auto& stroke = *s.sourceStrokeModels().front();
    EXPECT_EQ(stroke.penColor, 5u);
    EXPECT_EQ(stroke.penSize, 1.0);
    EXPECT_EQ(stroke.penType, 2u);
    EXPECT_FALSE(stroke.isErase);
    EXPECT_FALSE(stroke.smoothDraw);
}

TEST_F(CollectorTest, TheSmoothingWindowLeavesTheCollectedPointsAlone) {
    PostItNoteDrawingService s;
    s.addMouseDownPoint({1000, 1000}, 1);
    const std::vector<Point> moves = {{2000, 1000}, {3000, 1000}, {4000, 3000}, {5000, 1000}};
    for (Point p : moves) {
        s.addMouseMovePoint(p, 1);
        if (s.canDrawStroke()) {
            StrokeWindow g = s.curDrawPoints();
            // Moves the fourth point of the window to the middle of its neighbours, as smoothing
            // would. Between 3000,1000 and 5000,1000 that gives 4000,1000, well away from the
            // collected 4000,3000, so a change leaking into the stroke would show.
            g[3] = {(g[2].x + g[4].x) / 2, (g[2].y + g[4].y) / 2};
            s.saveCurDrawPoints({g.begin(), g.end()});
            s.freeCurDrawPoints();
        }
    }
    // Lifts where the last Move ended; the expected list holds that point once.
    s.addMouseUpPoint({5000, 1000}, 1);
    ASSERT_EQ(s.strokeCount(), 1u);
    std::vector<Point> expected = {{1000, 1000}};
    expected.insert(expected.end(), moves.begin(), moves.end());
    EXPECT_EQ(s.sourceStrokeModels().front()->strokePoints, expected);
}

TEST_F(CollectorTest, ResetForgetsStrokesAndPendingPressures) {
    PostItNoteDrawingService s;
    // The closing Down leaves a second stroke open with pressure 9 pending, so the reset has a
    // kept stroke, a pending pressure and a last point of 3000,2000 to clear.
    play(s, {{P::Down, {1000, 1000}, 1},
             {P::Move, {2000, 1000}, 2},
             {P::Move, {3000, 2000}, 3},
             {P::Up, {3000, 2000}, 4},
             {P::Down, {8000, 8000}, 9}});
    s.resetStrokeModels();
    EXPECT_EQ(s.strokeCount(), 0u);
    EXPECT_TRUE(s.pendingPressures().empty());
    EXPECT_EQ(s.lastPoint(), Point{});
}

TEST_F(CollectorTest, NotePictureIsAPngDescribedByTheStrokeJson) {
    ASSERT_TRUE(PreferenceController::setPostItNotePenColor(1));
    PostItNoteDrawingService s;
    EXPECT_FALSE(s.notePictureData({800, 600}).has_value()) << "a picture without ink";
    play(s, {{P::Down, {2000, 2000}, 1},
             {P::Move, {20000, 2000}, 2},
             {P::Move, {20000, 14000}, 3},
             {P::Up, {20000, 14000}, 4}});
    const auto png = s.notePictureData({800, 600});
    ASSERT_TRUE(png.has_value());
    QImage image;
    ASSERT_TRUE(image.loadFromData(*png, "PNG"));
    // The expected size is the frame of the strokes on an 800 by 600 board with 10 added as edge
    // insets, not the board itself.
    const Rect staged =
        s.estimateQ9BoardStrokeFrameFromSuperView(Rect(0, 0, 800, 600), StrokeEdgeInsets::all(10));
    // Pixels are divided by the device pixel ratio to compare in the frame's units; the 2 leaves
    // room for rounding.
    EXPECT_NEAR(image.width() / image.devicePixelRatio(), staged.width(), 2);
    EXPECT_NEAR(image.height() / image.devicePixelRatio(), staged.height(), 2);
    // The span below only borrows these bytes, so `png` has to outlive it.
    const auto* bytes = reinterpret_cast<const uint8_t*>(png->constData());
    const auto description = fileDescriptionOfImageData(std::span(bytes, size_t(png->size())));
    ASSERT_TRUE(description.has_value());
    // If there were no stroke JSON, "none" would make the comparison fail instead of an empty
    // optional being read.
    EXPECT_EQ(*description, s.strokeJsonString().value_or("none"));
    EXPECT_NE(description->find("\"Tag\":\"stickynote\""), std::string::npos);
    // Some ink is in the picture.
    bool inked = false;
    // Both loops stop at the first pixel that is not fully transparent.
    for (int y = 0; y < image.height() && !inked; ++y)
        for (int x = 0; x < image.width() && !inked; ++x) inked = qAlpha(image.pixel(x, y)) > 0;
    EXPECT_TRUE(inked);
}

}  // namespace
}  // namespace sx
