// The note-ink layer: its button row kept on the board, the button hits and
// states, the colour swatch and the width dot.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/canvas/Layers/SXImageInkShapeLayer.h"
#include "app/foundation/Extension/Image+Exif.h"
#include "tests/app/canvas/ShapeLayerTestSupport.h"

using namespace sx;
using namespace sx::test;
using Type = DrawingObjectType;

namespace {

// Fixture for the note-ink tests. Each test builds an ink layer over two corner points, puts it on
// the board with add, and compares its parts in the coordinates of content, where y grows upwards.
// Anything measured in a button's own space has to be converted before it can be compared with the
// corner points.
class ImageInkLayer : public BoardFixture {
protected:
    // The corners may come in either order, because abs gives the picture a positive size: (300,
    // 200) and (500, 350) make 200 by 150 pixels. The fill is needed since a new QImage holds
    // uninitialised pixels.
    std::shared_ptr<SXImageInkShapeLayer> makeInk(Point first, Point second) {
        QImage strokes(int(std::abs(second.x - first.x)), int(std::abs(second.y - first.y)),
                       QImage::Format_ARGB32_Premultiplied);
        strokes.fill(Qt::transparent);
        return SXImageInkShapeLayer::shapeLayerForDrawingModel(
            model(Type::NoteInk, first, second, strokes));
    }
    // Read afresh on each call, so the result follows the button if the layer lays it out again.
    Rect more(const SXImageInkShapeLayer& ink) const {
        return frameInContent(*ink.moreButtonLayer(), *content);
    }
};

TEST_F(ImageInkLayer, ButtonRowStaysOnTheBoard) {
    // The expected positions below are worked out from 28 by 28 icons. With another size they
    // would mean nothing, so the test stops here.
    ASSERT_EQ(actualSize(imageWithName("ic_note-mode_more-Normal")), (Size{28, 28}));
    ASSERT_EQ(actualSize(imageWithName("ic_note-mode_change-to-handwriting-Normal")),
              (Size{28, 28}));
    // The board is 800 by 600; the more button is 28 by 28 and starts
    // 21 left of the object's right edge and 7 above its top.
    struct Case {
        const char* name;
        Point first, second;
        // With room, x is the right edge less 35 and y is the top plus 7: 500 - 35 = 465 and 350 +
        // 7 = 357. Against the top, 600 + 7 + 28 would pass 600, so the button goes below the
        // object: 450 - 7 - 28 = 415. At whole height neither side has room, and it sits 7 above
        // the bottom edge, inside.
        Point moreOrigin;  // in content coordinates
    } cases[] = {
        {"room everywhere: over the top-right corner", {300, 200}, {500, 350}, {465, 357}},
        {"against the top: below the bottom edge", {300, 450}, {500, 600}, {465, 415}},
        {"whole height: inside near the bottom", {300, 0}, {500, 600}, {465, 7}},
        {"past the right edge: flush with it", {650, 200}, {850, 350}, {772, 357}},
        {"top right corner: below and flush right", {650, 450}, {850, 600}, {772, 415}},
        {"near the left edge: the row starts at it", {20, 200}, {120, 350}, {126, 357}},
    };
    // Sideways the whole row has to fit. For a right edge of 850, 815 + 28 passes 800, so x
    // becomes 800 - 28 = 772. For a right edge of 120, x would be 85 and the far end of the row 85
    // - 126 = -41, so the row moves right until the button stands at 126 and the far end at 0.
    for (const Case& c : cases) {
        auto ink = add(makeInk(c.first, c.second));
        ink->selected();
        const Rect m = more(*ink);
        expectNear(m, Rect(c.moreOrigin, {28, 28}), std::string(c.name) + ": more");
        // Leftwards, each centred on its neighbour's middle, half a width apart.
        const double y = m.midY();
        // Centres are 42 apart, a width of 28 plus a gap of 14. The first lies 28 left of the more
        // button's left edge, the next ones 70 and 112.
        expectNear(centerInContent(*ink->toHandwritingButtonLayer(), *content), {m.minX() - 28, y},
                   std::string(c.name) + ": to handwriting");
        expectNear(centerInContent(*ink->penColorButtonLayer(), *content), {m.minX() - 70, y},
                   std::string(c.name) + ": pen colour");
        expectNear(centerInContent(*ink->penSizeButtonLayer(), *content), {m.minX() - 112, y},
                   std::string(c.name) + ": pen width");
        // The width button is leftmost and the more button rightmost, so their union also spans
        // the two between them, and four comparisons cover the whole row.
        const Rect row = frameInContent(*ink->penSizeButtonLayer(), *content).united(m);
        EXPECT_GE(row.minX(), 0) << c.name;
        EXPECT_LE(row.maxX(), kBoardWidth) << c.name;
        EXPECT_GE(row.minY(), 0) << c.name;
        EXPECT_LE(row.maxY(), kBoardHeight) << c.name;
        EXPECT_TRUE(ink->rotateButtonLayer()->isHidden()) << c.name;
        // Empties the board so that the next case does not share it with this ink.
        content->removeAllSublayers();
    }
}

TEST_F(ImageInkLayer, SelectionShowsTheRowAndAGreenRectangle) {
    auto ink = add(makeInk({300, 200}, {500, 350}));
    ink->unSelected();
    for (const auto& button : {ink->moreButtonLayer(), ink->toHandwritingButtonLayer(),
                               ink->penColorButtonLayer(), ink->penSizeButtonLayer()})
        EXPECT_TRUE(button->isHidden());
    EXPECT_EQ(ink->selectedRectLayer(), nullptr);

    ink->selected();
    EXPECT_TRUE(ink->rotateButtonLayer()->isHidden());
    for (const auto& button : {ink->moreButtonLayer(), ink->toHandwritingButtonLayer(),
                               ink->penColorButtonLayer(), ink->penSizeButtonLayer()})
        EXPECT_FALSE(button->isHidden());
    // The layer is null while unselected, so the assertion must come before it is dereferenced.
    const auto rect = ink->selectedRectLayer();
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->strokeColor(), kHandleFill);
    EXPECT_EQ(rect->lineWidth(), 1);
    // The path is in the rectangle layer's own coordinates; converted, it must match the object's
    // corners exactly, with no margin.
    expectNear(content->convertRectFrom(rect->path().bounds(), rect.get()),
               Rect(300, 200, 200, 150), "selection rectangle");
    for (const auto& handle : ink->edgeShapeLayers()) EXPECT_FALSE(handle->isHidden());
    // The strokes show as the layer's picture; no outline is drawn.
    EXPECT_EQ(ink->contents(), ink->drawingModel()->contentImage);
    EXPECT_TRUE(ink->path().isEmpty());
}

TEST_F(ImageInkLayer, HiddenButtonsTakeHitsAndShowTheirState) {
    auto ink = add(makeInk({300, 200}, {500, 350}));
    ink->unSelected();
    const QColor tint("#DCEFEB");
    // The centres are taken while the buttons are hidden: hiding leaves their geometry in place,
    // and the hit methods still answer.
    const Point colorAt = centerInContent(*ink->penColorButtonLayer(), *content);
    const Point sizeAt = centerInContent(*ink->penSizeButtonLayer(), *content);
    const Point handwritingAt = centerInContent(*ink->toHandwritingButtonLayer(), *content);
    const Point rotateAt = centerInContent(*ink->rotateButtonLayer(), *content);

    EXPECT_TRUE(ink->hitToPenColorShapeLayerWithTouchPoint(colorAt));
    EXPECT_EQ(ink->penColorButtonLayer()->fillColor(), tint);
    // Each hit method also sets the look of its button. A miss, here a point on the neighbouring
    // button, takes the tint away again, so no separate reset is needed.
    EXPECT_FALSE(ink->hitToPenColorShapeLayerWithTouchPoint(sizeAt));
    EXPECT_EQ(ink->penColorButtonLayer()->fillColor().alpha(), 0);

    EXPECT_TRUE(ink->hitToPenSizeShapeLayerWithTouchPoint(sizeAt));
    EXPECT_EQ(ink->penSizeButtonLayer()->fillColor(), tint);
    EXPECT_FALSE(ink->hitToPenSizeShapeLayerWithTouchPoint(colorAt));
    EXPECT_EQ(ink->penSizeButtonLayer()->fillColor().alpha(), 0);

    // This button shows its state by swapping its picture instead of its fill.
    EXPECT_TRUE(ink->hitToHandwritingShapeLayerWithTouchPoint(handwritingAt));
    EXPECT_EQ(ink->toHandwritingButtonLayer()->contents(),
              imageWithName("ic_note-mode_change-to-handwriting-Selected"));
    EXPECT_FALSE(ink->hitToHandwritingShapeLayerWithTouchPoint(colorAt));
    EXPECT_EQ(ink->toHandwritingButtonLayer()->contents(),
              imageWithName("ic_note-mode_change-to-handwriting-Normal"));

    // Note ink cannot be turned, wherever its hidden rotate button lies.
    EXPECT_FALSE(ink->hitRotateShapeLayerWithTouchPoint(rotateAt));
    EXPECT_TRUE(ink->hitMoreShapeLayerWithTouchPoint(more(*ink).center()));
    EXPECT_EQ(ink->moreButtonLayer()->contents(), imageWithName("ic_note-mode_more-Selected"));
}

TEST_F(ImageInkLayer, WidthDotAndSwatchShowThePen) {
    // The preferences are set before the ink is made, because the new layer takes its first width
    // and colour from them.
    PreferenceController::setPenSize(3);
    PreferenceController::setPenColor(kBlue);
    auto ink = add(makeInk({300, 200}, {500, 350}));
    const Rect b = ink->penSizeButtonLayer()->bounds();
    ASSERT_EQ(b.size, (Size{28, 28}));
    // Width 3: a dot of 8 on a rim of 9, both centred.
    expectNear(ink->sizeImageLayer()->frame(), Rect(10, 10, 8, 8), "dot");
    expectNear(ink->sizeImageBorderLayer()->frame(), Rect(9.5, 9.5, 9, 9), "rim");
    expectNear(ink->sizeImageLayer()->path().bounds(), Rect(0, 0, 8, 8), "dot path");
    expectNear(ink->sizeImageBorderLayer()->path().bounds(), Rect(0, 0, 9, 9), "rim path");
    EXPECT_EQ(ink->sizeImageLayer()->fillColor(), QColor("#1C6A9D"));
    EXPECT_EQ(ink->sizeImageBorderLayer()->fillColor(), QColor(Qt::black));

    expectNear(ink->colorImageLayer()->frame(), Rect(6.5, 6.5, 15, 15), "swatch");
    EXPECT_EQ(ink->colorImageLayer()->borderWidth(), 0.5);
    EXPECT_EQ(ink->colorImageLayer()->contents().size(), QSize(15, 15));
    // Pixel (7, 7) is the middle of the 15 by 15 picture, well away from its edge.
    EXPECT_EQ(ink->colorImageLayer()->contents().pixelColor(7, 7), QColor("#1C6A9D"));

    // From here the model's own values count, not the preferences. Both update methods are called
    // before the layers are read again.
    ink->drawingModel()->penSize = 6;
    ink->drawingModel()->penColor = kRed;
    ink->updatePenSizeImage();
    ink->updatePenColorImage();
    expectNear(ink->sizeImageLayer()->frame(), Rect(8.5, 8.5, 11, 11), "wider dot");
    expectNear(ink->sizeImageBorderLayer()->frame(), Rect(8, 8, 12, 12), "wider rim");
    EXPECT_EQ(ink->sizeImageLayer()->fillColor(), QColor("#FF0000"));
    EXPECT_EQ(ink->colorImageLayer()->contents().pixelColor(7, 7), QColor("#FF0000"));

    // The colour button lies above the width button.
    const auto& subs = ink->sublayers();
    // Gives an iterator, not a number, so both searches must run over the same list for the
    // comparison to hold. A later place in the list means higher in the stack.
    const auto index = [&](const LayerPtr& l) { return std::find(subs.begin(), subs.end(), l); };
    EXPECT_GT(index(ink->penColorButtonLayer()), index(ink->penSizeButtonLayer()));
}

TEST_F(ImageInkLayer, RimColourIsFixedByTheBoardWhenMade) {
    PreferenceController::setBoardType(3);  // blackboard
    auto onBlackboard = add(makeInk({300, 200}, {500, 350}));
    PreferenceController::setBoardType(1);
    auto onWhiteboard = add(makeInk({300, 200}, {500, 350}));
    // The board type is already 1 when these run. If either method read the preference again, the
    // white rim and border would turn black.
    onBlackboard->updatePenSizeImage();
    onBlackboard->updateChildrenLayerFrame();
    EXPECT_EQ(onBlackboard->sizeImageBorderLayer()->fillColor(), QColor(Qt::white));
    EXPECT_EQ(onBlackboard->colorImageLayer()->borderColor(), QColor(Qt::white));
    EXPECT_EQ(onWhiteboard->sizeImageBorderLayer()->fillColor(), QColor(Qt::black));
    EXPECT_EQ(onWhiteboard->colorImageLayer()->borderColor(), QColor(Qt::black));
}

}  // namespace
