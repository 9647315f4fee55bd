// Board units: both conversions and their rounding, stroke-set frames and
// scaling, the ratio-keeping corner drag, and ratio rules whose reference is
// zero (stroke sets and stored note ink without a first outline).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "app/canvas/SXToolController+BoardUnits.h"
#include "app/canvas/ScreenWindowDrawingModel.h"
#include "platform/KeyedArchive.h"
#include "platform/layers/Layer.h"
#include "tests/support/WarningCapture.h"

namespace sx::test {
namespace {

using Units = SXToolControllerBoardUnits;

// Checks the arithmetic that carries ink between content points and board units, where a full
// board is 42000 by 29600. Most tests hand small inputs to the static functions of the units class
// and compare exact results, so a changed rounding or sign shows up as a wrong number. The
// functions returning strokes must build new ones, and two tests look at the input again
// afterwards to prove it. The last test goes through the archive instead, because there the
// mending of a missing first outline happens while a drawing model is being read.
std::shared_ptr<StrokeModel> strokeOf(std::vector<Point> points) {
    auto s = std::make_shared<StrokeModel>();
    s->strokePoints = std::move(points);
    s->penSize = 1;
    return s;
}

// Each axis is scaled on its own and y is turned over: 400 of 800 gives (800 - 400) / 800 * 29600
// = 14800. The -0.5 row tells rounding away from zero (-1) from rounding up (0). In the last row y
// alone could still be mapped, yet a zero width makes the whole result the origin.
TEST(BoardUnits, ContentPointsBecomeWholeBoardUnitsRoundedHalfAwayFromZero) {
    const struct {
        Point content;
        Size size;
        Point board;
    } cases[] = {
        // The bottom middle of the content layer is the board's lower edge
        // (board y grows downward), its top-left corner the board's origin.
        {{640, 0}, {1280, 800}, {21000, 29600}},
        {{0, 800}, {1280, 800}, {0, 0}},
        {{1280, 400}, {1280, 800}, {42000, 14800}},
        // A content layer as wide as the board: x maps one to one.
        {{20999.5, 0}, {42000, 29600}, {21000, 29600}},
        {{20999.49, 0}, {42000, 29600}, {20999, 29600}},
        {{-0.5, 29600}, {42000, 29600}, {-1, 0}},
        // No size, nothing to map onto.
        {{10, 10}, {0, 800}, {0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Units::boardPointFromPoint(c.content, c.size), c.board)
            << toString(c.content) << " on " << toString(c.size);
    }
}

// Bounds of 420 by 296 make one point exactly 100 board units, so x 21000 becomes 210 either way.
// Only y depends on the flag: board y 0 lands at 296 when turned over and stays 0 when not.
TEST(BoardUnits, BoardPointsMapOntoBoundsWithTheVerticalAxisTurnedOverOnRequest) {
    const Size bounds{420, 296};
    EXPECT_EQ(Units::pointFromBoardPoint({21000, 0}, bounds, true), (Point{210, 296}));
    EXPECT_EQ(Units::pointFromBoardPoint({21000, 0}, bounds, false), (Point{210, 0}));
    EXPECT_EQ(Units::pointFromBoardPoint({42000, 29600}, bounds, true), (Point{420, 0}));
}

TEST(BoardUnits, FetchedStrokesLandAtShiftPlusInsetsAndReportTheirTranslation) {
    auto root = std::make_shared<Layer>();
    root->setFrame(Rect(0, 0, 800, 600));
    auto target = std::make_shared<Layer>();
    target->setFrame(Rect(100, 50, 500, 400));
    root->addSublayer(target);

    const StrokeModelList strokes = {strokeOf({{0, 0}, {42000, 29600}})};
    // Starts at a value the call would not report here, so a callback that is never run fails the
    // check below.
    Point translation{-1, -1};
    const StrokeEdgeInsets insets{5, 7, 0, 0};
    const auto out = Units::fetchCurStrokeModels(strokes, *root, Rect(0, 0, 420, 296), *target,
                                                 insets, {3, 4}, true, [&](double dx, double dy) {
                                                     translation = {dx, dy};
                                                 });
    ASSERT_EQ(out.size(), 1u);
    // Mapped: (0, 296) and (420, 0); in the target, less its origin:
    // (-100, 246) and (320, -50); the smallest corner moves to (3+7, 4+5).
    EXPECT_EQ(out[0]->strokePoints, (std::vector<Point>{{10, 305}, {430, 9}}));
    // The reported translation is the smallest corner minus the place it went to, the opposite
    // sign of the move itself: -100 - 10 = -110 and -50 - 9 = -59. Adding it to a returned point
    // leads back to the target's coordinates, as 10 - 110 = -100.
    EXPECT_EQ(translation, (Point{-110, -59}));
    EXPECT_EQ(strokes[0]->strokePoints, (std::vector<Point>{{0, 0}, {42000, 29600}}))
        << "the input is left as it was";
    EXPECT_EQ(out[0]->guid, strokes[0]->guid);

    // Source and target are the same layer here, with no insets and no shift, so only the scaling
    // by 100 is left. The y axis is not turned over on this path: (0, 0) stays at the origin
    // instead of going to (0, 296).
    const auto flat =
        Units::fetchSVGCurStrokeModels(strokes, *root, Rect(0, 0, 420, 296), *root, {}, {});
    EXPECT_EQ(flat[0]->strokePoints, (std::vector<Point>{{0, 0}, {420, 296}}));
}

// The frame spans all strokes together, not each one: x runs from 4200 to 42000 and y from 100 to
// 29600, giving 37800 by 29500. The smallest y comes from the second point of the first stroke, so
// looking at first points alone would miss it.
TEST(BoardUnits, StrokeFramesCoverEveryPointAndCentreInTheBounds) {
    const StrokeModelList strokes = {strokeOf({{4200, 2960}, {8400, 100}}),
                                     strokeOf({{42000, 29600}})};
    EXPECT_EQ(Units::estimateStrokeFrameFromStrokeModels(strokes), Rect(4200, 100, 37800, 29500));
    EXPECT_EQ(Units::estimateStrokeSizeFromStrokeModels(strokes), (Size{37800, 29500}));

    // A stroke spanning the whole board fills the 640 by 400 bounds, and insets then push the
    // frame outward: 10 on each side moves the origin to -10 and adds 20 to both lengths.
    const StrokeModelList whole = {strokeOf({{0, 0}, {42000, 29600}})};
    EXPECT_EQ(Units::estimateStrokeFrameFromStrokeModels(whole, Rect(0, 0, 640, 400),
                                                         StrokeEdgeInsets::all(10)),
              Rect(-10, -10, 660, 420));

    // No point at all: a zero frame, not the extremes a search starts from.
    EXPECT_EQ(Units::estimateStrokeFrameFromStrokeModels({}), Rect());
    EXPECT_EQ(Units::estimateStrokeFrameFromStrokeModels({strokeOf({})}), Rect());
}

// The smallest corner (10, 20) is taken off before scaling and goes to the given origin. The
// second point is (20, 40) away from it, which scales to (40, 20) and ends at (140, 220). Scaling
// the raw coordinates would also move the ink by its old position.
TEST(BoardUnits, ScaledStrokesAreMeasuredFromTheirSmallestCorner) {
    const StrokeModelList strokes = {strokeOf({{10, 20}, {30, 60}})};
    const auto out = Units::scaleStrokeModels(strokes, 2, 0.5, {100, 200});
    EXPECT_EQ(out[0]->strokePoints, (std::vector<Point>{{100, 200}, {140, 220}}));
    EXPECT_EQ(strokes[0]->strokePoints, (std::vector<Point>{{10, 20}, {30, 60}}));
}

// The larger movement drives and the other is worked out from the 2 to 1 ratio, with the corner
// giving its sign. Raw distances are compared, without regard to the sides: in the tie, 10 along
// the 200 side still wins over 10 along the 100 side and dy becomes 10 / 2. Sizes count without
// their sign, so -30 wins over 4.
TEST(BoardUnits, CornerDragsKeepTheObjectsRatio) {
    const struct {
        uint64_t corner;
        double dx, dy, width, height;
        double wantX, wantY;
    } cases[] = {
        {1, 10, 10, 200, 100, 10, -5},   // a tie: dx drives
        {0, 10, 10, 200, 100, 10, 5},    // corners 0 and 2 rise to the right
        {2, 2, 10, 200, 100, 20, 10},    // dy larger: dy drives
        {3, -2, 10, 200, 100, -20, 10},  // corner 3 falls to the right
        {1, -30, 4, 200, 100, -30, 15}, {2, 6, 2, 0, 100, 6, 2},  // no width: left as it is
    };
    for (const auto& c : cases) {
        // The call rewrites both values through references, so each row is copied first.
        double dx = c.dx, dy = c.dy;
        Units::scaleRatioForDx(dx, dy, c.width, c.height, c.corner);
        EXPECT_EQ(dx, c.wantX) << "corner " << c.corner << " (" << c.dx << ", " << c.dy << ")";
        EXPECT_EQ(dy, c.wantY) << "corner " << c.corner << " (" << c.dx << ", " << c.dy << ")";
    }
}

// A factor of 1 leaves a size alone, so a ratio that cannot be formed changes nothing. An infinite
// reference must give 1 as well, where plain division would give 0 and collapse the ink.
TEST(BoardUnits, RatiosWithAZeroReferenceAreOne) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(Units::scaleFactor(300, 150), 2);
    EXPECT_EQ(Units::scaleFactor(300, 0), 1);
    EXPECT_EQ(Units::scaleFactor(0, 0), 1);
    EXPECT_EQ(Units::scaleFactor(300, inf), 1);
    EXPECT_EQ(Units::scaleFactor(std::nan(""), 10), 1);
}

// The second row has an outline that is present but useless: all x values are 10, so its width is
// 0 although its height is 280. Both rows must come back with the current edge points as their
// first outline.
TEST(BoardUnits, StoredNoteInkWithoutItsFirstOutlineIsMendedWhenRead) {
    auto model = ScreenWindowDrawingModel::drawingModelFromFirstPoint(
        {10, 300}, {410, 20}, DrawingObjectType::NoteInk, QImage(), false, 0);
    model->strokeModels = {strokeOf({{0, 0}, {42000, 29600}})};
    const auto placed = model->edgePoints;
    const auto allowed = ScreenWindowDrawingModel::archiveClasses();
    const struct {
        const char* name;
        std::vector<Point> initEdgePoints;
    } cases[] = {
        {"no first outline", {}},
        {"a first outline of no width", {{10, 20}, {10, 20}, {10, 300}, {10, 300}}},
    };
    for (const auto& c : cases) {
        model->initEdgePoints = c.initEdgePoints;
        // Made anew for each row, so the warning from the first cannot satisfy the check of the
        // second.
        WarningCapture warnings;
        auto read = KeyedUnarchiver::unarchive<ScreenWindowDrawingModel>(
            KeyedArchiver::archivedData(*model), allowed);
        ASSERT_TRUE(read) << c.name;
        EXPECT_EQ(read->initEdgePoints, placed) << c.name;
        EXPECT_TRUE(warnings.contains("without the outline it was placed with")) << c.name;
        // Equal frames mean that ink scaled by current over first size starts at a ratio of 1.
        EXPECT_EQ(read->coverFrameBetweenInitPoins(), read->coverFrameBetweenPoins()) << c.name;
    }

    // Other kinds keep what was stored.
    auto rect = ScreenWindowDrawingModel::drawingModelFromFirstPoint(
        {10, 300}, {410, 20}, DrawingObjectType::Rectangle, QImage(), false, 0);
    rect->initEdgePoints.clear();
    auto read = KeyedUnarchiver::unarchive<ScreenWindowDrawingModel>(
        KeyedArchiver::archivedData(*rect), allowed);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->initEdgePoints.empty());
}

}  // namespace
}  // namespace sx::test
