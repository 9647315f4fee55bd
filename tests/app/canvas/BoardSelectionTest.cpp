// The cursor tool on a board: what a press selects, moving, resizing,
// moving a side, rotating, deleting, and the toolbar's colour applied to the
// selection.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tests/app/canvas/BoardTestSupport.h"

namespace sx::test {
namespace {

using Kind = DrawingObjectType;

// Fixture for tests that work on a selected object. A rectangle is drawn with its own tool and
// then picked with the cursor, so the selection comes about through a press as it does for a user.
class BoardSelection : public BoardViewModelFixture {
protected:
    // A rectangle from (200, 200) to (400, 300), selected with the cursor.
    std::shared_ptr<SXCommonShapeLayer> selectedRectangle() {
        rectangle({200, 200}, {400, 300});
        // The tool has to change before the click, or the press would not be taken as a selection.
        PreferenceController::setToolState(tool::kCursor);
        click({300, 250});
        return board->focusedShapeLayer();
    }
    // Returns a copy, so an outline taken before a drag keeps its old values while the model
    // changes. Something must be focused, as the focused layer is used unchecked.
    std::vector<Point> outline() const {
        return board->focusedShapeLayer()->drawingModel()->edgePoints;
    }
};

// The arrow runs along y = 100 and the circle has its middle at (650, 300) with radius 100. A
// press 20 above the arrow still takes it and one 30 above does not, so the reach lies in between.
// Ink is not selected even by a press right on the stroke.
TEST_F(BoardSelection, WhatAPressSelects) {
    stroke({100, 500}, {700, 500});
    PreferenceController::setInsertObjectType(6);
    withTool(tool::kInsertShape, {{100, 100}, {500, 100}});  // an arrow
    PreferenceController::setInsertObjectType(5);
    withTool(tool::kInsertShape, {{550, 200}, {750, 400}});  // a circle
    PreferenceController::setToolState(tool::kCursor);

    const struct {
        const char* what;
        Point at;
        Kind selected;  // None: nothing
    } cases[] = {
        {"a stroke of ink", {400, 500}, Kind::None},
        {"near the arrow", {300, 120}, Kind::Arrow},
        {"too far from the arrow", {300, 130}, Kind::None},
        {"inside the circle", {650, 300}, Kind::Circle},
        {"empty board", {300, 300}, Kind::None},
    };
    for (const auto& c : cases) {
        // An empty corner of the board. Without this press a case that expects nothing could be
        // looking at the object the case before it selected.
        click({10, 590});  // start from nothing selected
        click(c.at);
        const auto focused = board->focusedShapeLayer();
        // A null focus is reported as None, so a single comparison covers both outcomes.
        EXPECT_EQ(focused ? focused->drawingModel()->drawingObjectType : Kind::None, c.selected)
            << c.what;
    }
}

TEST_F(BoardSelection, SelectedCircleKeepsItsBoxForTheMenuButNotForAPress) {
    PreferenceController::setInsertObjectType(5);
    withTool(tool::kInsertShape, {{200, 200}, {400, 400}});
    PreferenceController::setToolState(tool::kCursor);
    click({300, 300});
    ASSERT_TRUE(board->hasFocusedObject());
    // A corner of the box, outside the ellipse.
    board->rightMouseClickForPoint({210, 210});
    EXPECT_TRUE(board->hasFocusedObject()) << "a right click keeps the selection";
    EXPECT_EQ(board->hitSelectedShapeLayerForTouchPoint({210, 210}), board->commonShapeLayers[0]);
    click({210, 210});
    EXPECT_FALSE(board->hasFocusedObject()) << "a press there clears it";
}

TEST_F(BoardSelection, MoveRecordsOneStepAndUndoPutsItBack) {
    selectedRectangle();
    const auto before = outline();
    // Drawing the rectangle has already left steps behind, so the test compares with this count
    // and not with zero.
    const size_t steps = board->mementoController().stepCount();
    gesture({{300, 250}, {350, 200}});
    const auto after = outline();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_NEAR(after[i].x, before[i].x + 50, 1e-6);
        EXPECT_NEAR(after[i].y, before[i].y - 50, 1e-6);
    }
    EXPECT_EQ(board->mementoController().stepCount(), steps + 1);
    EXPECT_EQ(board->mementoController().mementos().back()->state, MementoState::MovedOrResized);

    // The rectangle now spans (250, 150) to (450, 250), so this press lands on it and starts a
    // possible move.
    click({350, 200});  // a click that moves nothing records nothing
    EXPECT_EQ(board->mementoController().stepCount(), steps + 1);

    undo();
    // Read from the board's list and not through outline(), so the check does not depend on
    // whether undo leaves the object focused.
    EXPECT_EQ(board->commonShapeLayers[0]->drawingModel()->edgePoints, before);
}

TEST_F(BoardSelection, CornerAndSideHandles) {
    auto layer = selectedRectangle();
    const Rect box = layer->drawingModel()->coverFrameBetweenPoins();
    // The top-right corner dragged outwards by (40, 20).
    gesture({{box.maxX(), box.maxY()}, {box.maxX() + 40, box.maxY() + 20}});
    Rect now = layer->drawingModel()->coverFrameBetweenPoins();
    EXPECT_NEAR(now.width(), box.width() + 40, 1);
    EXPECT_NEAR(now.height(), box.height() + 20, 1);
    // The corner opposite the handle is the anchor and must stay exactly where it was; the dragged
    // edges are allowed a point of slack.
    EXPECT_EQ(now.minX(), box.minX());
    EXPECT_EQ(now.minY(), box.minY());

    // The left side's middle handle dragged left by 30: only the width grows.
    const Rect before = now;
    // The drag also goes up by 15, which a side handle must ignore.
    gesture({{before.minX(), before.midY()}, {before.minX() - 30, before.midY() + 15}});
    now = layer->drawingModel()->coverFrameBetweenPoins();
    EXPECT_NEAR(now.minX(), before.minX() - 30, 1);
    EXPECT_NEAR(now.height(), before.height(), 1);

    // A rectangle can be made far smaller than 100 points.
    gesture({{now.maxX(), now.maxY()}, {now.minX() + 20, now.minY() + 20}});
    // The corner is let go 20 from the left and bottom edges, so the width should be about 20; 40
    // leaves some slack.
    EXPECT_LT(layer->drawingModel()->coverFrameBetweenPoins().width(), 40);
}

TEST_F(BoardSelection, RotationFollowsThePointerAndShiftSnapsTo45Degrees) {
    auto layer = selectedRectangle();
    ASSERT_TRUE(layer->rotateButtonLayer());
    const Point button = layer->pointToContentLayer(layer->rotateButtonLayer()->position());
    const Point centre = layer->position();
    const double radius = std::hypot(button.x - centre.x, button.y - centre.y);
    // The button does not lie at angle zero from the centre. Turns are measured from its own
    // direction, so at(0) is the button and at(turn) is where the pointer must be for the object
    // to have turned by that much.
    const double start = std::atan2(button.y - centre.y, button.x - centre.x);
    auto at = [&](double turn) {
        return Point{centre.x + radius * std::cos(start + turn),
                     centre.y + radius * std::sin(start + turn)};
    };
    const double degree = std::numbers::pi / 180;

    // Free: the object turns as the pointer does.
    gesture({button, at(10 * degree), at(20 * degree)});
    EXPECT_NEAR(layer->drawingModel()->currentAngle, 20 * degree, 1e-3);
    EXPECT_EQ(board->mementoController().mementos().back()->state, MementoState::Rotated);

    // With Shift, many small steps: always a multiple of 45 degrees, the
    // nearest to where the pointer is, not 45 more per step.
    board->pressShiftKey = true;
    // The button has turned along with the object, so it is now found at 20 degrees and the second
    // drag has to start there.
    const Point from = at(20 * degree);
    board->onMouseDownForPoint(from);
    for (int d = 21; d <= 70; ++d) {
        board->onMouseDragForPoint(at(d * degree));
        // Dividing by 45 degrees makes a snapped angle a whole number, which is checked at all
        // fifty steps. A pointer at 22 degrees gives 0, at 23 it gives 45, and from 68 on 90.
        // Adding up rounded steps would drift away from this.
        const double a = layer->drawingModel()->currentAngle / (45 * degree);
        EXPECT_NEAR(a, std::round(a), 1e-3) << d;
    }
    board->onMouseUpForPoint(at(70 * degree), 1);
    EXPECT_NEAR(layer->drawingModel()->currentAngle, 90 * degree, 1e-3);

    // All the drag events of one press form a single step, so one undo goes back to the 20 degrees
    // that the first drag left.
    undo();
    EXPECT_NEAR(layer->drawingModel()->currentAngle, 20 * degree, 1e-3);
}

TEST_F(BoardSelection, HiddenButtonsTakeNoClicks) {
    auto layer = selectedRectangle();
    // Taken while the button is visible, so that the press below hits the exact spot where it was.
    const Point button = layer->pointToContentLayer(layer->rotateButtonLayer()->position());
    board->unSelectFocusedLayers();  // still focused, its buttons hidden
    ASSERT_TRUE(layer->rotateButtonLayer()->isHidden());
    board->onMouseDownForPoint(button);
    // The press, drag and release are separate calls so the state can be read while the button is
    // down.
    EXPECT_NE(board->focusObjectState, FocusObjectState::Rotate);
    board->onMouseDragForPoint({button.x + 30, button.y + 30});
    board->onMouseUpForPoint({button.x + 30, button.y + 30}, 1);
    EXPECT_EQ(layer->drawingModel()->currentAngle, 0) << "nothing turned";
}

TEST_F(BoardSelection, DeleteAndUndoBringItBackInPlace) {
    rectangle({100, 100}, {200, 200});
    rectangle({300, 100}, {400, 200});
    PreferenceController::setToolState(tool::kCursor);
    click({150, 150});
    // The pointer keeps the layer alive after it is deleted, so its guid can still be compared
    // after the undo.
    auto lower = board->focusedShapeLayer();
    int removed = 0;
    board->registerRemoveObjectSuccessCompletion([&] { ++removed; });
    board->deleteSelectedObject();
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(board->commonShapeLayers.size(), 1u);
    EXPECT_FALSE(board->hasFocusedObject());
    undo();
    ASSERT_EQ(board->commonShapeLayers.size(), 2u);
    // The list runs from the bottom up. The deleted rectangle must return to index 0, beneath the
    // other, and be selected again; appending it would change what covers what.
    EXPECT_EQ(board->commonShapeLayers[0]->drawingModel()->guid, lower->drawingModel()->guid);
    EXPECT_EQ(board->selectedShapeLayerIndex, 0);
}

TEST_F(BoardSelection, BoardPicturesCannotBeDeleted) {
    QImage picture(100, 80, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::red);
    board->addShapeLayersForImages({picture});
    ASSERT_EQ(kinds(), std::vector<Kind>{Kind::BoardImage});
    // Selected by index instead of a press, so it is deleteSelectedObject itself that has to
    // refuse.
    board->selectedShapeLayerIndex = 0;
    board->deleteSelectedObject();
    EXPECT_EQ(kinds(), std::vector<Kind>{Kind::BoardImage});
    EXPECT_FALSE(board->canUndo()) << "a board picture leaves no undo step";
}

TEST_F(BoardSelection, ToolbarColourReachesOnlyTheVisibleBoard) {
    auto layer = selectedRectangle();
    // The board is given a raw pointer to its view, so the view is declared first and is destroyed
    // last. It is not shown at any time, which makes its board the hidden one.
    auto hiddenView = makeView();
    auto hidden =
        ScreenWindowViewModel::screenWindowViewModelWithSuperView(hiddenView.get(), service);
    PreferenceController::setToolState(tool::kInsertShape);
    hidden->onMouseDownForPoint({200, 200});
    hidden->onMouseDragForPoint({300, 300});
    hidden->onMouseUpForPoint({300, 300}, 1);
    // Both boards must have a focused object, otherwise an unchanged colour on the hidden one
    // would prove nothing.
    ASSERT_TRUE(hidden->hasFocusedObject());
    view->show();

    // The notification carries no values, so the new colour and width have to be in the
    // preferences before it is posted.
    PreferenceController::setPenColor(9);
    PreferenceController::setPenSize(7);
    NotificationCenter::defaultCenter().post("SX_NotificationKey_ChangePenColorAndPenSize");

    EXPECT_EQ(layer->drawingModel()->penColor, 9u);
    EXPECT_EQ(layer->drawingModel()->penSize, 7);
    EXPECT_EQ(hidden->focusedShapeLayer()->drawingModel()->penColor, 4u);
    EXPECT_EQ(board->mementoController().mementos().back()->state,
              MementoState::ColorOrWidthChanged);
    // Colour and width changed together and are one step: a single undo brings back both 4 and 3.
    undo();
    EXPECT_EQ(layer->drawingModel()->penColor, 4u);
    EXPECT_EQ(layer->drawingModel()->penSize, 3);
    view->hide();
}

}  // namespace
}  // namespace sx::test
