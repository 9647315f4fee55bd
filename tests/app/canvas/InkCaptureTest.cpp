// Ink capture: the smoothing of a point sequence into segments, the rules by
// which a stroke ends (and whether it is stored), the window operations the
// note collector drives itself, and who decides a stroke's pen.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/SXToolController/SXToolController.h"
#include "tests/app/canvas/InkTestSupport.h"

using namespace sx;
using namespace sx::test;

namespace {

// A zig-zag, so that every control point and midpoint is told apart.
const std::vector<Point> kZigZag = {{0, 0},  {10, 20}, {20, 0}, {30, 20},
                                    {40, 0}, {50, 20}, {60, 0}, {70, 20}};

// The count n may not exceed 8, the length of kZigZag, since the end iterator is formed without a
// check.
std::vector<Point> firstPoints(size_t n) {
    return {kZigZag.begin(), kZigZag.begin() + static_cast<std::ptrdiff_t>(n)};
}

// Builds the expected path through BezierPath itself, so that slots an element does not use are
// filled by the same code as in the path under test; expectSamePath compares all three. An element
// keeps a curve as control, control, end, while curveTo takes the end first, hence points[2]
// before points[0] and points[1].
BezierPath path(std::initializer_list<PathElement> elements) {
    BezierPath out;
    for (const PathElement& e : elements) {
        if (e.type == PathElementType::MoveTo) out.moveTo(e.points[0]);
        if (e.type == PathElementType::LineTo) out.lineTo(e.points[0]);
        if (e.type == PathElementType::CurveTo) out.curveTo(e.points[2], e.points[0], e.points[1]);
    }
    return out;
}
PathElement M(double x, double y) {
    return {PathElementType::MoveTo, {Point{x, y}}};
}
PathElement L(double x, double y) {
    return {PathElementType::LineTo, {Point{x, y}}};
}
PathElement C(Point c1, Point c2, Point end) {
    return {PathElementType::CurveTo, {c1, c2, end}};
}
// A quadratic from p through c to e, as the cubic it is kept as.
PathElement Q(Point p, Point c, Point e) {
    // Each control lies two thirds of the way from its end of the curve to the quadratic's
    // control. For p (0, 0), c (10, 20) and e (20, 0) that gives (6.67, 13.33) and (13.33, 13.33).
    return C({p.x + 2.0 / 3 * (c.x - p.x), p.y + 2.0 / 3 * (c.y - p.y)},
             {e.x + 2.0 / 3 * (c.x - e.x), e.y + 2.0 / 3 * (c.y - e.y)}, e);
}

// A fatal failure here returns from this helper only, so the calling loop still goes on to its
// next case. The counts must agree before the loop, because it reads both paths by the same index.
void expectSamePath(const BezierPath& actual, const BezierPath& expected, const std::string& what) {
    ASSERT_EQ(actual.elementCount(), expected.elementCount()) << what << "\nactual:\n"
                                                              << describe(actual) << "expected:\n"
                                                              << describe(expected);
    for (size_t i = 0; i < actual.elementCount(); ++i) {
        const PathElement& a = actual.elementAt(i);
        const PathElement& e = expected.elementAt(i);
        EXPECT_EQ(a.type, e.type) << what << " element " << i;
        // The tolerance absorbs the rounding of the two-thirds controls; all other expected
        // coordinates are plain decimals.
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(a.points[k].x, e.points[k].x, 1e-9) << what << " element " << i;
            EXPECT_NEAR(a.points[k].y, e.points[k].y, 1e-9) << what << " element " << i;
        }
    }
}

using InkCapture = InkSettingsFixture;

// ---- Smoothing -------------------------------------------------------------------

struct SmoothingCase {
    const char* name;
    // How many leading points of kZigZag the stroke is made of, from 1 to 8.
    size_t points;
    bool smooth;
    // The whole path expected, with its opening move, not just the segments after it.
    BezierPath segments;
};

TEST_F(InkCapture, StoredStrokesSmoothIntoSegmentsJoinedAtMidpointsAndReachTheirLastPoint) {
    // The first window (points 0-4) gives a curve from point 0 to the middle
    // of points 2 and 4, (30, 0); the next three points give one from there
    // to the middle of points 5 and 7, (60, 20). What follows the last full
    // window is finished to the last point; a single point is a dot. The
    // pieces meet end to end and form one subpath.
    const PathElement first = C({10, 20}, {20, 0}, {30, 0});
    // The fourth point of a full window never appears in the path: point 3, (30, 20), gives way to
    // the midpoint (30, 0), and point 6, (60, 0), to (60, 20). The two points before it serve as
    // the controls. Each midpoint then opens the next window, which is why that one needs only
    // three new points.
    const PathElement second = C({40, 0}, {50, 20}, {60, 20});
    const std::vector<SmoothingCase> cases = {
        {"a click is a dot", 1, true, path({M(0, 0), L(0.001, 0)})},
        {"two points are a line", 2, true, path({M(0, 0), L(10, 20)})},
        {"three points curve through the middle one", 3, true,
         path({M(0, 0), Q({0, 0}, {10, 20}, {20, 0})})},
        {"four points are one cubic", 4, true, path({M(0, 0), C({10, 20}, {20, 0}, {30, 20})})},
        {"five points: a window and a line to the last", 5, true, path({M(0, 0), first, L(40, 0)})},
        {"six points: a window and a curve to the last", 6, true,
         path({M(0, 0), first, Q({30, 0}, {40, 0}, {50, 20})})},
        {"seven points: a window and a cubic to the last", 7, true,
         path({M(0, 0), first, C({40, 0}, {50, 20}, {60, 0})})},
        {"eight points: two windows joined at their midpoint", 8, true,
         path({M(0, 0), first, second, L(70, 20)})},
        {"unsmoothed strokes run straight between the same points", 8, false,
         path({M(0, 0), L(30, 0), L(60, 20), L(70, 20)})},
        {"an unsmoothed short stroke is a line to its last point", 3, false,
         path({M(0, 0), L(20, 0)})},
    };
    for (const SmoothingCase& c : cases) {
        // Width 4 differs from the fixture's pen width of 3, so the lineWidth check below shows
        // that replay takes the width from the stroke and not from the pen in force.
        auto stroke = strokeOf(firstPoints(c.points), kInkBlack, 4);
        stroke->smoothDraw = c.smooth;
        const std::optional<BezierPath> replayed = service.strokeBezierPathFromStrokeModel(*stroke);
        ASSERT_TRUE(replayed) << c.name;
        expectSamePath(*replayed, c.segments, c.name);
        EXPECT_EQ(replayed->lineWidth(), 4) << c.name;
    }
}

// The first window uses five points and each later one three more, so 5 + 5 * 3 = 20 fills exactly
// six. The last window ends at a midpoint, which leaves a seventh segment to reach the last point.
TEST_F(InkCapture, LongStrokesAreJoinedInRunsOfFourSegments) {
    // 20 points: six full windows and a tail, as subpaths of 4 and 3.
    std::vector<Point> points;
    // The height alternates between 0 and 10, so neighbouring points never coincide and no segment
    // shrinks to a dot.
    for (int i = 0; i < 20; ++i) points.push_back({10.0 * i, (i % 2) * 10.0});
    const auto replayed = service.strokeBezierPathFromStrokeModel(*strokeOf(points));
    ASSERT_TRUE(replayed);
    std::vector<size_t> moves;
    for (size_t i = 0; i < replayed->elementCount(); ++i) {
        if (replayed->elementAt(i).type == PathElementType::MoveTo) moves.push_back(i);
    }
    // One move and four segments take elements 0 to 4, so the second run opens at 5; its move and
    // three segments bring the total to 9.
    ASSERT_EQ(moves, (std::vector<size_t>{0, 5})) << describe(*replayed);
    EXPECT_EQ(replayed->elementCount(), 9u);
    // The second run starts where the first ended.
    EXPECT_EQ(replayed->elementAt(5).points[0], replayed->elementAt(4).points[2]);
}

// An empty optional, not an empty path, stands for no points, so callers must test the result
// before reading it. A single point, by contrast, does give a path.
TEST_F(InkCapture, AStrokeWithoutPointsReplaysToNothing) {
    EXPECT_FALSE(service.strokeBezierPathFromStrokeModel(*strokeOf({})));
}

// Five points are enough for a full window, yet all its curves would have no length and leave
// nothing visible. The path must therefore still end in the short line that a click gets, 0.001 to
// the right: 5 becomes 5.001. Only the last element is checked, so what comes before it is left
// open.
TEST_F(InkCapture, AStrokeOfIdenticalPointsIsADot) {
    const auto replayed = service.strokeBezierPathFromStrokeModel(
        *strokeOf({{5, 5}, {5, 5}, {5, 5}, {5, 5}, {5, 5}}));
    ASSERT_TRUE(replayed);
    const PathElement& last = replayed->elementAt(replayed->elementCount() - 1);
    EXPECT_EQ(last.type, PathElementType::LineTo);
    EXPECT_NEAR(last.points[0].x, 5.001, 1e-9);
}

// Replay runs on the same service object that is gathering the live stroke. The eight replayed
// points would fill two windows, so if replay worked in the live window without restoring it, the
// points, the index or the slots compared here would change.
TEST_F(InkCapture, ReplayLeavesTheStrokeInProgressAsItWas) {
    service.addMouseDownPoint({1, 1});
    service.addMouseMovePoint({2, 5});
    service.addMouseMovePoint({3, 9});
    const StrokeWindow window = service.curDrawPoints();
    ASSERT_TRUE(service.strokeBezierPathFromStrokeModel(*strokeOf(kZigZag)));
    ASSERT_TRUE(service.curTempPoints());
    EXPECT_EQ(service.curTempPoints()->size(), 3u);
    EXPECT_EQ(service.pointIndex(), 2u);
    EXPECT_EQ(service.curDrawPoints(), window);
}

// ---- The window -------------------------------------------------------------------

TEST_F(InkCapture, MovesFillTheWindowUntilASegmentCanBeDrawn) {
    service.addMouseDownPoint(kZigZag[0]);
    EXPECT_EQ(service.pointIndex(), 0u);
    // The check comes before each move: with the index at 0 to 3 the window is not yet drawable,
    // and only the fourth move, which brings the index to 4, makes it so.
    for (size_t i = 1; i <= 4; ++i) {
        EXPECT_FALSE(service.canDrawStroke()) << i;
        service.addMouseMovePoint(kZigZag[i]);
        EXPECT_EQ(service.pointIndex(), i);
    }
    EXPECT_TRUE(service.canDrawStroke());
    const StrokeWindow expected = {kZigZag[0], kZigZag[1], kZigZag[2], kZigZag[3], kZigZag[4]};
    EXPECT_EQ(service.curDrawPoints(), expected);

    // Nobody drew: a further move takes the last slot and the window stays full.
    service.addMouseMovePoint(kZigZag[5]);
    // Slot 4 loses point 4, (40, 0), but only in the window. The list of gathered points still
    // grows to six, so a stroke nobody draws in time is nevertheless kept whole.
    EXPECT_EQ(service.pointIndex(), 4u);
    EXPECT_EQ(service.curDrawPoints()[4], kZigZag[5]);
    EXPECT_EQ(service.curTempPoints()->size(), 6u);

    // The note collector's own advance: keep the midpoint in slot 3, shift.
    service.saveCurDrawPoints({{0, 0}, {10, 20}, {20, 0}, {35, 10}});
    // Saving four points fills slots 0 to 3 and leaves point 5 in slot 4; (35, 10) is the middle
    // of point 2, (20, 0), and point 5, (50, 20). The shift then moves slots 3 and 4 to 0 and 1,
    // so the save has to come first. With the index at 1, three more moves fill the window again.
    service.freeCurDrawPoints();
    EXPECT_EQ(service.pointIndex(), 1u);
    EXPECT_EQ(service.curDrawPoints()[0], Point(35, 10));
    EXPECT_EQ(service.curDrawPoints()[1], kZigZag[5]);
    EXPECT_FALSE(service.canDrawStroke());
}

TEST_F(InkCapture, SavingWindowPointsCopiesAtMostFiveAndNoneChangesNothing) {
    service.addMouseDownPoint({1, 1});
    const StrokeWindow before = service.curDrawPoints();
    service.saveCurDrawPoints({});
    EXPECT_EQ(service.curDrawPoints(), before);
    // Seven points are given for five slots; the last two must be dropped rather than written past
    // the window.
    service.saveCurDrawPoints({{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}, {11, 12}, {13, 14}});
    const StrokeWindow expected = {Point{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}};
    EXPECT_EQ(service.curDrawPoints(), expected);
}

// ---- Ending a stroke ------------------------------------------------------------

struct EndCase {
    const char* name;
    // Set before pen down, since the mode also decides whether points are gathered at all.
    int64_t mode;
    size_t points;  // pen down and moves; pen up comes on top, elsewhere
    // Whether pen up calls the completion, which it does at most once.
    bool storesStroke;
    bool inPlace = false;  // every move where the pen went down
};

TEST_F(InkCapture, PenUpStoresStrokesThatMovedOrHaveMoreThanTwoPointsButNotThePenUpPoint) {
    const std::vector<EndCase> cases = {
        {"a click", StrokeDrawingService::kModeDraw, 1, false},
        {"a move that stays where the pen went down", StrokeDrawingService::kModeDraw, 2, false,
         true},
        {"a two-point flick", StrokeDrawingService::kModeDraw, 2, true},
        {"three points", StrokeDrawingService::kModeDraw, 3, true},
        {"a long stroke", StrokeDrawingService::kModeDraw, 8, true},
        {"a two-point eraser stroke", StrokeDrawingService::kModeErase, 2, true},
        {"the whole-stroke eraser", StrokeDrawingService::kModeRemove, 8, false},
    };
    // Far from every gathered point, so it would show up in the comparison of strokePoints if pen
    // up added it.
    const Point upPoint{999, 999};
    for (const EndCase& c : cases) {
        // The cases share one service, so each relies on the one before having left no points
        // behind, which the checks after pen up confirm.
        service.setMode(c.mode);
        const std::vector<Point> points =
            c.inPlace ? std::vector<Point>(c.points, kZigZag.front()) : firstPoints(c.points);
        service.addMouseDownPoint(points.front());
        for (size_t i = 1; i < points.size(); ++i) service.addMouseMovePoint(points[i]);
        // In this mode neither pen down nor the moves gather anything, so pen up finds no stroke
        // to store however long the gesture was.
        if (c.mode == StrokeDrawingService::kModeRemove) {
            EXPECT_FALSE(service.curTempPoints()) << c.name;
            EXPECT_EQ(service.pointIndex(), 0u) << c.name;
        }
        // A list rather than a single pointer, so that a completion called twice is noticed.
        std::vector<std::shared_ptr<StrokeModel>> made;
        service.addMouseUpPoint(upPoint,
                                [&](std::shared_ptr<StrokeModel> s) { made.push_back(s); });
        ASSERT_EQ(made.size(), c.storesStroke ? 1u : 0u) << c.name;
        EXPECT_FALSE(service.curTempPoints()) << c.name;
        EXPECT_EQ(service.pointIndex(), 0u) << c.name;
        if (!c.storesStroke) continue;
        EXPECT_EQ(made[0]->strokePoints, points) << c.name;
        EXPECT_EQ(made[0]->isErase, c.mode == StrokeDrawingService::kModeErase) << c.name;
        EXPECT_TRUE(made[0]->smoothDraw) << c.name;
    }
}

// Three points would be enough to be stored, but the mode at pen up decides, not the one the
// stroke began in. Pen up then neither hands the stroke over nor drops it, so the points remain
// until something else clears them.
TEST_F(InkCapture, PenUpInTheWholeStrokeEraserModeLeavesAStrokeStartedBefore) {
    service.addMouseDownPoint({0, 0});
    service.addMouseMovePoint({5, 5});
    service.addMouseMovePoint({9, 9});
    service.setMode(StrokeDrawingService::kModeRemove);
    bool called = false;
    service.addMouseUpPoint({1, 1}, [&](std::shared_ptr<StrokeModel>) { called = true; });
    EXPECT_FALSE(called);
    ASSERT_TRUE(service.curTempPoints());
    EXPECT_EQ(service.curTempPoints()->size(), 3u);
}

TEST_F(InkCapture, PenUpWithoutCompletionAndClearingBothDropTheStroke) {
    service.addMouseDownPoint({0, 0});
    service.addMouseMovePoint({5, 5});
    service.addMouseMovePoint({9, 9});
    // The stroke qualifies for storing, so the service has to test the completion before calling
    // it, and must drop the points even though nobody receives them.
    service.addMouseUpPoint({1, 1}, nullptr);
    EXPECT_FALSE(service.curTempPoints());

    service.addMouseDownPoint({0, 0});
    service.addMouseMovePoint({5, 5});
    service.clearDrawPoints();
    EXPECT_FALSE(service.curTempPoints());
    EXPECT_EQ(service.pointIndex(), 0u);
}

// A writing-board note collector: the same capture on an instance of its own.
class NoteCollector : public StrokeDrawingService {
protected:
    // The only difference from the board's service. It changes the colour and width a stroke is
    // stored with, not how points are gathered.
    bool collectsNoteStrokes() const override { return true; }
};

// Three points pass the rule for storing whatever their distance. The result is read right after
// pen up, so this relies on the completion being called before addMouseUpPoint returns; it is null
// if nothing was stored, which callers must check.
std::shared_ptr<StrokeModel> captureThreePoints(StrokeDrawingService& s) {
    std::shared_ptr<StrokeModel> made;
    s.addMouseDownPoint({0, 0});
    s.addMouseMovePoint({5, 5});
    s.addMouseMovePoint({9, 1});
    s.addMouseUpPoint({9, 1}, [&](std::shared_ptr<StrokeModel> stroke) { made = stroke; });
    return made;
}

// Both captures run under the same settings. The note takes the post-it colour and a fixed width
// of 1 although the pen is set to 3, while the kind, 2, is common to both. Kind 2 is set here
// because the fixture's 0 could pass for a default.
TEST_F(InkCapture, ABoardStrokeTakesThePenInForceAndTheNoteCollectorThePostItPenAndWidthOne) {
    PreferenceController::setPenType(2);
    const auto board = captureThreePoints(service);
    ASSERT_TRUE(board);
    EXPECT_EQ(board->penColor, kInkBlue);
    EXPECT_EQ(board->penSize, 3);
    EXPECT_EQ(board->penType, 2u);

    NoteCollector collector;
    const auto note = captureThreePoints(collector);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->penColor, kInkRed);
    EXPECT_EQ(note->penSize, 1.0);
    EXPECT_EQ(note->penType, 2u);
    EXPECT_NE(note->guid, board->guid);
}

// Each row checks two readings of the same settings against each other: the style given to the ink
// layer and the values stored with the stroke. If they drifted apart, a stroke would change its
// look once it is replayed.
struct PenInForceCase {
    const char* name;
    // Run after the fixture's settings are in place, so it needs to change only what the case is
    // about.
    std::function<void()> settings;
    InkStyle style;     // what a board hands its ink layer at pen down
    uint64_t penColor;  // what the stroke is stored with
    double penSize;
    uint64_t penType;
};

TEST_F(InkCapture, TheLiveStyleOfThePenInForceIsWhatItsStrokeIsStoredWith) {
    // Settings never stored read as the store's missing value, which neither
    // the drawing nor the stored stroke may take: colour and kind take 0,
    // the width the pen's default, since a stroke of width 0 shows nothing.
    const std::vector<PenInForceCase> cases = {
        {"the board pen", [] { PreferenceController::setPenType(2); },
         InkStyle{QColor("#1C6A9D"), 3, 2, kInkBlue}, kInkBlue, 3, 2},
        {"the post-it pen while note inking is on screen",
         [] { SXToolController::sharedInstance().setPostItInkingQuery([] { return true; }); },
         InkStyle{QColor("#FF0000"), 3, 0, kInkRed}, kInkRed, 3, 0},
        {"settings never stored",
         [] {
             // Replaces the store that SetUp has just filled, so that no pen value is present at
             // all.
             VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
         },
         InkStyle{QColor(Qt::transparent), InkStyle::kDefaultWidth, 0, 0}, 0,
         InkStyle::kDefaultWidth, 0},
    };
    for (const PenInForceCase& c : cases) {
        // This renews the settings but not the service, which is ready again because the previous
        // case ended with a pen up.
        SetUp();  // each case from the fixture's pen
        c.settings();
        EXPECT_EQ(InkStyle::penInForce(), c.style) << c.name;
        const auto stroke = captureThreePoints(service);
        // The tool controller is shared by the whole program, so the query is removed before the
        // assertion that may leave the test early. It must stay until the capture is done, because
        // the stroke takes its pen from it.
        SXToolController::sharedInstance().setPostItInkingQuery(nullptr);
        ASSERT_TRUE(stroke) << c.name;
        EXPECT_EQ(stroke->penColor, c.penColor) << c.name;
        EXPECT_EQ(stroke->penSize, c.penSize) << c.name;
        EXPECT_EQ(stroke->penType, c.penType) << c.name;
    }
}

// The two strokes are interleaved on purpose: if the window or the point list were shared between
// instances, the collector's points would raise the board's count above 1 or overwrite its slot 0.
TEST_F(InkCapture, TheNoteCollectorKeepsAWindowOfItsOwn) {
    NoteCollector collector;
    service.addMouseDownPoint({1, 1});
    collector.addMouseDownPoint({50, 50});
    collector.addMouseMovePoint({60, 60});
    ASSERT_TRUE(service.curTempPoints());
    EXPECT_EQ(service.curTempPoints()->size(), 1u);
    EXPECT_EQ(service.curDrawPoints()[0], Point(1, 1));
}

}  // namespace
