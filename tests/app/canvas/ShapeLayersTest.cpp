// The object layers of lines, arrows, rectangles, circles and pictures: their
// handles, buttons, outlines, selection look, hit tests and rotation.

#include <gtest/gtest.h>

#include <QtGlobal>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "app/canvas/Layers/SXArrowShapeLayer.h"
#include "app/canvas/Layers/SXCircleShapeLayer.h"
#include "app/canvas/Layers/SXDoubleArrowShapeLayer.h"
#include "app/canvas/Layers/SXImageInkShapeLayer.h"
#include "app/canvas/Layers/SXImageShapeLayer.h"
#include "app/canvas/Layers/SXLineShapeLayer.h"
#include "app/canvas/Layers/SXRectangleShapeLayer.h"
#include "app/foundation/Extension/Image+Exif.h"
#include "tests/app/canvas/ShapeLayerTestSupport.h"

using namespace sx;
using namespace sx::test;
using Type = DrawingObjectType;
using Points = std::vector<Point>;
using LayerRef = std::shared_ptr<SXCommonShapeLayer>;

namespace {

// The kinds serve as expected values for h.type(). A kCorner handle is drawn as a circle and a
// kEdge handle as a square, which changes both the look and the area that takes a hit.
constexpr uint64_t kCorner = SXPointShapeLayer::kCornerType;
constexpr uint64_t kEdge = SXPointShapeLayer::kEdgeType;

// 50 cos 36 degrees and 50 sin 36 degrees: how far an arrow's head strokes
// reach back along and across the shaft.
constexpr double kAlong = 40.45084971874737;
constexpr double kAcross = 29.38926261462366;

// Adds to the board fixture a factory over the object kinds and a reader for their outlines. A
// layer from make() is not in the content layer yet. Tests pass it to add() to insert it, redraw
// it and place its buttons, or take those steps one by one when the state in between matters.
class ShapeLayers : public BoardFixture {
protected:
    // Every kind, made by its own factory.
    LayerRef make(Type type, Point first, Point second) {
        // Only the two picture kinds get an image; the others, NoteInk included, get a null one.
        // The 40 by 30 size differs from the 120 by 80 box used in the tests, so a check on
        // contents() can tell the source image from a scaled one.
        auto m = model(type, first, second,
                       type == Type::Image || type == Type::BoardImage
                           ? QImage(40, 30, QImage::Format_ARGB32)
                           : QImage());
        switch (type) {
            case Type::Line:
                return SXLineShapeLayer::shapeLayerForDrawingModel(m);
            case Type::Arrow:
                return SXArrowShapeLayer::shapeLayerForDrawingModel(m);
            case Type::DoubleArrow:
                return SXDoubleArrowShapeLayer::shapeLayerForDrawingModel(m);
            case Type::Rectangle:
                return SXRectangleShapeLayer::shapeLayerForDrawingModel(m);
            case Type::Circle:
                return SXCircleShapeLayer::shapeLayerForDrawingModel(m);
            case Type::NoteInk:
                return SXImageInkShapeLayer::shapeLayerForDrawingModel(m);
            // Image and BoardImage both land here and share one layer class, so their differences,
            // such as the hidden more button, come from the model's type. A new kind without its
            // own case would also become a picture layer.
            default:
                return SXImageShapeLayer::shapeLayerForDrawingModel(m);
        }
    }

    // The path's points in content coordinates, element by element.
    struct Element {
        PathElementType type;
        Point point;
    };
    // Only points[0] of an element is kept, which is enough for the straight strokes of lines and
    // arrows but would lose the control points of a curve. The point of a ClosePath element means
    // nothing, so callers compare just its type.
    std::vector<Element> pathInContent(const SXCommonShapeLayer& layer) {
        std::vector<Element> out;
        for (const PathElement& e : layer.path().elements())
            out.push_back({e.type, layer.pointToContentLayer(e.points[0])});
        return out;
    }
};

// ---- Handles -------------------------------------------------------------------

TEST_F(ShapeLayers, HandlesSitOnTheOutlineInTheirOrderAndKinds) {
    // The fractions separate two behaviours: line-like kinds must keep the drag points exactly,
    // while rect-like kinds must floor them. With whole numbers both would give the same handles.
    const Point a{40.5, 30.25}, b{160.75, 110.5};
    // Rect-like kinds are floored into corners (40, 30), (160, 30), (160, 110), (40, 110).
    const Points rectHandles = {{40, 30},   {100, 30},  {160, 30}, {160, 70},
                                {160, 110}, {100, 110}, {40, 110}, {40, 70}};
    // The list runs round the outline from corner 0, so corner n has index 2n and the side after
    // it 2n + 1. Corner 2 is handle 4, and the side from corner 3 back to corner 0 is handle 7.
    const std::vector<uint64_t> rectTypes = {kCorner, kEdge, kCorner, kEdge,
                                             kCorner, kEdge, kCorner, kEdge};
    struct Case {
        Type type;
        Points centers;
        std::vector<uint64_t> types;
        bool squares;  // every handle drawn as a square
    } cases[] = {
        {Type::Line, {a, b}, {kCorner, kCorner}, false},
        {Type::Arrow, {a, b}, {kCorner, kCorner}, false},
        {Type::DoubleArrow, {a, b}, {kCorner, kCorner}, false},
        {Type::Rectangle, rectHandles, rectTypes, false},
        {Type::Circle, rectHandles, rectTypes, false},
        {Type::Image, rectHandles, rectTypes, false},
        {Type::BoardImage, rectHandles, rectTypes, false},
        {Type::NoteInk, {{40, 30}, {160, 30}, {160, 110}, {40, 110}}, {0, 0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        const std::string kind = "kind " + std::to_string(uint64_t(c.type));
        auto layer = add(make(c.type, a, b));
        const auto& handles = layer->edgeShapeLayers();
        // Fatal on purpose: the loop below runs over the layer's handles and indexes the expected
        // lists with the same i, so a surplus handle would read past their ends.
        ASSERT_EQ(handles.size(), c.centers.size()) << kind;
        for (size_t i = 0; i < handles.size(); ++i) {
            const std::string what = kind + " handle " + std::to_string(i);
            const SXPointShapeLayer& h = *handles[i];
            EXPECT_EQ(h.superlayer().get(), layer.get()) << what;
            EXPECT_EQ(h.type(), c.types[i]) << what;
            // The 16-point path drawn from the handle's origin is centred on the point.
            expectNear(h.convertPointTo({8, 8}, content.get()), c.centers[i], what);
            const Rect box = h.path().bounds();
            expectNear(box, Rect(0, 0, 16, 16), what);
            // The probe lies about 10.6 from the middle (8, 8), beyond the circle's radius of 8
            // but inside the 16-point square. The bounds alone could not tell the two shapes
            // apart.
            const bool square = c.squares || c.types[i] == kEdge;
            // A square reaches its corner; a circle does not.
            EXPECT_EQ(h.path().contains({0.5, 0.5}), square) << what;
            EXPECT_EQ(h.fillColor(), kHandleFill) << what;
        }
    }
}

// Moving the model's points by (100, -20) and redrawing must refit the frame and carry the handles
// along. The corner at (160, 110) goes to (260, 90), the middle of the left side from (40, 70) to
// (140, 50), and the size stays 120 by 80.
TEST_F(ShapeLayers, HandlesFollowTheOutlineAtRedraw) {
    auto layer = add(make(Type::Rectangle, {40, 30}, {160, 110}));
    layer->drawingModel()->updateEdgePointsForDx(100, -20);
    layer->redraw();
    expectNear(layer->frame(), Rect(140, 10, 120, 80), "refitted frame");
    expectNear(layer->edgeShapeLayers()[4]->convertPointTo({8, 8}, content.get()), {260, 90},
               "corner 2");
    expectNear(layer->edgeShapeLayers()[7]->convertPointTo({8, 8}, content.get()), {140, 50},
               "side 3-0");
}

TEST_F(ShapeLayers, HandleHitsUseEachHandlesShapeAndTurnWithTheLayer) {
    auto layer = add(make(Type::Rectangle, {40, 30}, {160, 110}));
    layer->unSelected();  // hidden handles still answer
    // The circle at (160, 110) has radius 8. The point (166, 114) is about 7.2 away and hits;
    // (167, 117) is about 9.9 away and misses. The same offset of (7, 7) from the side handle at
    // (160, 70) hits, because that handle is a square.
    struct Case {
        Point point;
        uint64_t index;
    } cases[] = {
        {{160, 110}, 4},               // corner 2
        {{166, 114}, 4},               // inside its circle
        {{167, 117}, kNotFoundIndex},  // inside its square, outside its circle
        {{167, 77}, 3},                // the square of side 1-2 reaches its corner
        {{100, 70}, kNotFoundIndex},   // the middle of the object
    };
    // A hit is found in two steps: the first call gives the handle layer under the point or null,
    // the second turns it into an index. Null passes through as kNotFoundIndex, so no check is
    // needed between them.
    for (const Case& c : cases) {
        const auto hit = layer->pointShapeLayerHitEdgeNodesForTouchPoint(c.point);
        EXPECT_EQ(layer->indexHitEdgePointFoPointShapeLayer(hit), c.index) << toString(c.point);
    }

    // A quarter turn about the centre (100, 70) carries corner 0 from (40, 30) to (140, 10).
    layer->setAngle(std::numbers::pi / 2);
    // Corner 0 lies at (-60, -40) from the centre. A quarter turn maps (x, y) to (-y, x), giving
    // (40, -60) and so (140, 10). The touch point is in content coordinates, so the hit test has
    // to undo the layer's turn.
    EXPECT_EQ(layer->indexHitEdgePointFoPointShapeLayer(
                  layer->pointShapeLayerHitEdgeNodesForTouchPoint({140, 10})),
              0u);
    EXPECT_EQ(layer->pointShapeLayerHitEdgeNodesForTouchPoint({40, 30}), nullptr);
}

TEST_F(ShapeLayers, HandleLookupsAnswerNothingOutsideTheList) {
    auto layer = add(make(Type::Line, {10, 10}, {90, 90}));
    // This twin has the same geometry, so its handles lie exactly over those of the first layer.
    // Looking one up in the first layer must still fail, which shows that handles are matched by
    // identity and not by position.
    auto other = add(make(Type::Line, {10, 10}, {90, 90}));
    EXPECT_EQ(layer->pointShapeLayerAtIndex(1), layer->edgeShapeLayers()[1]);
    EXPECT_EQ(layer->pointShapeLayerAtIndex(2), nullptr);
    EXPECT_EQ(layer->pointShapeLayerAtIndex(kNotFoundIndex), nullptr);
    EXPECT_EQ(layer->indexHitEdgePointFoPointShapeLayer(nullptr), kNotFoundIndex);
    EXPECT_EQ(layer->indexHitEdgePointFoPointShapeLayer(other->edgeShapeLayers()[0]),
              kNotFoundIndex);
}

// ---- Buttons -------------------------------------------------------------------

TEST_F(ShapeLayers, ButtonsSitBesideTheOutline) {
    // The expected centres below rest on this size: 14 is half a button and 21 is three quarters
    // of one. If the artwork changes size, this stops the test before the offsets give misleading
    // failures.
    ASSERT_EQ(actualSize(imageWithName("SX_ButtonRotate-Normal")), (Size{28, 28}));
    ASSERT_EQ(actualSize(imageWithName("ic_note-mode_more-Normal")), (Size{28, 28}));
    // The y axis points up here, so the top-left corner of the box is (40, 110) and the top-right
    // one (160, 110). For lines, first and last follow the drag and not the screen: a line dragged
    // from (200, 300) to (60, 100) has its rotate button by (200, 300).
    struct Case {
        Type type;
        Point first, second;
        Point rotate, more;  // button centres in content coordinates
    } cases[] = {
        // Rect-like: rotate diagonally outside the top-left corner, more near the top-right.
        {Type::Rectangle, {40, 30}, {160, 110}, {40 - 14, 110 + 14}, {160 - 21, 110 + 21}},
        {Type::Image, {40, 30}, {160, 110}, {26, 124}, {139, 131}},
        // Lines: rotate up-left of the first point, more up-right of the last.
        {Type::Line, {200, 300}, {60, 100}, {200 - 14, 300 + 14}, {60 + 14, 100 + 14}},
        {Type::Arrow, {60, 100}, {200, 300}, {46, 114}, {214, 314}},
    };
    for (const Case& c : cases) {
        const std::string kind = "kind " + std::to_string(uint64_t(c.type));
        auto layer = add(make(c.type, c.first, c.second));
        expectNear(centerInContent(*layer->rotateButtonLayer(), *content), c.rotate,
                   kind + " rotate");
        expectNear(centerInContent(*layer->moreButtonLayer(), *content), c.more, kind + " more");
    }
}

TEST_F(ShapeLayers, SelectionShowsTheMoreButtonExceptOnBoardPictures) {
    for (Type type : {Type::Rectangle, Type::Image, Type::BoardImage}) {
        const std::string kind = "kind " + std::to_string(uint64_t(type));
        const bool boardPicture = type == Type::BoardImage;
        auto layer = make(type, {40, 30}, {160, 110});
        content->addSublayer(layer);
        layer->redraw();
        // Hiding the buttons before they are placed shows that updateChildrenLayerFrame() itself
        // brings them back, whatever the selection was. That is why this test does not use add(),
        // which would place them first.
        layer->unSelected();
        layer->updateChildrenLayerFrame();
        EXPECT_FALSE(layer->rotateButtonLayer()->isHidden()) << kind;
        EXPECT_EQ(layer->moreButtonLayer()->isHidden(), boardPicture) << kind;

        layer->unSelected();
        EXPECT_TRUE(layer->rotateButtonLayer()->isHidden()) << kind;
        EXPECT_TRUE(layer->moreButtonLayer()->isHidden()) << kind;
        for (const auto& h : layer->edgeShapeLayers()) EXPECT_TRUE(h->isHidden()) << kind;

        layer->selected();
        EXPECT_FALSE(layer->rotateButtonLayer()->isHidden()) << kind;
        EXPECT_EQ(layer->moreButtonLayer()->isHidden(), boardPicture) << kind;
        for (const auto& h : layer->edgeShapeLayers()) EXPECT_FALSE(h->isHidden()) << kind;
    }
}

TEST_F(ShapeLayers, HiddenButtonsStillTakeHitsAndShowTheirState) {
    const QImage rotateNormal = imageWithName("SX_ButtonRotate-Normal");
    const QImage rotateSelected = imageWithName("SX_ButtonRotate-Selected");
    const QImage moreNormal = imageWithName("ic_note-mode_more-Normal");
    const QImage moreSelected = imageWithName("ic_note-mode_more-Selected");
    ASSERT_FALSE(rotateSelected.isNull());
    // If the two states had the same picture, the contents() checks below would pass without
    // proving a change of state.
    ASSERT_NE(rotateNormal, rotateSelected);
    ASSERT_NE(moreNormal, moreSelected);

    auto layer = add(make(Type::Rectangle, {40, 30}, {160, 110}));
    layer->setAngle(0.3);  // the buttons turn with the object
    layer->unSelected();
    // The two centres are taken by different routes. The first is the middle of the button's frame
    // converted to content coordinates, which is still the button's centre after the turn; the
    // second converts the button's position directly.
    const Point rotateAt = centerInContent(*layer->rotateButtonLayer(), *content);
    const Point moreAt = layer->pointToContentLayer(layer->moreButtonLayer()->position());

    // The hit test also changes what is shown: a hit puts the selected picture on the button and a
    // miss puts the normal one back. The order of these calls therefore matters, and each
    // contents() check belongs to the call just above it.
    EXPECT_TRUE(layer->hitRotateShapeLayerWithTouchPoint(rotateAt));
    EXPECT_EQ(layer->rotateButtonLayer()->contents(), rotateSelected);
    EXPECT_FALSE(layer->hitRotateShapeLayerWithTouchPoint(moreAt));
    EXPECT_EQ(layer->rotateButtonLayer()->contents(), rotateNormal);

    EXPECT_TRUE(layer->hitMoreShapeLayerWithTouchPoint(moreAt));
    EXPECT_EQ(layer->moreButtonLayer()->contents(), moreSelected);
    EXPECT_FALSE(layer->hitMoreShapeLayerWithTouchPoint({100, 70}));
    EXPECT_EQ(layer->moreButtonLayer()->contents(), moreNormal);

    EXPECT_FALSE(layer->hitToHandwritingShapeLayerWithTouchPoint(rotateAt));
    EXPECT_FALSE(layer->hitToPenColorShapeLayerWithTouchPoint(rotateAt));
    EXPECT_FALSE(layer->hitToPenSizeShapeLayerWithTouchPoint(rotateAt));
}

// ---- Outlines ------------------------------------------------------------------

TEST_F(ShapeLayers, ArrowHeadsRunBackFromTheTip) {
    using E = PathElementType;
    // Each head stroke is 50 long, and head1 is the one on the left when looking from tail to tip.
    // For a tip at (200, 100) pointing right, head1 ends near (159.55, 129.39) and head2 near
    // (159.55, 70.61). With touchPointIndex 1 the ends swap roles, so the head is drawn at point
    // 0.
    struct Case {
        const char* name;
        Point first, second;
        uint64_t touchPointIndex;
        Point tail, tip, head1, head2;
    } cases[] = {
        {"rightwards",
         {100, 100},
         {200, 100},
         0,
         {100, 100},
         {200, 100},
         {200 - kAlong, 100 + kAcross},
         {200 - kAlong, 100 - kAcross}},
        {"leftwards",
         {200, 100},
         {100, 100},
         0,
         {200, 100},
         {100, 100},
         {100 + kAlong, 100 - kAcross},
         {100 + kAlong, 100 + kAcross}},
        {"grabbed at its end: head at point 0",
         {100, 100},
         {200, 100},
         1,
         {200, 100},
         {100, 100},
         {100 + kAlong, 100 - kAcross},
         {100 + kAlong, 100 + kAcross}},
        {"straight up",
         {100, 50},
         {100, 200},
         0,
         {100, 50},
         {100, 200},
         {100 - kAcross, 200 - kAlong},
         {100 + kAcross, 200 - kAlong}},
        {"straight down",
         {100, 200},
         {100, 50},
         0,
         {100, 200},
         {100, 50},
         {100 + kAcross, 50 + kAlong},
         {100 - kAcross, 50 + kAlong}},
        {"grabbed index outside the outline: tail at point 0",
         {100, 100},
         {200, 100},
         kNotFoundIndex,
         {100, 100},
         {200, 100},
         {200 - kAlong, 100 + kAcross},
         {200 - kAlong, 100 - kAcross}},
    };
    for (const Case& c : cases) {
        auto m = model(Type::Arrow, c.first, c.second);
        // Set before the layer is built and redrawn, so that the outline read below is laid out
        // for this grabbed end.
        m->touchPointIndex = c.touchPointIndex;
        auto layer = add(SXArrowShapeLayer::shapeLayerForDrawingModel(m));
        const auto path = pathInContent(*layer);
        // The tip is visited twice: shaft and first head stroke are one run, then the path moves
        // back to the tip for the second stroke. The fixed count also guards the indexing below,
        // where the sixth element is the ClosePath and has no point to compare.
        ASSERT_EQ(path.size(), 6u) << c.name;
        const E types[] = {E::MoveTo, E::LineTo, E::LineTo, E::MoveTo, E::LineTo, E::ClosePath};
        const Point points[] = {c.tail, c.tip, c.head1, c.tip, c.head2};
        for (size_t i = 0; i < 6; ++i) EXPECT_EQ(path[i].type, types[i]) << c.name << " " << i;
        for (size_t i = 0; i < 5; ++i)
            expectNear(path[i].point, points[i], std::string(c.name) + " " + std::to_string(i));
        EXPECT_EQ(layer->lineCap(), LineCapStyle::Round) << c.name;
        EXPECT_EQ(layer->lineJoin(), LineJoinStyle::Round) << c.name;
    }
}

TEST_F(ShapeLayers, DoubleArrowHasAHeadAtEachEnd) {
    using E = PathElementType;
    auto layer = add(SXDoubleArrowShapeLayer::shapeLayerForDrawingModel(
        model(Type::DoubleArrow, {100, 100}, {200, 100})));
    const auto path = pathInContent(*layer);
    // The head at the first point comes first, as two separate strokes from that point, followed
    // by the same shaft and head as a single arrow. Its strokes lean towards the other end, so
    // their x is 100 + kAlong.
    const std::vector<std::pair<E, Point>> expected = {
        {E::MoveTo, {100, 100}},
        {E::LineTo, {100 + kAlong, 100 - kAcross}},
        {E::MoveTo, {100, 100}},
        {E::LineTo, {100 + kAlong, 100 + kAcross}},
        {E::MoveTo, {100, 100}},
        {E::LineTo, {200, 100}},
        {E::LineTo, {200 - kAlong, 100 + kAcross}},
        {E::MoveTo, {200, 100}},
        {E::LineTo, {200 - kAlong, 100 - kAcross}},
        {E::ClosePath, {}},
    };
    ASSERT_EQ(path.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(path[i].type, expected[i].first) << i;
        if (expected[i].first != E::ClosePath)
            expectNear(path[i].point, expected[i].second, std::to_string(i));
    }
}

TEST_F(ShapeLayers, ArrowsWithCoincidingEndsDrawOnlyTheShaftPoint) {
    // With both ends at one point the shaft has length zero and no direction, so dividing by its
    // length would give NaN coordinates. The elements may still be there, but they must all
    // collapse onto that point.
    for (Type type : {Type::Arrow, Type::DoubleArrow}) {
        LayerRef layer = add(make(type, {100, 100}, {100, 100}));
        const auto path = pathInContent(*layer);
        ASSERT_FALSE(path.empty());
        for (const auto& e : path) {
            ASSERT_TRUE(std::isfinite(e.point.x) && std::isfinite(e.point.y));
            if (e.type != PathElementType::ClosePath) expectNear(e.point, {100, 100}, "shaft");
        }
    }
}

// Creating a rectangle layer computes its outline, and inserting it changes nothing visible;
// redraw() is what puts the outline into path(). Code that inserts a rectangle must redraw it, or
// nothing is drawn.
TEST_F(ShapeLayers, RectangleShowsNoOutlineBeforeItsFirstRedraw) {
    auto layer = SXRectangleShapeLayer::shapeLayerForDrawingModel(
        model(Type::Rectangle, {40, 30}, {160, 110}));
    EXPECT_TRUE(layer->path().isEmpty());
    ASSERT_TRUE(layer->ownBezierPath());  // computed, only not shown
    content->addSublayer(layer);
    EXPECT_TRUE(layer->path().isEmpty());
    layer->redraw();
    expectNear(content->convertRectFrom(layer->path().bounds(), layer.get()), Rect(40, 30, 120, 80),
               "outline");
}

TEST_F(ShapeLayers, StrokesTakeThePenOfTheModel) {
    // The pen is changed before the models are made, and to values other than those of SetUp
    // (blue, 3), so a layer that kept the earlier pen would fail.
    PreferenceController::setPenColor(kRed);
    PreferenceController::setPenSize(6);
    for (Type type : {Type::Line, Type::Arrow, Type::DoubleArrow, Type::Rectangle, Type::Circle}) {
        auto layer = add(make(type, {40, 30}, {160, 110}));
        EXPECT_EQ(layer->strokeColor(), QColor("#FF0000")) << uint64_t(type);
        EXPECT_EQ(layer->lineWidth(), 6) << uint64_t(type);
        EXPECT_EQ(layer->fillColor().alpha(), 0) << uint64_t(type);
    }
    // A picture has neither stroke nor path and shows its image as the layer's contents. The size
    // is still the source's 40 by 30, though the object covers 120 by 80.
    auto picture = add(make(Type::Image, {40, 30}, {160, 110}));
    EXPECT_EQ(picture->strokeColor().alpha(), 0);
    EXPECT_TRUE(picture->path().isEmpty());
    EXPECT_EQ(picture->contents().size(), QSize(40, 30));
}

TEST_F(ShapeLayers, CircleIsTheEllipseInItsCorners) {
    auto layer = add(make(Type::Circle, {40, 30}, {160, 110}));
    expectNear(content->convertRectFrom(layer->path().bounds(), layer.get()), Rect(40, 30, 120, 80),
               "ellipse box");
    // The path is in the layer's own coordinates, so the content point is converted first. The
    // half axes are 60 and 40 about (100, 70): (159, 70) is 59 out of 60 along and inside, while
    // (45, 35) gives (55/60)² + (35/40)², about 1.61, and is outside.
    auto inside = [&](Point p) { return layer->path().contains(layer->pointFromContentLayer(p)); };
    EXPECT_TRUE(inside({100, 70}));
    EXPECT_TRUE(inside({159, 70}));   // the ends of the long axis
    EXPECT_TRUE(inside({100, 109}));  // and of the short one
    EXPECT_FALSE(inside({45, 35}));   // the box's corners are outside
    EXPECT_FALSE(inside({155, 105}));
}

TEST_F(ShapeLayers, CircleSelectionRectangleKeepsThePreferenceWidth) {
    // Preference and model get different widths, 7 and 2, so the checks can tell which one each
    // layer uses: the ellipse takes the model's and the selection rectangle the preference's.
    PreferenceController::setPenSize(7);
    auto m = model(Type::Circle, {40, 30}, {160, 110});
    m->penSize = 2;
    auto layer = SXCircleShapeLayer::shapeLayerForDrawingModel(m);
    EXPECT_EQ(layer->selectedRectLayer(), nullptr);
    add(layer);
    layer->unSelected();
    layer->redraw();  // shows it again, selected or not

    const auto rect = layer->selectedRectLayer();
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(layer->sublayers().front(), rect);  // beneath handles and buttons
    EXPECT_EQ(layer->lineWidth(), 2);
    EXPECT_EQ(rect->lineWidth(), 7);
    EXPECT_EQ(rect->strokeColor(), QColor("#646464"));
    expectNear(content->convertRectFrom(rect->path().bounds(), rect.get()), Rect(40, 30, 120, 80),
               "selection rectangle");

    // Deselecting takes the rectangle out of the layer tree and drops the layer's reference to it,
    // rather than hiding it as is done with the handles. The local rect keeps it alive for the
    // check on its superlayer. selected() then brings a rectangle back without a redraw.
    layer->unSelected();
    EXPECT_EQ(layer->selectedRectLayer(), nullptr);
    EXPECT_EQ(rect->superlayer(), nullptr);
    layer->selected();
    EXPECT_NE(layer->selectedRectLayer(), nullptr);
}

// ---- Rotation ------------------------------------------------------------------

TEST_F(ShapeLayers, SetAngleStoresTheRotationReadBackWithinOneTurn) {
    const double twoPi = 2 * std::numbers::pi;
    // Whole turns are dropped but the direction is kept: -7 is stored as about -0.717, not as the
    // equal angle 5.566.
    struct Case {
        double angle, stored;
    } cases[] = {
        {7.0, 7.0 - twoPi},  // about 0.717
        {-7.0, twoPi - 7.0}, {1.0, 1.0}, {twoPi + 0.5, 0.5}, {3.0, 3.0}, {0, 0},
    };
    auto layer = add(make(Type::Rectangle, {40, 30}, {160, 110}));
    // One layer takes all the cases in turn, which also shows that setAngle() replaces the
    // rotation instead of adding to it; otherwise 1.0 after -7.0 would read about 0.283.
    for (const Case& c : cases) {
        layer->setAngle(c.angle);
        EXPECT_NEAR(layer->drawingModel()->currentAngle, c.stored, 1e-6) << c.angle;
        EXPECT_NEAR(layer->rotation(), c.stored, 1e-6) << c.angle;
    }
}

TEST_F(ShapeLayers, RotateToAngleTurnsFurtherWithoutTouchingTheModel) {
    auto layer = add(make(Type::Line, {40, 30}, {160, 110}));
    // setAngle() writes the model, while rotateToAngle() adds to the shown rotation only: 0.5 +
    // 0.25 + 0.25 gives 1.0 on the layer and leaves 0.5 in the model. A turn made this way is not
    // stored until setAngle() is called.
    layer->setAngle(0.5);
    layer->rotateToAngle(0.25);
    layer->rotateToAngle(0.25);
    EXPECT_NEAR(layer->rotation(), 1.0, 1e-12);
    EXPECT_NEAR(layer->drawingModel()->currentAngle, 0.5, 1e-6);
    // It turns about the object's centre.
    expectNear(layer->position(), {100, 70}, "centre");
}

// ---- Other -------------------------------------------------------------------------

TEST_F(ShapeLayers, LayerOriginIsThePositionLessTheMiddleOfTheBounds) {
    // The position (100, 70) less half of 120 by 80 gives (40, 30). The box around the turned
    // rectangle would not do as an origin: after one radian it is about 132 wide and starts near x
    // = 33.9.
    auto layer = add(make(Type::Rectangle, {40, 30}, {160, 110}));
    expectNear(layer->layerOrigin(), {40, 30}, "origin");
    layer->setAngle(1.0);  // turning does not move it
    expectNear(layer->layerOrigin(), {40, 30}, "origin after turning");
}

TEST_F(ShapeLayers, WithoutAModelALayerHasAZeroFrameAndNoHandles) {
    for (const LayerRef& layer :
         std::vector<LayerRef>{SXLineShapeLayer::shapeLayerForDrawingModel(nullptr),
                               SXArrowShapeLayer::shapeLayerForDrawingModel(nullptr),
                               SXCircleShapeLayer::shapeLayerForDrawingModel(nullptr),
                               SXImageShapeLayer::shapeLayerForDrawingModel(nullptr),
                               SXImageInkShapeLayer::shapeLayerForDrawingModel(nullptr)}) {
        // The calls follow the life of a normal object, from insertion to selection and turning,
        // and each must cope with a null model.
        content->addSublayer(layer);
        layer->redraw();
        layer->updateChildrenLayerFrame();
        layer->selected();
        layer->setAngle(1);
        EXPECT_EQ(layer->frame().size, (Size{0, 0}));
        EXPECT_TRUE(layer->edgeShapeLayers().empty());
        EXPECT_TRUE(layer->path().isEmpty());
    }
    // The base class makes no layer even from a valid model; callers have to pick the factory of
    // the kind they want.
    EXPECT_EQ(SXCommonShapeLayer::shapeLayerForDrawingModel(model(Type::Line, {}, {1, 1})),
              nullptr);
}

// Kept outside the test because Qt takes a plain function pointer as its message handler, so a
// lambda with captures could not be used.
std::vector<std::string> capturedLog;
void captureLog(QtMsgType, const QMessageLogContext&, const QString& text) {
    capturedLog.push_back(text.toStdString());
}

TEST_F(ShapeLayers, DumpDataListsEverySecondHandle) {
    auto layer = add(make(Type::Rectangle, {40, 30}, {160, 110}));
    capturedLog.clear();
    // The handler is global to the process. It is replaced just around dumpData() and put back
    // before the comparison, so a failing check cannot leave it installed for later tests.
    const QtMessageHandler previous = qInstallMessageHandler(captureLog);
    layer->dumpData();
    qInstallMessageHandler(previous);
    // The first pair is the handle's origin in the layer: corner 2 at (120, 80) less half a handle
    // gives (112, 72). The second adds the layer's origin (40, 30), giving (152, 102). Even
    // indices are the corners, so the side handles are left out.
    const std::vector<std::string> expected = {
        "============EdgeShapeLayers============",
        "0, {-8, -8} to {32, 22}",
        "2, {112, -8} to {152, 22}",
        "4, {112, 72} to {152, 102}",
        "6, {-8, 72} to {32, 102}",
    };
    EXPECT_EQ(capturedLog, expected);
}

}  // namespace
