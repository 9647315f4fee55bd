// The factory of canvas objects and the outline geometry: corners, the square
// constraint, the 45-degree snap, side moving, hit tests and frames.

#include <gtest/gtest.h>

#include <QWidget>
#include <cmath>
#include <numbers>

#include "app/canvas/SXToolController+Geometry.h"
#include "app/canvas/ScreenWindowDrawingModel.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "platform/Screens.h"
#include "platform/SettingsDomain.h"

using namespace sx;
using Geometry = SXToolControllerGeometry;
using Points = std::vector<Point>;
using Type = DrawingObjectType;

namespace {

// Stands for "no index" throughout: no grabbed point, no side near enough, no corner hit. It also
// serves as an out-of-range index that the moving methods must ignore.
constexpr uint64_t kNone = kNotFoundIndex;

std::string describe(const Points& points) {
    std::string out;
    for (const Point& p : points) out += toString(p) + " ";
    return out;
}

// The tolerance absorbs the rounding of square roots, sines and divisions. Results made of sums or
// of scaling by powers of two are compared exactly with EXPECT_EQ instead.
void expectNear(Point actual, Point expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-9) << what;
}

void expectNear(const Points& actual, const Points& expected, const std::string& what) {
    // The sizes must agree before the loop indexes expected[i]. A failed ASSERT in a helper leaves
    // the helper alone, so the calling test goes on with its next case.
    ASSERT_EQ(actual.size(), expected.size()) << what << ": " << describe(actual);
    for (size_t i = 0; i < actual.size(); ++i)
        expectNear(actual[i], expected[i], what + " point " + std::to_string(i));
}

// Sets the type and the current outline and nothing else. A test that depends on the initial
// outline, the recorded outline or the grabbed point has to set it on the returned model first.
ScreenWindowDrawingModel withOutline(Points points, Type type = Type::Rectangle) {
    ScreenWindowDrawingModel model;
    model.drawingObjectType = type;
    model.edgePoints = std::move(points);
    return model;
}

// The settings that new objects take their width and colour from.
class DrawingModelFactory : public ::testing::Test {
protected:
    // The fresh settings domain has to be in place before the setters run, so that the values go
    // there and not into the settings shared before. The two colours differ, 7 and 21, so a test
    // can tell which of them an object took.
    void SetUp() override {
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        PreferenceController::setPenSize(3);
        PreferenceController::setPenColor(7);
        PreferenceController::setPostItNotePenColor(21);
    }
    // Both the inking query and the settings domain are shared by the whole process and outlive
    // the fixture. Left in place, a query that answers true would give objects made by later tests
    // the post-it colour.
    void TearDown() override {
        SXToolController::sharedInstance().setPostItInkingQuery(nullptr);
        VXSettingsController::setSharedDomainForTesting(nullptr);
    }
};

// A rectangular outline starts at the smallest x and y and goes round by way of the largest x,
// whichever way the drag went. The corners are floored: a drag from (10.7, 20.2) to (5.3, 40.9)
// spans 5 to 10 and 20 to 40, and the first point, now (10, 20), is found at index 1. Lines and
// arrows keep their two points unrounded and in order, with the first one grabbed.
TEST_F(DrawingModelFactory, OutlinesAndGrabbedPoints) {
    struct Case {
        const char* name;
        Point first, second;
        Type type;
        // With the square flag the longer side sets both lengths, and the second point moves while
        // the first stays. From (0, 0) to (30, -10) the height grows from 10 to 30 on the same
        // side, so y runs from -30 to 0. The table shows the flag at work for rectangles and
        // circles and ignored for handwriting, pictures and lines.
        bool square;
        Points outline;
        // Index in the outline of the point where the drag began. It depends on the direction of
        // the drag: the same rectangle gives 1 or 3 depending on which corner came first.
        uint64_t grabbed;
    } cases[] = {
        {"rectangle dragged left and up",
         {10.7, 20.2},
         {5.3, 40.9},
         Type::Rectangle,
         false,
         {{5, 20}, {10, 20}, {10, 40}, {5, 40}},
         1},
        {"rectangle dragged right and down",
         {5.3, 40.9},
         {10.7, 20.2},
         Type::Rectangle,
         false,
         {{5, 20}, {10, 20}, {10, 40}, {5, 40}},
         3},
        {"negative corners floor downward",
         {-0.5, -1.5},
         {2.5, 1},
         Type::Text,
         false,
         {{-1, -2}, {2, -2}, {2, 1}, {-1, 1}},
         0},
        {"square rectangle, wider than high",
         {0, 0},
         {30, -10},
         Type::Rectangle,
         true,
         {{0, -30}, {30, -30}, {30, 0}, {0, 0}},
         3},
        {"square circle, higher than wide",
         {0, 0},
         {10, 25},
         Type::Circle,
         true,
         {{0, 0}, {25, 0}, {25, 25}, {0, 25}},
         0},
        {"square circle, left of the first point",
         {0, 0},
         {-5, 20},
         Type::Circle,
         true,
         {{-20, 0}, {0, 0}, {0, 20}, {-20, 20}},
         1},
        {"square, equal sides keep y's side",
         {0, 0},
         {-8, 8},
         Type::Rectangle,
         true,
         {{-8, 0}, {0, 0}, {0, 8}, {-8, 8}},
         1},
        {"handwriting ignores the square flag",
         {0, 0},
         {30, -10},
         Type::Handwriting,
         true,
         {{0, -10}, {30, -10}, {30, 0}, {0, 0}},
         3},
        {"picture ignores the square flag",
         {0, 0},
         {30, -10},
         Type::Image,
         true,
         {{0, -10}, {30, -10}, {30, 0}, {0, 0}},
         3},
        {"line keeps its points", {0, 0}, {10, 0}, Type::Line, true, {{0, 0}, {10, 0}}, 0},
        {"arrow keeps its points unrounded",
         {0.5, 1.5},
         {10.25, -3.75},
         Type::Arrow,
         false,
         {{0.5, 1.5}, {10.25, -3.75}},
         0},
        {"double arrow", {3, 3}, {-3, -3}, Type::DoubleArrow, false, {{3, 3}, {-3, -3}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = ScreenWindowDrawingModel::drawingModelFromFirstPoint(c.first, c.second, c.type,
                                                                          {}, c.square, 2);
        EXPECT_EQ(model->edgePoints, c.outline) << describe(model->edgePoints);
        // The initial and the recorded outline start out equal to the current one. This is what
        // lets the last check of the loop expect a new object to count as unchanged.
        EXPECT_EQ(model->initEdgePoints, c.outline);
        EXPECT_EQ(model->lastEdgePoints, c.outline);
        EXPECT_EQ(model->touchPointIndex, c.grabbed);
        EXPECT_EQ(model->drawingObjectType, c.type);
        EXPECT_EQ(model->penSize, 3);
        EXPECT_EQ(model->lastPenSize, 3);
        EXPECT_EQ(model->penColor, 7u);
        EXPECT_EQ(model->lastPenColor, 7u);
        EXPECT_EQ(model->pageIndex, 2u);
        EXPECT_FALSE(model->hasChangeEdgeOrStroke());
    }
}

TEST_F(DrawingModelFactory, NewObjectsAndSnapshots) {
    // Built directly and not through the factory: it has an identifier of its own but no outline,
    // no strokes and no grabbed point.
    ScreenWindowDrawingModel plain;
    EXPECT_TRUE(isStrictGuid(plain.guid));
    EXPECT_EQ(plain.touchPointIndex, kNone);
    EXPECT_EQ(plain.displayStringFontSize, 24);
    EXPECT_TRUE(plain.edgePoints.empty() && plain.strokeModels.empty());

    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    auto withPicture = ScreenWindowDrawingModel::drawingModelFromFirstPoint(
        {0, 0}, {4, 4}, Type::BoardImage, picture, false, 0);
    // QImage compares by content, so this holds whether the model shares the picture or keeps a
    // copy of it.
    EXPECT_EQ(withPicture->contentImage, picture);
    EXPECT_NE(withPicture->guid, plain.guid);

    // While note inking is on screen, new objects take the post-it pen colour.
    SXToolController::sharedInstance().setPostItInkingQuery([] { return true; });
    auto noteObject = ScreenWindowDrawingModel::drawingModelFromFirstPoint(
        {0, 0}, {4, 4}, Type::Rectangle, {}, false, 0);
    // 21 is the post-it colour stored by SetUp, while the ordinary pen colour is still 7. The
    // recorded colour has to follow the current one, or the new object would start with two
    // different colours.
    EXPECT_EQ(noteObject->penColor, 21u);
    EXPECT_EQ(noteObject->lastPenColor, 21u);

    // A snapshot copies outlines, shares the (immutable) strokes and keeps
    // the identifier.
    auto stroke = std::make_shared<StrokeModel>();
    stroke->strokePoints = {{1, 1}};
    const Points outline{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // The recorded lists come before the current ones: {stroke} ends up in lastStrokeModels and
    // {stroke, stroke} in strokeModels. The different lengths, and the lone point (5, 5) for the
    // recorded outline, would show up any swap of these arguments.
    auto snapshot = ScreenWindowDrawingModel::screenWindowDrawingModelWithGuid(
        plain.guid, outline, {{5, 5}}, outline, {stroke}, {stroke, stroke});
    EXPECT_EQ(snapshot->guid, plain.guid);
    EXPECT_EQ(snapshot->lastEdgePoints, (Points{{5, 5}}));
    EXPECT_EQ(snapshot->edgePoints, outline);
    ASSERT_EQ(snapshot->strokeModels.size(), 2u);
    EXPECT_EQ(snapshot->strokeModels[0], stroke);
    EXPECT_EQ(snapshot->strokeModels[1], stroke);
    ASSERT_EQ(snapshot->lastStrokeModels.size(), 1u);
    EXPECT_EQ(snapshot->lastStrokeModels[0], stroke);
    // The grabbed point is not among the arguments, so a snapshot starts without one.
    EXPECT_EQ(snapshot->touchPointIndex, kNone);
    EXPECT_EQ(snapshot->displayStringFontSize, 24);

    EXPECT_EQ(
        ScreenWindowDrawingModel::screenWindowDrawingModelWithGuid("", {}, {}, {}, {}, {})->guid,
        "");

    // A deep copy shares no stroke.
    plain.strokeModels = {stroke};
    auto copy = plain.copyDrawingModel();
    EXPECT_EQ(copy->guid, plain.guid);
    ASSERT_EQ(copy->strokeModels.size(), 1u);
    // The pointers are compared here and the points on the next line: a separate stroke with equal
    // contents. A snapshot, by contrast, holds the very same stroke objects.
    EXPECT_NE(copy->strokeModels[0], stroke);
    EXPECT_EQ(copy->strokeModels[0]->strokePoints, stroke->strokePoints);
}

// The raw numbers pin down which value belongs to which kind. In this table both handwriting (1)
// and the picture kinds (8, 9 and 10) also count as rectangular, while 0, 3, 4, 7 and 11 belong to
// none of the three groups.
TEST(DrawingObjectKinds, Predicates) {
    struct Case {
        uint64_t type;
        bool rectangle, handwriting, image;
    } cases[] = {
        {0, false, false, false},     {1, true, true, false},   {2, true, false, false},
        {3, false, false, false},     {4, false, false, false}, {5, true, false, false},
        {6, true, false, false},      {7, false, false, false}, {8, true, false, true},
        {9, true, false, true},       {10, true, false, true},  {11, false, false, false},
        {kNone, false, false, false},
    };
    for (const Case& c : cases) {
        // The cast lets the table hold a number such as kNone, which the predicates must answer
        // with false.
        const auto type = static_cast<DrawingObjectType>(c.type);
        EXPECT_EQ(Geometry::hasRectangleForDrawingObjectType(type), c.rectangle) << c.type;
        EXPECT_EQ(Geometry::handwritingDrawingObjectType(type), c.handwriting) << c.type;
        EXPECT_EQ(Geometry::imageObjectForDrawingObjectType(type), c.image) << c.type;
    }
}

// The step is added to the moving point first, then the line is turned to the next multiple of 45
// degrees on the drag side, if that is close, and its length is kept. (10, 1) plus (0, 8) gives
// (10, 9), about 42 degrees and 13.45 long. It turns up to 45, so both coordinates become 13.45 *
// 0.7071, about 9.51. In these cases turns below 6 degrees are made, while those of 29 or more
// leave the point where the step put it.
TEST(OutlineGeometry, Step45SnapTurnsTowardsTheDragSide) {
    // Lengths of the line after the step: 101 is 10² + 1², 181 is 10² + 9², 122 is 11² + 1² and
    // 244 is 10² + 12². A snap changes the direction and must keep these lengths.
    const double r101 = std::sqrt(101.0), r181 = std::sqrt(181.0), r122 = std::sqrt(122.0);
    const double r244 = std::sqrt(244.0);
    // Sine and cosine of 45 degrees. Multiplied by a length it gives both coordinates of a point
    // on a diagonal.
    const double h = std::numbers::sqrt2 / 2;
    // The outline is (0, 0) and `end`; the grabbed point is index 0, so the
    // point after it, `end`, is the one that moves.
    struct Case {
        const char* name;
        Point end;
        double dx, dy;
        Point expected;
    } cases[] = {
        {"first quadrant, no step: down to 0", {10, 1}, 0, 0, {r101, 0}},
        {"first quadrant, up but 45 too far", {10, 1}, 0, 1, {10, 2}},
        {"first quadrant, up to 45", {10, 1}, 0, 8, {r181 * h, r181 * h}},
        {"first quadrant, left counts as up", {10, 1}, -1, 8, {9, 9}},
        {"fourth quadrant, down but -45 too far", {10, 1}, 0, -2, {10, -1}},
        {"fourth quadrant, down to -45", {10, 1}, 0, -10, {r181 * h, -r181 * h}},
        {"fourth quadrant, right turns up to 0", {10, 1}, 1, -2, {r122, 0}},
        {"second quadrant, left turns up to 180", {10, 1}, -20, 0, {-r101, 0}},
        {"second quadrant, no step: down to 135", {-10, 9}, 0, 0, {-r181 * h, r181 * h}},
        {"third quadrant, down to -135", {-10, -12}, 0, 0, {-r244 * h, -r244 * h}},
        {"third quadrant, up but -90 too far", {-10, -12}, 0, -6, {-10, -18}},
        {"on the y axis, nothing to snap", {10, 1}, -10, 4, {0, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = withOutline({{0, 0}, c.end}, Type::Line);
        model.touchPointIndex = 0;
        // The second point passed here, (77, 77), shows up in no expected result: with a valid
        // grabbed index the moving end comes from the outline plus the step.
        expectNear(model.rotateStep45AngleForFirstPoint({0, 0}, {77, 77}, c.dx, c.dy), c.expected,
                   c.name);
    }
    // Without a grabbed point the second point is the answer.
    auto model = withOutline({{0, 0}, {10, 1}}, Type::Line);
    EXPECT_EQ(model.rotateStep45AngleForFirstPoint({0, 0}, {7, 8}, 1, 1), (Point{7, 8}));
    // Index 2 is one past the end of a two-point outline. It is treated like no grab at all: the
    // second point comes back as given, without the step (1, 1).
    model.touchPointIndex = 2;
    EXPECT_EQ(model.rotateStep45AngleForFirstPoint({0, 0}, {7, 8}, 1, 1), (Point{7, 8}));
}

// Side i runs from point i to the next one, and the last side closes the outline. Just the part of
// the step along the side's normal counts, and the two ends slide along the neighbouring sides.
// For the diamond's side from (0, 0) to (10, 10), a step of (0, -2) has the normal part (1, -1),
// so the ends become (1, -1) and (11, 9). In the triangle the same step puts the base at y = -2,
// where the slanted neighbours are met at x = -1 and x = 11.
TEST(OutlineGeometry, MovingASideKeepsItsNeighbours) {
    const Points square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // Its sides meet at right angles but lie at 45 degrees to the axes, so the ends move exactly
    // by the normal part of the step.
    const Points diamond{{0, 0}, {10, 10}, {0, 20}, {-10, 10}};
    struct Case {
        const char* name;
        Points outline;
        // Values past the last side, such as 4 for a square, must leave the outline untouched. A
        // neighbour of zero length gives no direction to slide along, so the end it shares with
        // the side stays where it is.
        uint64_t side;
        double dx, dy;
        Points expected;
    } cases[] = {
        {"vertical side, x only", square, 1, 5, 3, {{0, 0}, {15, 0}, {15, 10}, {0, 10}}},
        {"horizontal side, y only", square, 0, 4, -2, {{0, -2}, {10, -2}, {10, 10}, {0, 10}}},
        {"closing side", square, 3, -3, 7, {{-3, 0}, {10, 0}, {10, 10}, {-3, 10}}},
        {"side out of range", square, 4, 5, 5, square},
        {"no step", square, 1, 0, 0, square},
        {"slanted side, step along its normal",
         diamond,
         0,
         2,
         -2,
         {{2, -2}, {12, 8}, {0, 20}, {-10, 10}}},
        {"slanted side, step straight down",
         diamond,
         0,
         0,
         -2,
         {{1, -1}, {11, 9}, {0, 20}, {-10, 10}}},
        {"slanted side, step along the side", diamond, 0, 3, 3, diamond},
        {"slanted side between horizontal ones",
         {{0, 0}, {10, 0}, {14, 10}, {4, 10}},
         1,
         5,
         0,
         {{0, 0}, {15, 0}, {19, 10}, {4, 10}}},
        {"collapsed neighbour stays",
         {{0, 0}, {10, 10}, {0, 20}, {0, 0}},
         0,
         2,
         -2,
         {{0, 0}, {12, 8}, {0, 20}, {0, 0}}},
        {"triangle", {{0, 0}, {10, 0}, {5, 10}}, 0, 0, -2, {{-1, -2}, {11, -2}, {5, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = withOutline(c.outline);
        // The touch point (1000, 1000) lies far from every outline in the table, and the expected
        // points show no trace of it: the move is governed by the side and the step.
        model.movingEdgeFromLineIndex(c.side, {1000, 1000}, c.dx, c.dy);
        expectNear(model.edgePoints, c.expected, c.name);
    }
}

TEST(OutlineGeometry, MovingPointsAndOutlines) {
    auto line = withOutline({{0, 0}, {10, 0}}, Type::Line);
    // The values are a step added to the point, not a new position: (10, 0) becomes (12, 3).
    line.updateEdgePointsForIndex(1, 2, 3);
    EXPECT_EQ(line.edgePoints, (Points{{0, 0}, {12, 3}}));
    line.updateEdgePointsForIndex(0, -1, 0);
    EXPECT_EQ(line.edgePoints, (Points{{-1, 0}, {12, 3}}));
    // 2 is the first index past the end and kNone the marker for no index. Both must be ignored,
    // since the index goes into a two-element outline.
    for (uint64_t outside : {uint64_t{2}, kNone}) {
        line.updateEdgePointsForIndex(outside, 5, 5);
        EXPECT_EQ(line.edgePoints, (Points{{-1, 0}, {12, 3}}));
    }
    // This overload takes no index and moves the whole outline by the step, which keeps its shape.
    line.updateEdgePointsForDx(0.5, -1);
    EXPECT_EQ(line.edgePoints, (Points{{-0.5, -1}, {12.5, 2}}));
    line.setLayerEdgePoints({});
    EXPECT_TRUE(line.edgePoints.empty());

    // The grab follows floored coordinates and stays when nothing matches.
    auto rect = withOutline({{5, 20}, {10, 20}, {10, 40}, {5, 40}});
    // (10.99, 40.01) floors to (10, 40), the point at index 2. (11, 40) below equals no point, and
    // the earlier index survives.
    rect.findAndSaveFirstDownPoint({10.99, 40.01});
    EXPECT_EQ(rect.touchPointIndex, 2u);
    rect.findAndSaveFirstDownPoint({11, 40});
    EXPECT_EQ(rect.touchPointIndex, 2u);
}

// The distance is measured to the side as a segment, so beyond a corner it is the distance to that
// corner. Up to and including 25 counts, and of equal distances the later side wins. (110, 120) is
// about 22.4 from the corner (100, 100), which sides 1 and 2 share, so the answer is 2. (120, 120)
// is about 28.3 away and finds nothing.
TEST(OutlineGeometry, NearestSide) {
    const Points square{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    struct Case {
        const char* name;
        Points points;
        Point touch;
        // A two-point line is walked there and back, so sides 0 and 1 cover the same segment and
        // the tie gives 1. A single point forms one side of zero length, with index 0.
        uint64_t side;
    } cases[] = {
        {"near the bottom", square, {50, 10}, 0},
        {"near the right", square, {95, 50}, 1},
        {"outside, near the right", square, {120, 50}, 1},
        {"25 points away counts", square, {50, -25}, 0},
        {"just beyond 25", square, {50, -25.5}, kNone},
        {"in the middle", square, {50, 50}, kNone},
        {"far outside the right", square, {130, 50}, kNone},
        {"corner tie goes to the later side", square, {5, 5}, 3},
        {"beyond a corner: distance to the end, later side wins", square, {-10, -10}, 3},
        {"beyond the top right corner", square, {110, 120}, 2},
        {"beyond a corner and too far", square, {120, 120}, kNone},
        {"no points", {}, {0, 0}, kNone},
        {"one point", {{10, 10}}, {20, 10}, 0},
        {"diagonal line, both ways", {{0, 0}, {100, 100}}, {50, 60}, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScreenWindowDrawingModel::lineIndexForPoints(c.points, c.touch), c.side)
            << c.name;
    }
    // The member function gives the same answer for the model's own outline as the static one does
    // for a list.
    EXPECT_EQ(withOutline(square).lineIndexForTouchPoint({95, 50}), 1u);
}

// Around each point lies a square reaching 12 to either side, with the lower bounds included and
// the upper ones excluded. So (-12, -12) hits the corner at the origin but (12, 12) does not, and
// (88, -12) is just inside the square around (100, 0).
TEST(OutlineGeometry, HitEdges) {
    const auto square = withOutline({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    struct Case {
        Point touch;
        uint64_t index;
    } cases[] = {
        {{5, 5}, 0},    {{-12, -12}, 0},   {{11.9, 11.9}, 0}, {{12, 12}, kNone},
        {{95, 105}, 2}, {{50, 50}, kNone}, {{112, 0}, kNone}, {{88, -12}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(square.indexHitEdgeForTouchPoint(c.touch), c.index) << toString(c.touch);
    // Overlapping squares: the last point wins.
    EXPECT_EQ(withOutline({{0, 0}, {10, 0}}).indexHitEdgeForTouchPoint({5, 0}), 1u);
    EXPECT_EQ(withOutline({}).indexHitEdgeForTouchPoint({0, 0}), kNone);
}

// The origin of a frame is the floored minimum, while the size is the whole part of the unrounded
// extent. From -10.5 to -3.2 the origin is -11 and the width 7, from 7.3. From -20.5 to -4.9 the
// origin is -21 and the height 15, from 15.6. Flooring both ends before subtracting would give a
// height of 16.
TEST(OutlineGeometry, FramesAndExtremes) {
    struct Case {
        const char* name;
        Points points;
        Rect frame;
    } cases[] = {
        {"no points", {}, Rect()},
        {"wholly below and left of the origin",
         {{-10.5, -20.5}, {-3.2, -4.9}},
         Rect(-11, -21, 7, 15)},
        {"mixed", {{1.5, 2.5}, {10.9, -3.1}, {4, 8}}, Rect(1, -4, 9, 11)},
        {"one point", {{3.7, 4.2}}, Rect(3, 4, 0, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Geometry::coverFrameBetweenPoins(c.points), c.frame) << c.name;

    auto model = withOutline({{-10.5, -20.5}, {-3.2, -4.9}});
    // Differs from the current outline, so that the two frame methods can be seen to read
    // different lists.
    model.initEdgePoints = {{0, 0}, {2, 2}};
    EXPECT_EQ(model.coverFrameBetweenPoins(), Rect(-11, -21, 7, 15));
    EXPECT_EQ(model.coverFrameBetweenInitPoins(), Rect(0, 0, 2, 2));
    // The y axis points up, so the top left point joins the smallest x with the largest y. Neither
    // result has to be a point of the outline.
    EXPECT_EQ(model.topLeftPoint(), (Point{-10.5, -4.9}));
    EXPECT_EQ(model.bottomRightPoint(), (Point{-3.2, -20.5}));
    expectNear(model.centerOfPoints(), {-6.85, -12.7}, "centre");

    // With no points the running extremes keep their starting values: the largest double for a
    // minimum and its negative for a maximum. A caller has to expect these from an empty outline.
    // numeric_limits::min would not do for the maximum, as it is a small positive number.
    const double big = std::numeric_limits<double>::max();
    const auto empty = withOutline({});
    EXPECT_EQ(empty.topLeftPoint(), (Point{big, -big}));
    EXPECT_EQ(empty.bottomRightPoint(), (Point{-big, big}));
    // An empty outline has no points to take a centre from, and the answer is the origin and not a
    // division by zero.
    EXPECT_EQ(empty.centerOfPoints(), (Point{0, 0}));
    EXPECT_EQ(empty.visibleStrokeFrame(), Rect());

    auto a = std::make_shared<StrokeModel>();
    a->strokePoints = {{-5, -5}, {0, 1}};
    auto b = std::make_shared<StrokeModel>();
    b->strokePoints = {{20.5, 3}};
    // An empty stroke between two filled ones must add nothing and must not reset the extremes
    // found so far. The others span -5 to 20.5 and -5 to 3, which gives 25 by 8. The model's
    // outline, which starts at -10.5, plays no part.
    auto noPoints = std::make_shared<StrokeModel>();
    model.strokeModels = {a, noPoints, b};
    EXPECT_EQ(model.visibleStrokeFrame(), Rect(-5, -5, 25, 8));
}

TEST(OutlineGeometry, RecordingChanges) {
    auto model = withOutline({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    // Recording makes the current outline the one later changes are measured against. Without this
    // call the model would be compared with whatever was recorded before.
    model.recordCurEdgePoints();
    EXPECT_FALSE(model.hasChangeEdgeOrStroke());
    // The next double above 10 is the smallest change possible there, and a comparison with a
    // tolerance would miss it.
    model.edgePoints[2].x = std::nextafter(10.0, 11.0);
    EXPECT_TRUE(model.hasChangeEdgeOrStroke()) << "compared exactly";
    model.recordCurEdgePoints();
    EXPECT_FALSE(model.hasChangeEdgeOrStroke());
    model.edgePoints.pop_back();
    EXPECT_TRUE(model.hasChangeEdgeOrStroke());
    // The removed point has to be recorded first. Otherwise the outline would still count as
    // changed, and the check after the added stroke would pass whatever the strokes did.
    model.recordCurEdgePoints();

    auto stroke = std::make_shared<StrokeModel>();
    model.strokeModels.push_back(stroke);
    EXPECT_TRUE(model.hasChangeEdgeOrStroke());
    model.checkRecordStrokeModels();
    EXPECT_FALSE(model.hasChangeEdgeOrStroke());
    ASSERT_EQ(model.lastStrokeModels.size(), 1u);
    EXPECT_EQ(model.lastStrokeModels[0], stroke) << "the stroke itself is recorded, shared";

    // Equal counts: nothing is recorded again.
    const auto recorded = model.lastStrokeModels[0];
    // Puts another stroke in the place of the first, so the count stays at 1. Strokes are recorded
    // again when the counts differ, and therefore the earlier stroke remains in the recorded list.
    model.strokeModels[0] = std::make_shared<StrokeModel>();
    model.checkRecordStrokeModels();
    EXPECT_EQ(model.lastStrokeModels[0], recorded);
}

// Points are multiplied per axis: with the factors 2 and 0.5, (3, 4) becomes (6, 2). The current,
// initial and recorded outlines must be scaled together, or a resized object would seem to have
// been edited. Both factors are powers of two, so the results can be compared exactly.
TEST(OutlineGeometry, ScalingKeepsWidthsAndScalesOnlyHandwritingStrokes) {
    for (Type type : {Type::Handwriting, Type::NoteInk}) {
        auto model = withOutline({{1, 2}, {3, 4}}, type);
        model.initEdgePoints = {{1, 1}};
        model.lastEdgePoints = {{2, 2}};
        model.penSize = 5;
        model.currentAngle = 0.5;
        auto stroke = std::make_shared<StrokeModel>();
        stroke->strokePoints = {{10, 10}};
        auto last = std::make_shared<StrokeModel>();
        last->strokePoints = {{20, 20}};
        model.strokeModels = {stroke};
        model.lastStrokeModels = {last};

        model.scaleDataByScaleX(2, 0.5);
        EXPECT_EQ(model.edgePoints, (Points{{2, 1}, {6, 2}}));
        EXPECT_EQ(model.initEdgePoints, (Points{{2, 0.5}}));
        EXPECT_EQ(model.lastEdgePoints, (Points{{4, 1}}));
        EXPECT_EQ(model.penSize, 5);
        EXPECT_EQ(model.currentAngle, 0.5);
        EXPECT_EQ(model.displayStringFontSize, 24);
        // Scaled strokes are copies in the model's lists; the strokes it
        // had stay as they were for whoever else holds them.
        const bool scaled = type == Type::Handwriting;
        EXPECT_EQ(model.strokeModels[0]->strokePoints[0], (scaled ? Point{20, 5} : Point{10, 10}));
        EXPECT_EQ(model.lastStrokeModels[0]->strokePoints[0],
                  (scaled ? Point{40, 10} : Point{20, 20}));
        // Compares pointers: handwriting gets new stroke objects in its lists, while the other
        // type keeps the ones it had.
        EXPECT_EQ(model.strokeModels[0] != stroke, scaled);
        EXPECT_EQ(stroke->strokePoints[0], (Point{10, 10}));
        EXPECT_EQ(last->strokePoints[0], (Point{20, 20}));
    }
}

// The columns are (cos, sin) and (-sin, cos), so applying the matrix to (2, 0) gives twice the
// first column, (0, 2). The cosine of the double nearest to a quarter turn is not exactly zero,
// hence the tolerance.
TEST(ToolGeometry, MatrixDistanceAndExportFrames) {
    const Matrix2x2 quarter = Geometry::rotatedMatrixWithAngle(std::numbers::pi / 2);
    expectNear(quarter.columns[0], {0, 1}, "first column");
    expectNear(quarter.columns[1], {-1, 0}, "second column");
    expectNear(quarter.apply({2, 0}), {0, 2}, "turned counter-clockwise");
    EXPECT_EQ(Geometry::EuclideanDistanceFromPoint({1, 1}, {4, 5}), 5);

    // The layer function takes a pointer to any type with a matching bounds(), so a plain struct
    // will do. For the null case below, the pointer needs the cast to give it a type.
    struct FakeLayer {
        Rect bounds() const { return Rect(0, 0, 30, 10); }
    };
    const FakeLayer layer;
    EXPECT_EQ(Geometry::exportFrameForLayer(&layer), Rect(0, 0, 15, 5));
    EXPECT_EQ(Geometry::exportFrameForLayer(static_cast<const FakeLayer*>(nullptr)), Rect());
    QWidget view;
    view.resize(200, 100);
    // Export frames have half the width and height of their source, for views as for layers: 200
    // by 100 becomes 100 by 50. A null view gives an empty frame.
    EXPECT_EQ(Geometry::exportFrameForSuperView(&view), Rect(0, 0, 100, 50));
    EXPECT_EQ(Geometry::exportFrameForSuperView(nullptr), Rect());

    // Declared after its parent, so it is destroyed first and leaves the parent's list of
    // children. In the other order the parent would delete an object that lives on the stack. A Qt
    // style sheet also reaches children, so the property is what tells the bordered view from the
    // child.
    QWidget child(&view);
    Geometry::customViewBorder(&view);
    EXPECT_TRUE(view.property("sxCustomBorder").toBool());
    EXPECT_TRUE(view.styleSheet().contains("#B2D2CB"));
    EXPECT_FALSE(child.property("sxCustomBorder").toBool()) << "only the view gets the border";
}

// The rectangle is moved and never resized. A right edge at 1800 + 200 = 2000 is past 1920, so x
// becomes 1720. For a width of 2000 that rule would give -80, and the left bound then brings it
// back to 0. As y points up, a negative y lies below the screen.
TEST(ToolGeometry, ValidRectMovesInsideTheScreen) {
    const Rect screen(0, 0, 1920, 1080);
    struct Case {
        const char* name;
        Rect rect;
        Rect expected;
    } cases[] = {
        {"inside", Rect(100, 100, 200, 100), Rect(100, 100, 200, 100)},
        {"left of the screen", Rect(-50, 100, 200, 100), Rect(0, 100, 200, 100)},
        {"right of the screen", Rect(1800, 100, 200, 100), Rect(1720, 100, 200, 100)},
        {"wider than the screen: the left edge wins", Rect(-10, 0, 2000, 100),
         Rect(0, 0, 2000, 100)},
        {"below the screen", Rect(10, -20, 100, 100), Rect(10, 0, 100, 100)},
        {"above the screen", Rect(10, 1000, 100, 200), Rect(10, 880, 100, 200)},
        {"beyond a corner", Rect(1900, 1050, 100, 100), Rect(1820, 980, 100, 100)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Geometry::validRectForSuperRect(c.rect, screen), c.expected) << c.name;

    ScreenInfo primary{"primary", Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1050), 24, 1, true};
    // Not the primary screen, but the deeper one, 30 against 24. Without a given screen the
    // rectangle goes here: x = 100 is left of 1920 and moves to 1920, while y already fits.
    ScreenInfo deep{"deep", Rect(1920, 0, 1280, 1024), Rect(1920, 0, 1280, 1024), 30, 1, false};
    Screens::shared().setScreensForTesting({primary, deep});
    EXPECT_EQ(Geometry::validRectForSuperRect(Rect(100, 100, 50, 50)), Rect(1920, 100, 50, 50));
    // The screen list is shared by the process, so it must be cleared or later tests would see
    // these two. The check above is an EXPECT, which lets the test reach this line even when it
    // fails.
    Screens::shared().clearScreensForTesting();
}

}  // namespace
