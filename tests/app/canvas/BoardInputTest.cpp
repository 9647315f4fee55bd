// A board's pointer input: what each tool does with a gesture, where new
// objects go, and which gestures leave an undo step.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/canvas/InkStyle.h"
#include "app/canvas/Layers/SXImageInkShapeLayer.h"
#include "app/canvas/Layers/SXRectangleShapeLayer.h"
#include "tests/app/canvas/BoardTestSupport.h"

namespace sx::test {
namespace {

using Kind = DrawingObjectType;

class BoardInput : public BoardViewModelFixture {};

// ---------------------------------------------------------------- dispatch

struct ToolCase {
    // Doubles as the test's name after the suite has replaced its spaces, so it must be unique
    // within the table.
    const char* name;
    uint64_t tool;
    uint64_t eraserSize;
    size_t strokesAfter;  // strokes on the page after the gesture (one stroke drawn first)
    size_t objectsAfter;  // layers on the page
    size_t undoSteps;     // steps the gesture added
};

class ToolDispatch : public BoardInput, public ::testing::WithParamInterface<ToolCase> {};

// Draws one horizontal stroke, then runs the tool straight down across its middle at x = 400.
// Every tool gets the same path, so the three counts show what that tool alone did.
TEST_P(ToolDispatch, GestureAcrossAStroke) {
    const ToolCase& c = GetParam();
    stroke({100, 300}, {700, 300});
    ASSERT_EQ(strokeCount(), 1u);
    // Taken after the first stroke, so that the step the stroke itself added is not charged to the
    // tool.
    const size_t before = board->mementoController().stepCount();

    PreferenceController::setEraserSize(c.eraserSize);
    withTool(c.tool, {{400, 100}, {400, 500}});

    EXPECT_EQ(strokeCount(), c.strokesAfter) << c.name;
    EXPECT_EQ(board->commonShapeLayers.size(), c.objectsAfter) << c.name;
    EXPECT_EQ(board->mementoController().stepCount() - before, c.undoSteps) << c.name;
}

// An area eraser raises the stroke count to 2 because its path is kept as an erasing stroke in the
// same ink object. The stroke eraser removes the stroke but leaves the emptied ink object, hence 0
// strokes and 1 layer. The tools in the last three rows change nothing and must leave no undo
// step.
INSTANTIATE_TEST_SUITE_P(
    Tools, ToolDispatch,
    ::testing::Values(
        ToolCase{"pen", tool::kPen, 0, 2, 1, 1},
        ToolCase{"small eraser clears by area", tool::kEraser, eraser::kSmall, 2, 1, 1},
        ToolCase{"medium eraser clears by area", tool::kEraser, eraser::kMedium, 2, 1, 1},
        ToolCase{"stroke eraser takes the stroke", tool::kEraser, eraser::kStroke, 0, 1, 1},
        ToolCase{"shape", tool::kInsertShape, 0, 1, 2, 1},
        ToolCase{"cursor on ink selects nothing", tool::kCursor, 0, 1, 1, 0},
        ToolCase{"magnifier", tool::kMagnifier, 0, 1, 1, 0},
        ToolCase{"laser pointer", tool::kLaserPointer, 0, 1, 1, 0}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so "small eraser clears by
        // area" becomes "small_eraser_clears_by_area".
        std::string name = info.param.name;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

// Erases one stroke at x = 200 with the small eraser and at x = 500 with the medium one, then
// compares both the stored widths and the pixels.
TEST_F(BoardInput, MediumEraserClearsWiderThanTheSmallOne) {
    stroke({100, 300}, {700, 300});
    PreferenceController::setEraserSize(eraser::kSmall);
    withTool(tool::kEraser, {{200, 100}, {200, 500}});
    PreferenceController::setEraserSize(eraser::kMedium);
    withTool(tool::kEraser, {{500, 100}, {500, 500}});
    const auto& strokes = ink()->drawingModel()->strokeModels;
    // The drawn stroke is at index 0 and the two eraser paths follow in the order they were made.
    ASSERT_EQ(strokes.size(), 3u);
    EXPECT_TRUE(strokes[1]->isErase);
    EXPECT_TRUE(strokes[2]->isErase);
    EXPECT_GT(strokes[2]->penSize, strokes[1]->penSize + 10);

    // The ink is gone under each eraser, wider under the medium one.
    const QImage image = render();
    // Samples along the stroke itself. The row is kHeight - 300 because image rows count downward
    // from the top, while board y grows upward.
    auto blank = [&](double x) {
        return image.pixelColor(int(x), int(kHeight - 300)) == QColor(Qt::white);
    };
    // The small eraser clears the crossing but not 6 points beside it. The medium one still clears
    // at 8 points and has stopped by 20, which bounds its reach without fixing an exact width.
    EXPECT_TRUE(blank(200));
    EXPECT_FALSE(blank(206));
    EXPECT_TRUE(blank(500));
    EXPECT_TRUE(blank(508));
    EXPECT_FALSE(blank(520));
}

// ---------------------------------------------------------------- ink

TEST_F(BoardInput, StrokesJoinTheTopInkObjectAndClicksAddNothing) {
    stroke({100, 100}, {300, 100});
    ASSERT_EQ(kinds(), std::vector<Kind>{Kind::Handwriting});
    // The ink object's frame is the whole page, not the box around its stroke, which lets later
    // strokes anywhere join the same object.
    const Rect frame = ink()->drawingModel()->coverFrameBetweenPoins();
    EXPECT_EQ(frame.width(), kWidth);
    EXPECT_EQ(frame.height(), kHeight);

    stroke({100, 200}, {300, 200});
    click({50, 50});  // too short to be kept
    EXPECT_EQ(kinds(), std::vector<Kind>{Kind::Handwriting});
    EXPECT_EQ(strokeCount(), 2u);
    EXPECT_EQ(board->mementoController().stepCount(), 2u) << "a click records nothing";
}

// Live drawing and storing must choose the same ink object. With two on the page, a stroke could
// otherwise be shown in one and recorded in the other.
TEST_F(BoardInput, LiveInkAndStoredStrokeShareTheFocusedInkObject) {
    // Two ink objects: the old one comes back beneath the new one.
    stroke({100, 100}, {300, 100});
    board->clearScreen();
    stroke({100, 200}, {300, 200});
    // Undoing the second stroke empties its ink object but does not remove it, so undoing the
    // clear leaves two: the old one with its stroke below and the empty one on top.
    undo();  // the second stroke
    undo();  // the clear
    ASSERT_EQ(kinds(), (std::vector<Kind>{Kind::Handwriting, Kind::Handwriting}));
    auto lower = std::dynamic_pointer_cast<SXHandwritingShaperLayer>(board->commonShapeLayers[0]);
    auto upper = std::dynamic_pointer_cast<SXHandwritingShaperLayer>(board->commonShapeLayers[1]);

    stroke({100, 400}, {300, 400});
    // The models show where the stroke was stored, and the shape layers checked after them show
    // where it was drawn. Lower still has its one old stroke, and upper gained the new one.
    EXPECT_EQ(lower->drawingModel()->strokeModels.size(), 1u);
    EXPECT_EQ(upper->drawingModel()->strokeModels.size(), 1u);
    EXPECT_EQ(upper->strokeShapeLayers().size(), 1u) << "drawn where it is kept";
    EXPECT_EQ(lower->strokeShapeLayers().size(), 1u);
}

struct ShortStrokeCase {
    // One gesture, starting with a press at the same point in each case, and whether it should
    // leave a stroke.
    const char* name;
    std::vector<Point> moves;  // after a press at (400, 300); the release where the last ends
    bool stroke;
};

// Checks the limit between a click and a stroke from three sides: the stored model, the pixels on
// the board and the page redrawn from the model.
TEST_F(BoardInput, EveryPressMoveAndReleaseThatMovesIsAStrokeOnTheBoardAndInItsModel) {
    // The limit lies at one point of movement: 0.5 leaves nothing, exactly 1 is kept. The
    // single-move cases matter because the release repeats the last position and adds no further
    // distance.
    const std::vector<ShortStrokeCase> cases = {
        {"a click", {}, false},
        {"a move shorter than a point", {{400.5, 300}}, false},
        {"a single move", {{420, 300}}, true},
        {"a single move of one point", {{401, 300}}, true},
        {"two moves", {{410, 300}, {420, 300}}, true},
    };
    for (const ShortStrokeCase& c : cases) {
        // Rebuilds the fixture by hand, since all cases share one test body and a stroke left by
        // one would be counted in the next.
        TearDown();
        SetUp();
        board->onMouseDownForPoint({400, 300});
        for (Point p : c.moves) board->onMouseDragForPoint(p);
        board->onMouseUpForPoint(c.moves.empty() ? Point{400, 300} : c.moves.back(), 1);

        EXPECT_EQ(strokeCount(), c.stroke ? 1u : 0u) << c.name;
        const QImage shown = render();
        // Looks at the press point itself, so a stroke that loses its beginning fails, as does a
        // click that leaves a dot behind.
        EXPECT_EQ(shown.pixelColor(400, int(kHeight - 300)) != QColor(Qt::white), c.stroke)
            << c.name;
        // A gesture that keeps nothing may leave no ink object, and then there is nothing to
        // redraw.
        if (!ink()) continue;
        ink()->redraw();
        EXPECT_TRUE(render() == shown) << c.name << ": drawn again, the page shows another stroke";
    }
}

struct PenDuringStrokeCase {
    // Settings may be changed at two moments, before the press and halfway through. The last three
    // fields are what the stored stroke must hold in the end.
    const char* name;
    std::function<void()> beforePress;
    std::function<void()> whileDrawing;  // halfway through the stroke
    double width;                        // what the stroke is stored with
    uint64_t penColor;
    uint64_t penType;
};

// The pen is fixed when the stroke begins. Settings changed during the drag must affect neither
// the stored stroke nor its look when it is drawn again.
TEST_F(BoardInput, AStrokeKeepsThePenItWasDrawnWithAndIsDrawnAgainAsItWas) {
    const std::vector<PenDuringStrokeCase> cases = {
        {"width, colour and kind changed while drawing (the hot keys' settings)", [] {},
         [] {
             // These differ from the expected 3, 4 and 0 in all three values, so picking up any
             // one of them in mid-stroke fails the test.
             PreferenceController::setPenSize(9);
             PreferenceController::setPenColor(23);
             PreferenceController::setPenType(2);
         },
         3, 4, 0},
        {"no width the settings can give",
         [] {
             // A new, empty domain has no pen width, which forces the fallback to
             // InkStyle::kDefaultWidth. Replacing the domain also drops the colour and the tool,
             // so both are set again.
             VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
             PreferenceController::setPenColor(4);
             PreferenceController::setToolState(tool::kPen);
         },
         [] {}, InkStyle::kDefaultWidth, 4, 0},
    };
    for (const PenDuringStrokeCase& c : cases) {
        TearDown();
        SetUp();
        c.beforePress();
        board->onMouseDownForPoint({100, 300});
        for (double x = 104; x <= 700; x += 4) {
            // Comparing doubles for equality works here: x starts at 104 and grows by 4, all whole
            // numbers, and reaches exactly 400 after 74 steps.
            if (x == 400) c.whileDrawing();
            board->onMouseDragForPoint({x, 300});
        }
        board->onMouseUpForPoint({700, 300}, 1);

        ASSERT_EQ(strokeCount(), 1u) << c.name;
        const auto& stroke = ink()->drawingModel()->strokeModels.front();
        EXPECT_EQ(stroke->penSize, c.width) << c.name;
        EXPECT_EQ(stroke->penColor, c.penColor) << c.name;
        EXPECT_EQ(stroke->penType, c.penType) << c.name;

        // Drawn again from what was stored (a page shown again, an undo),
        // the stroke is the one that was on the board.
        const QImage live = render();
        // One sample lies before the change at x = 400 and one after it, so a stroke that breaks
        // off when the settings change is noticed.
        EXPECT_NE(live.pixelColor(250, int(kHeight - 300)), QColor(Qt::white)) << c.name;
        EXPECT_NE(live.pixelColor(550, int(kHeight - 300)), QColor(Qt::white)) << c.name;
        // Rebuilds the ink from the stored model. Comparing whole images catches differences in
        // width, colour or kind that the two samples would miss.
        ink()->redraw();
        EXPECT_TRUE(render() == live) << c.name << ": drawn again, the page shows another stroke";
    }
}

// The eraser's path runs from y = 50 to 350 and crosses the strokes at 100, 200 and 300. Removing
// three strokes in one drag must still count as a single step.
TEST_F(BoardInput, StrokeEraserGestureIsOneStep) {
    for (double y : {100.0, 200.0, 300.0}) stroke({100, y}, {700, y});
    const size_t before = board->mementoController().stepCount();
    PreferenceController::setEraserSize(eraser::kStroke);
    withTool(tool::kEraser, {{400, 50}, {400, 350}});
    EXPECT_EQ(strokeCount(), 0u);
    EXPECT_EQ(board->mementoController().stepCount(), before + 1);
    undo();
    EXPECT_EQ(strokeCount(), 3u) << "one undo brings back every stroke of the gesture";
}

// ---------------------------------------------------------------- shapes

TEST_F(BoardInput, ShapeKindsFollowTheInsertSetting) {
    // Pairs each stored setting value with the kind of object it has to produce. The numbers are
    // what the preferences hold, so renumbering them would change what a saved choice inserts.
    const struct {
        uint64_t setting;
        Kind kind;
    } cases[] = {{3, Kind::Line},
                 {4, Kind::Rectangle},
                 {5, Kind::Circle},
                 {6, Kind::Arrow},
                 {7, Kind::DoubleArrow}};
    // Each shape is 60 high and the next starts 100 further up, so a press never lands on the
    // shape made just before it.
    double y = 50;
    for (const auto& c : cases) {
        PreferenceController::setInsertObjectType(c.setting);
        withTool(tool::kInsertShape, {{100, y}, {200, y + 60}});
        ASSERT_FALSE(board->commonShapeLayers.empty());
        EXPECT_EQ(board->commonShapeLayers.back()->drawingModel()->drawingObjectType, c.kind)
            << c.setting;
        y += 100;
    }
    // An unknown value must not fall back to some default shape: the count stays at the five made
    // in the loop.
    PreferenceController::setInsertObjectType(9);
    withTool(tool::kInsertShape, {{100, 500}, {200, 560}});
    EXPECT_EQ(board->commonShapeLayers.size(), 5u) << "an unknown shape makes nothing";
}

// A single drag event creates the shape and nothing reshapes it afterwards. Recording that waited
// for a second drag would lose the undo step.
TEST_F(BoardInput, ShapeGoesBelowTheTopInkAndIsRecordedEvenInOneStep) {
    stroke({100, 100}, {300, 100});
    PreferenceController::setToolState(tool::kInsertShape);
    board->onMouseDownForPoint({100, 300});
    board->onMouseDragForPoint({200, 400});  // made on the first step, never reshaped
    board->onMouseUpForPoint({200, 400}, 1);
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::Rectangle, Kind::Handwriting}));
    // The step must be of the added kind, so that undoing it removes the rectangle and leaves the
    // ink that was there before.
    EXPECT_EQ(board->mementoController().mementos().back()->state, MementoState::Added);
    undo();
    EXPECT_EQ(kinds(), std::vector<Kind>{Kind::Handwriting});
}

// The pointer moves 0.4 in each direction, about 0.57 in all, which still counts as a press.
// Neither a tiny shape nor an undo step may remain.
TEST_F(BoardInput, PressWithoutDragMakesNoShape) {
    PreferenceController::setToolState(tool::kInsertShape);
    board->onMouseDownForPoint({100, 300});
    board->onMouseDragForPoint({100.4, 300.4});
    board->onMouseUpForPoint({100.4, 300.4}, 1);
    EXPECT_TRUE(board->commonShapeLayers.empty());
    EXPECT_FALSE(board->canUndo());
}

// The rectangle is dragged 200 wide and 60 high, so equal sides can only come from the Shift rule.
// The line rises 10 over 200, about 3 degrees, close enough to horizontal to be levelled.
TEST_F(BoardInput, ShiftMakesSquaresAndSnapsLines) {
    board->pressShiftKey = true;
    rectangle({100, 100}, {300, 160});
    const Rect box = board->commonShapeLayers.back()->drawingModel()->coverFrameBetweenPoins();
    EXPECT_EQ(box.width(), box.height());

    PreferenceController::setInsertObjectType(3);
    withTool(tool::kInsertShape, {{100, 400}, {300, 410}});
    const auto& line = board->commonShapeLayers.back()->drawingModel()->edgePoints;
    // Guards the two index accesses that follow; a line has exactly its two end points.
    ASSERT_EQ(line.size(), 2u);
    EXPECT_NEAR(line[1].y, line[0].y, 1) << "a nearly flat line comes out flat";
}

// Runs the same insertion with the setting on and then off, which shows that the missing selection
// comes from the setting and not from the gesture.
TEST_F(BoardInput, ContinuousInsertionLeavesTheNewShapeUnselected) {
    PreferenceController::setContinueInsertingPolygon(true);
    rectangle({100, 100}, {200, 200});
    EXPECT_FALSE(board->hasFocusedObject());
    PreferenceController::setContinueInsertingPolygon(false);
    rectangle({300, 100}, {400, 200});
    EXPECT_TRUE(board->hasFocusedObject());
}

// Asks for the insertion index directly, without a gesture, so the layer order can be set up
// exactly as needed.
TEST_F(BoardInput, InsertionIndexKeepsInkAboveShapesAndNoteInk) {
    // Layers, bottom to top: ink, rectangle, ink.
    auto inkModel = [] {
        return ScreenWindowDrawingModel::drawingModelFromFirstPoint(
            {0, 600}, {800, 0}, Kind::Handwriting, QImage(), false, 0);
    };
    auto model = [](Kind kind) {
        return ScreenWindowDrawingModel::drawingModelFromFirstPoint({10, 10}, {50, 50}, kind,
                                                                    QImage(), false, 0);
    };
    // Ink at the very bottom makes the case telling: a rule that looked for the first ink layer
    // rather than the top one would answer 0.
    board->redrawFromScreenWindowDrawingModels({inkModel(), model(Kind::Rectangle), inkModel()});
    ASSERT_EQ(kinds(), (std::vector<Kind>{Kind::Handwriting, Kind::Rectangle, Kind::Handwriting}));

    // Index 2 is the place of the top ink layer, so a new object goes directly beneath it and
    // above the existing rectangle. Note ink follows the same rule as a shape and does not count
    // as page ink.
    EXPECT_EQ(board->nextAddObjectPositionForLayer(
                  SXImageInkShapeLayer::shapeLayerForDrawingModel(model(Kind::NoteInk))),
              2u);
    EXPECT_EQ(board->nextAddObjectPositionForLayer(
                  SXRectangleShapeLayer::shapeLayerForDrawingModel(model(Kind::Rectangle))),
              2u);

    // Without any ink to stay below, the first object goes to index 0.
    board->resetAllData();
    EXPECT_EQ(board->nextAddObjectPositionForLayer(
                  SXRectangleShapeLayer::shapeLayerForDrawingModel(model(Kind::Rectangle))),
              0u);
}

// Compares the hints of two settings with each other instead of with fixed text, so their wording
// can change without breaking the test.
TEST_F(BoardInput, HintNamesTheShape) {
    PreferenceController::setInsertObjectType(4);
    const std::string square = board->alertMsgWhenInsertingGraph();
    PreferenceController::setInsertObjectType(3);
    const std::string line = board->alertMsgWhenInsertingGraph();
    EXPECT_NE(square, line);
    EXPECT_FALSE(square.empty());
}

}  // namespace
}  // namespace sx::test
