// Text rectangles on a board's canvas controller: the rectangle a click
// makes, growth while typing, what gets recorded when, the font size a
// frame gives, re-editing, and undo of an emptied text.

#include <gtest/gtest.h>

#include <QFontMetricsF>

#include <numbers>

#include "app/canvas/Layers/SXTextShapeLayer.h"
#include "app/canvas/Layers/ShapeLayerFactory.h"
#include "tests/app/canvas/BoardTestSupport.h"
#include "tests/app/canvas/TextTestSupport.h"

namespace sx::test {
namespace {

using Type = DrawingObjectType;

// Drives a board through simulated clicks, drags and keys, then reads back three things that have
// to agree: the object's model, the text layer that paints it, and the list of recorded mementos.
// newText opens an editor with the text tool, typeText feeds it keys, and clickAway closes it.
// While the editor is open the object's own text layer stays empty, and closing puts the text
// there. Closing also settles the history: a new rectangle without text vanishes unrecorded, a
// filled one is recorded as added. Board coordinates have y pointing up, so a rectangle's top edge
// is its maxY.
class TextBoard : public BoardViewModelFixture {
protected:
    // A click with the text tool: a new rectangle and its editor.
    TextEditRectangleTextView* newText(Point at) {
        // The tool has to be chosen before the click, since the cursor tool would select or
        // deselect instead of making a rectangle.
        PreferenceController::setToolState(tool::kText);
        click(at);
        return board->textEditRectangleView();
    }
    // A click with the cursor tool somewhere empty: the editor closes.
    void clickAway() {
        PreferenceController::setToolState(tool::kCursor);
        // This point must stay clear of the shapes the tests place, which end at x = 600; on a
        // shape, the click would do more than close the editor.
        click({780, 20});
    }
    std::shared_ptr<SXTextShapeLayer> textAt(size_t i) const {
        // at() throws on a missing index instead of reading past the end, and the cast gives null
        // when the layer there is of another kind.
        return std::dynamic_pointer_cast<SXTextShapeLayer>(board->commonShapeLayers.at(i));
    }
    std::vector<MementoState> recorded() const {
        std::vector<MementoState> states;
        // Copying the states in the controller's order lets a test compare the whole history at
        // once, so a surplus entry fails as surely as a missing one.
        for (const auto& m : board->mementoController().mementos()) states.push_back(m->state);
        return states;
    }
};

TEST_F(TextBoard, AClickMakesTheRectangleBelowAndRightOfItAndOpensTheEditor) {
    struct Row {
        Point click;
        std::vector<Point> corners;
    };
    // The click becomes the top-left corner of a 200 by 100 rectangle: (100, 500) spans x 100 to
    // 300 and y 400 to 500. Fractions are dropped, so (10.7, 120.2) gives the corner (10, 120).
    for (const Row& r : {Row{{100, 500}, {{100, 400}, {300, 400}, {300, 500}, {100, 500}}},
                         Row{{10.7, 120.2}, {{10, 20}, {210, 20}, {210, 120}, {10, 120}}}}) {
        SCOPED_TRACE(testing::Message() << r.click.x << ", " << r.click.y);
        TextEditRectangleTextView* editor = newText(r.click);
        ASSERT_NE(editor, nullptr);
        ASSERT_EQ(board->commonShapeLayers.size(), 1u);
        auto text = textAt(0);
        ASSERT_NE(text, nullptr);
        const auto& model = *text->drawingModel();
        EXPECT_EQ(model.drawingObjectType, Type::Text);
        EXPECT_EQ(model.edgePoints, r.corners);
        EXPECT_EQ(model.displayStringFontSize, 24);
        EXPECT_TRUE(board->hasFocusedObject()) << "the new rectangle stays selected";
        const Rect made = model.coverFrameBetweenPoins();
        // Editor and object share one frame at first; they differ in height only once typing has
        // made them grow.
        EXPECT_EQ(editor->frame(), made);
        EXPECT_EQ(editor->rotateAngle(), 0);
        EXPECT_FALSE(board->canUndo()) << "nothing is recorded for a rectangle without text";

        // Each row has to leave the board empty, because the next one expects exactly one layer
        // after its click.
        clickAway();
        EXPECT_EQ(board->textEditRectangleView(), nullptr);
        EXPECT_TRUE(board->commonShapeLayers.empty()) << "an empty rectangle is dropped";
        EXPECT_FALSE(board->canUndo());
    }
}

TEST_F(TextBoard, TypingGrowsTheObjectFivePointsPastItsTextAndDeletingNeverShrinksIt) {
    TextEditRectangleTextView* editor = newText({100, 500});
    ASSERT_NE(editor, nullptr);
    typeText(editor, "a");
    auto text = textAt(0);
    EXPECT_EQ(text->drawingModel()->displayString, "a");
    EXPECT_EQ(text->bounds().height(), 100) << "one line fits";

    // Five line breaks and five letters, ten characters in all: the ten backspaces further down
    // take away exactly these and leave "a".
    typeText(editor, "\nb\nc\nd\ne\nf");
    const double needed = editor->estimateHeightForString(editor->text());
    // Without this guard the growth checks would mean nothing in a font small enough for six lines
    // to fit the first 100 points.
    ASSERT_GT(needed, 100);
    const Rect grown = text->drawingModel()->coverFrameBetweenPoins();
    // The object gets the 5 extra points, the editor does not: if the text needed 170, the object
    // would be 175 high and the editor 170.
    EXPECT_NEAR(grown.height(), needed + 5, 0.5);
    // With y pointing up, a fixed maxY means that growth lowers minY: a height of 175 would put it
    // at 500 - 175 = 325.
    EXPECT_EQ(grown.maxY(), 500) << "the top edge stays";
    EXPECT_EQ(grown.width(), 200);
    EXPECT_NEAR(editor->frame().height(), needed, 0.5);
    EXPECT_EQ(editor->frame().maxY(), 500);

    for (int i = 0; i < 10; ++i) sendKey(editor, Qt::Key_Backspace);
    // One line is left, which fitted into 100 points before, yet both frames keep the height they
    // reached with six lines.
    EXPECT_EQ(text->drawingModel()->coverFrameBetweenPoins(), grown);
    EXPECT_NEAR(editor->frame().height(), needed, 0.5);
    EXPECT_TRUE(text->textLayer()->string().empty()) << "the editor shows the text meanwhile";

    clickAway();
    EXPECT_EQ(text->textLayer()->string(), "a") << "closing puts the text in the object";
}

// One way to change an already recorded text and close its editor, with the history expected
// afterwards.
struct RecordCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    bool retype;          // text changed after it was first recorded
    bool recolour;        // colour changed after it was first recorded
    bool closeByToolbar;  // the change is closed by a toolbar click, not a mouse-down
    // Read only when closeByToolbar is set; the other rows put 0 here.
    int64_t toolbarTag;   // which button
    // The whole history, so it starts with the Added entry from the first closing.
    std::vector<MementoState> want;
};

class TextRecording : public TextBoard, public ::testing::WithParamInterface<RecordCase> {};

// Records a text as added, reopens it, makes the row's changes and closes the editor by the row's
// route. The history is compared only after that, so it shows what the closing step itself
// recorded.
TEST_P(TextRecording, ChangesAreRecordedAtTheNextPressOrToolbarClick) {
    const RecordCase& c = GetParam();
    typeText(newText({100, 500}), "first");
    clickAway();
    // Fixes the starting point: an entry missing or doubled here would otherwise be blamed on the
    // second edit.
    ASSERT_EQ(recorded(), std::vector<MementoState>{MementoState::Added});

    // The text is selected and edited again.
    click({150, 480});
    ASSERT_TRUE(board->hasFocusedObject());
    // One point with a count of 2 is a double click. It lands inside the rectangle, which spans x
    // 100 to 300 and y 400 to 500, and opens the editor because the text is already selected.
    gesture({{150, 480}}, 2);
    TextEditRectangleTextView* editor = board->textEditRectangleView();
    ASSERT_NE(editor, nullptr);
    if (c.retype) typeText(editor, " more");
    // The colour is written straight into the model, without telling the board, so the closing
    // step has to find the difference by itself.
    if (c.recolour) board->commonShapeLayers[0]->drawingModel()->penColor = 7;
    if (c.closeByToolbar) {
        // No tool is changed along with the post, so the different results for tags 2 and 4 come
        // from the tag alone.
        NotificationCenter::defaultCenter().post("SX_NotificationKey_ClickedToolBarButton",
                                                 c.toolbarTag);
    } else {
        clickAway();
    }
    EXPECT_EQ(recorded(), c.want);
}

// Text and colour changed together give two entries, the text first, not one merged entry. With
// the same retyped text, tag 2 adds a TextChanged entry while tag 4 leaves the history at Added.
INSTANTIATE_TEST_SUITE_P(
    Table, TextRecording,
    ::testing::Values(
        RecordCase{"NothingChanged", false, false, false, 0, {MementoState::Added}},
        RecordCase{
            "TextChanged", true, false, false, 0, {MementoState::Added, MementoState::TextChanged}},
        RecordCase{"ColourChanged",
                   false,
                   true,
                   false,
                   0,
                   {MementoState::Added, MementoState::ColorOrWidthChanged}},
        RecordCase{
            "BothChanged",
            true,
            true,
            false,
            0,
            {MementoState::Added, MementoState::TextChanged, MementoState::ColorOrWidthChanged}},
        RecordCase{"OtherToolbarButtonRecords",
                   true,
                   false,
                   true,
                   2,
                   {MementoState::Added, MementoState::TextChanged}},
        RecordCase{"PenButtonDoesNot", true, false, true, 4, {MementoState::Added}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextBoard, ANewTextIsRecordedOnceAsAddedWhateverItsColour) {
    typeText(newText({100, 500}), "new");
    // The colour changes while the editor is still open, before anything was recorded, so it
    // belongs to the Added state.
    textAt(0)->drawingModel()->penColor = 7;
    clickAway();
    EXPECT_EQ(recorded(), std::vector<MementoState>{MementoState::Added});
    // Selecting and deselecting gives the board another chance to compare colours; it must compare
    // with 7, the colour at the time of adding, and not with the one the rectangle was made with.
    click({150, 480});
    clickAway();
    EXPECT_EQ(recorded(), std::vector<MementoState>{MementoState::Added})
        << "the colour it was added with is no later change";
}

TEST_F(TextBoard, AColourChosenWhileEditingColoursTheEditorAndIsRecordedOnceAtTheNextPress) {
    typeText(newText({100, 500}), "colour");
    clickAway();
    click({150, 480});
    gesture({{150, 480}}, 2);
    TextEditRectangleTextView* editor = board->textEditRectangleView();
    ASSERT_NE(editor, nullptr);
    auto text = textAt(0);

    // A colour, then a width with that colour: the colour change must still
    // be recorded.
    PreferenceController::setPenColor(7);
    // Applies the current pen colour and size to the selected object. The second call brings the
    // same colour 7 with a new width, so a comparison made afresh in that call would see no colour
    // change.
    board->changeFocusObjectColorAndPenSize();
    PreferenceController::setPenSize(9);
    board->changeFocusObjectColorAndPenSize();
    EXPECT_EQ(text->drawingModel()->penColor, 7u);
    EXPECT_EQ(editor->textColor(), SXCommonShapeLayer::colorForPenColor(7));
    EXPECT_TRUE(text->textLayer()->string().empty()) << "the object shows no text under the editor";
    // Two changes were applied, but the history waits for the editor to close.
    EXPECT_EQ(recorded(), std::vector<MementoState>{MementoState::Added});

    clickAway();
    // Colour and width end up in a single entry, although they were applied by two calls.
    EXPECT_EQ(recorded(),
              (std::vector<MementoState>{MementoState::Added, MementoState::ColorOrWidthChanged}));
    EXPECT_EQ(text->textLayer()->foregroundColor(), SXCommonShapeLayer::colorForPenColor(7));
}

TEST(TextFontSize, FromTheFrameAreaAndWhetherTheTextFits) {
    // Area of a newly made rectangle, 20000 square points, which later areas are divided by.
    constexpr double kMade = 200 * 100;
    constexpr double kRoomy = 1e9;  // any text fits
    constexpr double kTight = 0;    // no text fits
    struct Row {
        const char* name;
        // Present area divided by the first one: 2.5 stands for 50000 square points.
        double ratio;
        double room;
        double want;
    };
    // The ratio picks a starting size: below 1 gives 16, from 1 up to 1.99 gives 24, 2.5 gives 32
    // and 3.5 gives 40. Text that does not fit then lowers the size, but not past 24, so 32 counts
    // down to 24 with no room at all, while 16 is already below that floor and stays.
    for (const Row& r :
         {Row{"same area", 1.0, kRoomy, 24}, Row{"just under twice", 1.99, kRoomy, 24},
          Row{"two and a half times", 2.5, kRoomy, 32},
          Row{"three and a half times", 3.5, kRoomy, 40}, Row{"smaller, fitting", 0.8, kRoomy, 16},
          Row{"smaller, not fitting: never raised", 0.8, kTight, 16},
          Row{"larger, never fitting: stops at 24", 2.5, kTight, 24},
          Row{"much larger, never fitting", 5.0, kTight, 24}}) {
        EXPECT_EQ(
            SXTextShapeLayer::fontSizeForFrame(kMade * r.ratio, kMade, "some text", r.room, 24),
            r.want)
            << r.name;
    }
    // Fitting gives up one point at a time and stops at the first that fits.
    const QString text = "a text that needs room";
    // Measures the text as one unwrapped line, width times height, to set up a room of known size
    // and to check the result independently.
    const auto area = [&](double s) {
        const QSizeF t = QFontMetricsF(SXTextShapeLayer::textFontOfSize(s)).size(0, text);
        return t.width() * t.height();
    };
    // Room for size 30 with the slack and one more square point, so 30 is sure to fit while the
    // starting size 40 is not.
    const double room = area(30) + SXTextShapeLayer::kFittingSlack + 1;
    const double fitted = SXTextShapeLayer::fontSizeForFrame(kMade * 3.5, kMade, text, room, 24);
    EXPECT_LT(fitted, 40);
    // A range and not exactly 30, because font metrics may give 31 the same area as 30.
    EXPECT_GE(fitted, 30);
    EXPECT_LE(area(fitted), room - SXTextShapeLayer::kFittingSlack);
    // Together with the line before, this pins the stopping place: the result fits and one point
    // more would not.
    EXPECT_GT(area(fitted + 1), room - SXTextShapeLayer::kFittingSlack);
    // No first area to compare with: the size stays.
    EXPECT_EQ(SXTextShapeLayer::fontSizeForFrame(kMade, 0, text, kRoomy, 31), 31);
}

TEST_F(TextBoard, ResizingRefitsTheFontSize) {
    typeText(newText({100, 500}), "hi");
    clickAway();
    auto text = textAt(0);
    auto& model = *text->drawingModel();
    // 300 by 250 is 75000 square points, and 75000 / 20000 = 3.75 leads to size 40, at which "hi"
    // still fits.
    model.edgePoints = {{100, 250}, {400, 250}, {400, 500}, {100, 500}};  // 3.75 times the area
    text->redraw();
    text->updateFontSizeByFrame();
    EXPECT_EQ(model.displayStringFontSize, 40);
    EXPECT_EQ(text->textLayer()->font().pixelSize(), 40);
    // The frame is relative to the object, so x is 6 and not 106; the width is 300 - 6 - 6 = 288
    // and the height is not inset.
    EXPECT_EQ(text->textLayer()->frame(), Rect(6, 0, 288, 250)) << "6 points in on each side";
}

TEST_F(TextBoard, ACornerDragKeepsTheRatioTheWayPicturesDo) {
    // The larger part of the step drives and the other follows the box's
    // ratio, as for pictures and note ink: 40 points right on the
    // lower-right corner of a 200 x 100 box makes it 240 x 120.
    struct Row {
        const char* name;
        Point corner, to;
        // Left edge, bottom edge, width and height after the drag.
        Rect want;
    };
    // In the second row 20 points down outweigh 5 to the right, so the height becomes 120 and the
    // width follows to 240. In the third the lower-right corner (300, 400) stays put: 40 points
    // left give a width of 240, and the top ends at 520 although the pointer stopped at 505.
    for (const Row& r : {Row{"lower right, sideways", {300, 400}, {340, 400}, {100, 380, 240, 120}},
                         Row{"lower right, down", {300, 400}, {305, 380}, {100, 380, 240, 120}},
                         Row{"upper left, out", {100, 500}, {60, 505}, {60, 400, 240, 120}}}) {
        SCOPED_TRACE(r.name);
        typeText(newText({100, 500}), "hi");
        clickAway();
        auto text = textAt(0);
        ASSERT_NE(text, nullptr);
        PreferenceController::setToolState(tool::kCursor);
        // The object has to be selected first, and its middle is far from the corners, so this
        // click cannot start a resize.
        click({200, 450});
        ASSERT_TRUE(board->hasFocusedObject());
        gesture({r.corner, r.to});
        const Rect after = text->drawingModel()->coverFrameBetweenPoins();
        EXPECT_NEAR(after.minX(), r.want.minX(), 0.01) << toString(after);
        EXPECT_NEAR(after.minY(), r.want.minY(), 0.01) << toString(after);
        EXPECT_NEAR(after.width(), r.want.width(), 0.01) << toString(after);
        EXPECT_NEAR(after.height(), r.want.height(), 0.01) << toString(after);
        // Clears the board for the next row, whose textAt(0) would otherwise find this row's
        // resized text.
        board->resetAllData();
    }
}

TEST_F(TextBoard, TheTextShowsInItsPenColourAndTurnsWithItsObject) {
    PreferenceController::setPenColor(23);  // black
    typeText(newText({300, 500}), "WWWWWW");
    clickAway();
    // Where the board's ink lies: dark pixels' bounding box in view pixels.
    auto inkBox = [&] {
        const QImage image = render();
        QRect box;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Uniting with a null QRect gives the other rectangle, so the first dark pixel
                // starts the box; with no dark pixel it stays empty.
                if (qGray(image.pixel(x, y)) < 100) box |= QRect(x, y, 1, 1);
            }
        }
        return box;
    };
    const QRect straight = inkBox();
    ASSERT_FALSE(straight.isEmpty()) << "the unselected text shows, without a frame";
    // Six wide letters on one line make the ink clearly wider than high, so a quarter turn must
    // swap the proportions.
    EXPECT_GT(straight.width(), 2 * straight.height());

    click({350, 480});
    ASSERT_TRUE(board->hasFocusedObject());
    board->rotateFocusShaperWithAngle(std::numbers::pi / 2);
    // Deselects before rendering, so that no selection frame is counted as ink.
    clickAway();
    const QRect turned = inkBox();
    ASSERT_FALSE(turned.isEmpty());
    EXPECT_GT(turned.height(), 2 * turned.width()) << "the text turned a quarter with its object";

    // Stored text rectangles get the same layer from the object factory.
    auto made = shapeLayerForObjectModel(textAt(0)->drawingModel());
    EXPECT_NE(std::dynamic_pointer_cast<SXTextShapeLayer>(made), nullptr);
}

TEST_F(TextBoard, ATurnedTextReopensTurnedOverTheObject) {
    typeText(newText({100, 500}), "turned");
    clickAway();
    click({150, 480});
    ASSERT_TRUE(board->hasFocusedObject());
    board->rotateFocusShaperWithAngle(std::numbers::pi / 6);
    auto text = textAt(0);
    const Point centre = text->position();

    // The middle of the rectangle, a point that stays in place when the object turns.
    gesture({{200, 450}}, 2);
    TextEditRectangleTextView* editor = board->textEditRectangleView();
    ASSERT_NE(editor, nullptr) << "a double click on a selected text opens it again";
    // The editor's angle is in degrees, the model's in radians: pi / 6 is 30.
    EXPECT_NEAR(editor->rotateAngle(), 30, 1e-4);
    EXPECT_EQ(editor->text(), "turned");
    EXPECT_TRUE(text->textLayer()->string().empty()) << "the editor shows the text meanwhile";
    const Rect frame = editor->frame();
    // The frame is the unturned one around the same centre. A box drawn around the turned
    // rectangle would be about 223 by 187 instead.
    EXPECT_NEAR(frame.width(), 200, 1e-3);
    EXPECT_NEAR(frame.height(), 100, 1e-3);
    EXPECT_NEAR(frame.minX() + frame.width() / 2, centre.x, 1e-3);
    EXPECT_NEAR(frame.minY() + frame.height() / 2, centre.y, 1e-3);

    // Halfway along the document's top edge, where y is 0. Growth must leave this point fixed on
    // the board, so the frame's centre has to move along the turned axis, not straight down.
    const Point top = editor->documentPointToBoard({100, 0});
    typeText(editor, "\n1\n2\n3\n4\n5");
    ASSERT_GT(editor->frame().height(), 100);
    const Point topAfter = editor->documentPointToBoard({100, 0});
    EXPECT_NEAR(topAfter.x, top.x, 1e-6);
    EXPECT_NEAR(topAfter.y, top.y, 1e-6);
    // The object grew along its own axis too: its turn is unchanged, its
    // height is the text's and 5 points more.
    EXPECT_NEAR(text->drawingModel()->currentAngle, std::numbers::pi / 6, 1e-6);
    EXPECT_NEAR(text->bounds().height(), editor->frame().height() + 5, 0.5);
}

TEST_F(TextBoard, EmptyingARecordedTextRecordsItsRemovalAndUndoBringsItBack) {
    rectangle({400, 200}, {600, 100});
    typeText(newText({100, 500}), "keep me");
    clickAway();
    ASSERT_EQ(board->commonShapeLayers.size(), 2u);
    ASSERT_EQ(kinds(), (std::vector<Type>{Type::Rectangle, Type::Text}));

    // Behind the text, a second rectangle is drawn above it so that the
    // emptied text is not the last layer.
    rectangle({400, 400}, {600, 300});
    ASSERT_EQ(kinds(), (std::vector<Type>{Type::Rectangle, Type::Text, Type::Rectangle}));

    // The click is meant to select, so the cursor tool is set here; no clickAway came after the
    // last rectangle to do it.
    PreferenceController::setToolState(tool::kCursor);
    click({150, 480});
    gesture({{150, 480}}, 2);
    TextEditRectangleTextView* editor = board->textEditRectangleView();
    ASSERT_NE(editor, nullptr);
    // Select all and one Backspace empty the text in a single step, however long it is.
    sendKey(editor, Qt::Key_A, Qt::ControlModifier);
    sendKey(editor, Qt::Key_Backspace);
    ASSERT_EQ(editor->text(), "");
    clickAway();

    ASSERT_EQ(kinds(), (std::vector<Type>{Type::Rectangle, Type::Rectangle}));
    for (size_t i = 0; i < board->commonShapeLayers.size(); ++i) {
        // The second rectangle moves from place 2 to place 1, and its stored index has to follow.
        EXPECT_EQ(board->commonShapeLayers[i]->drawingModel()->curLayerIndex, i)
            << "indexes are renumbered after the removal";
    }
    ASSERT_EQ(recorded().back(), MementoState::Removed);

    undo();
    ASSERT_EQ(kinds(), (std::vector<Type>{Type::Rectangle, Type::Text, Type::Rectangle}))
        << "undo puts the text back where it was";
    // Fetched again by index, so the test does not depend on undo bringing back the same layer
    // object.
    auto text = textAt(1);
    ASSERT_NE(text, nullptr);
    // The text as last recorded, not the empty string the editor held when it closed.
    EXPECT_EQ(text->drawingModel()->displayString, "keep me");
    EXPECT_EQ(text->textLayer()->string(), "keep me");
}

TEST_F(TextBoard, ANewEmptyTextLeavesNoUndoStepWhenDropped) {
    rectangle({400, 200}, {600, 100});
    // Drawing the rectangle has already left its own history, so the test compares counts instead
    // of expecting none.
    const size_t before = recorded().size();
    newText({100, 500});
    clickAway();
    EXPECT_EQ(kinds(), std::vector<Type>{Type::Rectangle});
    EXPECT_EQ(recorded().size(), before);
}

}  // namespace
}  // namespace sx::test
