// Pictures and note ink on a board's canvas: where a dropped note lands,
// placing each kind, recolouring, rendering at the object's present size,
// note ink turned into handwriting (and one undo taking it back), and the
// page's handwriting back in board units.

#include <QImage>

#include <cmath>
#include <memory>

#include "app/canvas/Layers/SXImageInkShapeLayer.h"
#include "app/canvas/Undo/DrawCommand.h"
#include "app/canvas/Undo/DrawCommandController.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/shell/AlertController/AlertController.h"
#include "tests/app/canvas/BoardTestSupport.h"
#include "tests/support/ScriptedAlertPresenter.h"

namespace sx::test {
namespace {

// Builds one stroke in the writing board's units, the form in which the tests hand note ink to a
// board. The points are moved in, so the caller's vector is spent. The pen colour is a parameter
// because the recolouring test must tell the strokes apart.
std::shared_ptr<StrokeModel> boardStroke(std::vector<Point> points, uint64_t color) {
    auto s = std::make_shared<StrokeModel>();
    s->strokePoints = std::move(points);
    s->penColor = color;
    s->penSize = 1;
    s->smoothDraw = false;  // as notes collect them from the writing board
    return s;
}

// The outline of the whole writing board, in board units, with points as
// close together as a pen on the writing board gives them.
std::shared_ptr<StrokeModel> boardOutline(uint64_t color = 5) {
    // The list ends where it began, so the loop walks four sides and closes the outline. A side
    // adds its starting corner but not its end, which the next side supplies, so no corner is
    // doubled. The long sides give 42000 / 400 = 105 points and the short ones 29600 / 400 = 74;
    // with the closing corner that is 359.
    const std::vector<Point> corners = {{0, 0}, {42000, 0}, {42000, 29600}, {0, 29600}, {0, 0}};
    std::vector<Point> points;
    for (size_t i = 0; i + 1 < corners.size(); ++i) {
        const Point a = corners[i], b = corners[i + 1];
        const int steps = int(std::hypot(b.x - a.x, b.y - a.y) / 400);
        for (int s = 0; s < steps; ++s)
            points.push_back({a.x + (b.x - a.x) * s / steps, a.y + (b.y - a.y) * s / steps});
    }
    points.push_back(corners.back());
    return boardStroke(std::move(points), color);
}

// The ratios say where inside the note the pointer holds it: x from the left edge, y from the
// bottom edge up. So (0, 1) is the top-left corner and (0.5, 0.5) the middle.
VXCustomDragModel grabbedAt(double x, double y) {
    VXCustomDragModel note;
    note.xPositionRatio = x;
    note.yPositionRatio = y;
    return note;
}

QImage picture(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size and a format starts with undefined pixels, so it has to be filled.
    // The colour is opaque and otherwise plays no part; the tests look at the size.
    image.fill(QColor(240, 200, 60));
    return image;
}

// Where an image has ink, in points with y down as images count.
Rect inkExtent(const QImage& image) {
    // Brings the image to 32 bits a pixel with plain alpha, so that a row can be read as QRgb
    // below whatever format the renderer used.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    // The minimums start past the far edge and the maximums at -1, so the first inked pixel sets
    // all four. A maximum still at -1 after the scan means there was no ink, and the result is an
    // empty rectangle.
    int minX = argb.width(), minY = argb.height(), maxX = -1, maxY = -1;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            // Faint pixels, such as the soft rim of an antialiased line, are left out; they would
            // widen the extent by a pixel or so.
            if (qAlpha(row[x]) < 64) continue;
            minX = std::min(minX, x);
            minY = std::min(minY, y);
            maxX = std::max(maxX, x);
            maxY = std::max(maxY, y);
        }
    }
    if (maxX < 0) return {};
    // The scan counts device pixels, while the expected rectangles are in points. The maximums are
    // inclusive, hence the + 1: at a ratio of 2, pixels 20 to 819 give a start of 10 and a width
    // of (819 + 1 - 20) / 2 = 400.
    const double r = image.devicePixelRatio();
    return {minX / r, minY / r, (maxX + 1 - minX) / r, (maxY + 1 - minY) / r};
}

// Compares the four edges instead of origin and size, so the tolerance applies to each side and a
// failure names the side that is off.
void expectNear(const Rect& got, const Rect& want, double tolerance, const char* what) {
    EXPECT_NEAR(got.minX(), want.minX(), tolerance) << what << " " << toString(got);
    EXPECT_NEAR(got.minY(), want.minY(), tolerance) << what << " " << toString(got);
    EXPECT_NEAR(got.maxX(), want.maxX(), tolerance) << what << " " << toString(got);
    EXPECT_NEAR(got.maxY(), want.maxY(), tolerance) << what << " " << toString(got);
}

class BoardPictures : public BoardViewModelFixture {
protected:
    void SetUp() override {
        BoardViewModelFixture::SetUp();
        presenter = std::make_shared<ScriptedAlertPresenter>();
        // The test keeps its own pointer to the same presenter, so it can script answers
        // beforehand and read afterwards what was asked.
        AlertController::setPresenterForTesting(presenter);
    }
    void TearDown() override {
        // The presenter was handed over through a static call and is not tied to this fixture's
        // board, so it is withdrawn here, before the base fixture takes the board down.
        AlertController::setPresenterForTesting(nullptr);
        BoardViewModelFixture::TearDown();
    }

    // Note ink of the strokes dropped as the board does it: mapped onto
    // half the board, 10 in from the object's edges.
    std::shared_ptr<SXImageInkShapeLayer> placeNoteInk(const StrokeModelList& strokes, Point at,
                                                       uint64_t color = 19,
                                                       VXCustomDragModel note = grabbedAt(0.5,
                                                                                          0.5)) {
        // The object's frame follows from the board's bounds and the insets, not from the 20 by 20
        // picture: it comes out at 420 by 320.
        board->addPostItNoteWithImage(picture(20, 20), at, board->noteInkSuperviewBounds(),
                                      StrokeEdgeInsets::all(10), note, strokes, color);
        // Relies on a newly placed note being the focused object. The cast gives null if nothing,
        // or another kind of layer, has the focus, which is why the tests assert the result before
        // using it.
        return std::dynamic_pointer_cast<SXImageInkShapeLayer>(board->focusedShapeLayer());
    }

    std::shared_ptr<ScriptedAlertPresenter> presenter;
};

// The expected rectangles follow from an 800 by 600 board with y up. The origin is first the
// pointer less ratio times size: (400 - 50, 300 - 25) = (350, 275). If that runs over an edge it
// is pushed back: let go at (790, 590) the note would start at (740, 565) and end at (840, 615),
// so it moves to (700, 550). A note 700 high keeps its top at 600 and therefore starts at y =
// -100.
TEST_F(BoardPictures, ADroppedNoteLandsUnderItsGrabPointAndWhollyOnTheBoard) {
    const struct {
        const char* name;
        Point at;
        Point ratios;
        Size size;
        Rect want;
    } cases[] = {
        {"grab point under the pointer", {400, 300}, {0.5, 0.5}, {100, 50}, {350, 275, 100, 50}},
        {"grabbed at its top-left corner", {200, 200}, {0, 1}, {100, 50}, {200, 150, 100, 50}},
        {"let go at the bottom-left corner", {0, 0}, {0.5, 0.5}, {100, 50}, {0, 0, 100, 50}},
        {"let go at the top-right corner", {790, 590}, {0.5, 0.5}, {100, 50}, {700, 550, 100, 50}},
        {"wider than the board", {400, 300}, {0.5, 0.5}, {1000, 50}, {0, 275, 1000, 50}},
        {"taller than the board", {400, 300}, {0.5, 0.5}, {100, 700}, {350, -100, 100, 700}},
        // A note larger than the board lies flush left and top wherever it
        // is let go, never pushed off the left or the top.
        {"wider, let go near the right", {700, 300}, {0, 0.5}, {1000, 50}, {0, 275, 1000, 50}},
        {"wider, let go at the left", {10, 300}, {1, 0.5}, {1000, 50}, {0, 275, 1000, 50}},
        {"taller, let go near the bottom", {400, 20}, {0.5, 1}, {100, 700}, {350, -100, 100, 700}},
        {"taller, let go at the top", {400, 590}, {0.5, 0}, {100, 700}, {350, -100, 100, 700}},
        {"larger both ways", {780, 10}, {0, 1}, {900, 700}, {0, -100, 900, 700}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(board->rectForPostItNoteWithMouseUpPoint(c.at, grabbedAt(c.ratios.x, c.ratios.y),
                                                           Rect({0, 0}, c.size)),
                  c.want)
            << c.name << ": want " << toString(c.want);
    }
}

TEST_F(BoardPictures, APictureIsPlacedAtItsOwnSizeSelectedAndUndoable) {
    // The ink comes first so that the page already has a handwriting layer, and the order of the
    // two can be checked.
    stroke({50, 50}, {120, 50});
    board->insertImageShapeLayer(picture(40, 30), grabbedAt(0.25, 0.75), {100, 100});
    // The picture goes below the ink on top of the page.
    EXPECT_EQ(kinds(), (std::vector{DrawingObjectType::Image, DrawingObjectType::Handwriting}));
    const auto layer = board->focusedShapeLayer();
    ASSERT_TRUE(layer);
    const auto& model = *layer->drawingModel();
    EXPECT_EQ(model.drawingObjectType, DrawingObjectType::Image);
    // Across, 100 - 0.25 * 40 = 90. Upwards, 100 - 0.75 * 30 = 77.5, which is expected as 77: the
    // origin falls on whole points.
    EXPECT_EQ(model.coverFrameBetweenPoins(), Rect(90, 77, 40, 30));
    EXPECT_EQ(model.contentImage.size(), QSize(40, 30));
    EXPECT_FALSE(layer->selectedRectLayer() && layer->selectedRectLayer()->isHidden());

    undo();
    EXPECT_EQ(kinds(), (std::vector{DrawingObjectType::Handwriting})) << "one undo takes it away";
}

TEST_F(BoardPictures, NoteInkIsPlacedRenderedAboveOtherObjectsAndUndoable) {
    rectangle({20, 20}, {60, 60});
    stroke({50, 500}, {120, 500});
    auto noteInk = placeNoteInk({boardOutline()}, {400, 300});
    ASSERT_TRUE(noteInk);
    // kinds() lists the page from the bottom up. The note goes above the rectangle that was there
    // before it but stays below the handwriting.
    EXPECT_EQ(kinds(), (std::vector{DrawingObjectType::Rectangle, DrawingObjectType::NoteInk,
                                    DrawingObjectType::Handwriting}));
    const auto& model = *noteInk->drawingModel();
    // Half the board is 400 by 300; with 10 on every side, 420 by 320.
    EXPECT_EQ(model.coverFrameBetweenPoins(), Rect(190, 140, 420, 320));
    // Nothing has resized the object yet, so the corners it started with and its present ones must
    // agree.
    EXPECT_EQ(model.initEdgePoints, model.edgePoints);
    EXPECT_EQ(model.penColor, 19u);
    EXPECT_EQ(model.penSize, 1);
    ASSERT_FALSE(model.contentImage.isNull()) << "the strokes were rendered";
    // The image may hold more than one pixel per point, so its size is divided by the ratio before
    // it is compared with the frame.
    EXPECT_EQ(model.contentImage.size() / model.contentImage.devicePixelRatio(), QSize(420, 320));
    // Images count y downwards and the board upwards, but the insets at top and bottom are equal,
    // so no flip is needed here. The tolerance leaves room for the width of the line and its soft
    // edge.
    expectNear(inkExtent(model.contentImage), Rect(10, 10, 400, 300), 1.5, "the ink");

    undo();
    EXPECT_EQ(kinds(), (std::vector{DrawingObjectType::Rectangle, DrawingObjectType::Handwriting}));
}

TEST_F(BoardPictures, NoteStrokesTakeTheBoardsColourUnlessItIs23) {
    const struct {
        uint64_t color;
        std::vector<uint64_t> want;
    } cases[] = {
        {19, {19, 19}}, {4, {4, 4}}, {23, {5, 7}},  // every stroke keeps its own
    };
    for (const auto& c : cases) {
        // All cases share one board, so each starts from an empty one.
        board->resetAllData();
        const StrokeModelList strokes = {boardStroke({{100, 100}, {9000, 9000}}, 5),
                                         boardStroke({{200, 100}, {300, 9000}}, 7)};
        auto noteInk = placeNoteInk(strokes, {400, 300}, c.color);
        ASSERT_TRUE(noteInk) << c.color;
        std::vector<uint64_t> got;
        for (const auto& s : noteInk->drawingModel()->strokeModels) got.push_back(s->penColor);
        EXPECT_EQ(got, c.want) << c.color;
        // The list holds shared pointers, so recolouring a stroke in place would change the
        // caller's copy as well. The placed note therefore needs strokes of its own.
        EXPECT_EQ(strokes[0]->penColor, 5u) << "the caller's strokes stay as they were";
    }
}

TEST_F(BoardPictures, ResizedNoteInkRendersItsStrokesStretchedInsetsIncluded) {
    auto noteInk = placeNoteInk({boardOutline()}, {400, 300});
    ASSERT_TRUE(noteInk);
    auto& model = *noteInk->drawingModel();
    // Twice as wide, as high as before.
    model.updateRectEdgePointsFromFirstPoint({190, 460}, {190 + 840, 140}, false);
    DrawCommandController::sharedCommadController().saveAndRunCommand(
        LayerUpdateFrameCommand::commadForCommonShapeLayer(noteInk));
    board->redrawPageInkImageInSuperviewBounds(board->noteInkSuperviewBounds(),
                                               StrokeEdgeInsets::all(10));
    EXPECT_EQ(model.contentImage.size() / model.contentImage.devicePixelRatio(), QSize(840, 320));
    // The stretch applies to the whole frame, not just to the ink between fixed margins. At 840 /
    // 420 = 2 the side insets grow from 10 to 20 and the ink from 400 to 800, which adds up to 840
    // again; the height keeps its 10, 300 and 10.
    expectNear(inkExtent(model.contentImage), Rect(20, 10, 800, 300), 1.5, "stretched ink");
}

TEST_F(BoardPictures, ACornerDragKeepsNoteInksRatioAndRendersItAgainAtMouseUp) {
    auto noteInk = placeNoteInk({boardOutline()}, {400, 300});
    ASSERT_TRUE(noteInk);
    // This reference is used again after the drag and after the undo, so both have to change this
    // same model.
    const auto& model = *noteInk->drawingModel();
    PreferenceController::setToolState(tool::kCursor);
    // The top-right corner's handle, dragged out and mostly sideways.
    gesture({{610, 460}, {694, 470}});
    const Rect after = model.coverFrameBetweenPoins();
    // The drag is 84 across and 10 up. Following the sideways move gives a width of about 504;
    // following the upward one would give 330 * 420 / 320, about 433. The limit of 480 tells the
    // two apart.
    EXPECT_GT(after.width(), 480);
    EXPECT_NEAR(after.width() / after.height(), 420.0 / 320.0, 0.02) << toString(after);
    // The frame may have a fractional size after a drag that keeps the ratio. The image is
    // expected in whole points, rounded down.
    EXPECT_EQ(model.contentImage.size() / model.contentImage.devicePixelRatio(),
              QSize(int(after.width()), int(after.height())))
        << "the ink follows the new size";
    undo();
    EXPECT_EQ(model.coverFrameBetweenPoins(), Rect(190, 140, 420, 320));
}

TEST_F(BoardPictures, NoteInkBecomesHandwritingWhereItShowedAndOneUndoTakesItBack) {
    stroke({50, 500}, {120, 500});
    auto noteInk = placeNoteInk({boardOutline()}, {400, 300});
    ASSERT_TRUE(noteInk);
    const std::string guid = noteInk->drawingModel()->guid;
    // Starts at a value that is not the expected answer, so the check below also shows that the
    // callback ran before the call returned.
    Point translation{-1, -1};
    board->checkIfToHandwritingForSuperviewBounds(
        board->noteInkSuperviewBounds(), StrokeEdgeInsets::all(10), [&](double dx, double dy) {
            translation = {dx, dy};
        });

    EXPECT_EQ(kinds(), (std::vector{DrawingObjectType::Handwriting}));
    // The note's stroke joins the handwriting already on the page instead of getting a second
    // layer, so it is the last of two.
    ASSERT_EQ(strokeCount(), 2u);
    const auto& added = ink()->drawingModel()->strokeModels.back();
    EXPECT_EQ(added->penColor, 19u);
    // Starts from the null rectangle, which adds nothing to a union. Starting from a zero
    // rectangle at the origin would pull (0, 0) into the extent.
    Rect where = Rect::null();
    for (Point p : added->strokePoints) where = where.united(Rect(p, {0, 0}));
    EXPECT_EQ(where, Rect(200, 150, 400, 300)) << "the note's frame less its insets";
    // Mapped onto 400 by 300 the outline starts at (0, 0) of the ink layer;
    // it was moved to the note's origin plus the insets.
    EXPECT_EQ(translation, (Point{-200, -150}));
    EXPECT_FALSE(board->hasFocusedObject());

    // Converting removes the note and adds a stroke. A single undo must reverse both, and the guid
    // shows that the same note is back at the bottom of the page.
    undo();
    EXPECT_EQ(kinds(), (std::vector{DrawingObjectType::NoteInk, DrawingObjectType::Handwriting}));
    EXPECT_EQ(strokeCount(), 1u);
    EXPECT_EQ(board->commonShapeLayers.front()->drawingModel()->guid, guid);
}

TEST_F(BoardPictures, TheToHandwritingButtonAsksFirstWhenTheUserWantsToBeAsked) {
    ASSERT_TRUE(PreferenceController::setQueryImageinkToHandwriting(true));
    auto noteInk = placeNoteInk({boardOutline()}, {400, 300});
    ASSERT_TRUE(noteInk);
    // The button's position is given within the note's own layer, whereas a click takes content
    // coordinates, so it is converted first.
    const Point button =
        noteInk->pointToContentLayer(noteInk->toHandwritingButtonLayer()->position());
    PreferenceController::setToolState(tool::kCursor);

    // The question comes once the press is done, so the board sees its release.
    presenter->scriptResponse(kAlertSecondButtonReturn);  // cancel
    click(button);
    // The answer has to be scripted before the click, since the question is put later from the
    // event loop. shown() keeps counting over the whole test, so this waits for 1 and the second
    // round for 2.
    ASSERT_TRUE(waitUntil([&] { return presenter->shown().size() == 1; }, 5));
    EXPECT_EQ(kinds(), (std::vector{DrawingObjectType::NoteInk})) << "a cancel changes nothing";

    presenter->scriptResponse(kAlertFirstButtonReturn);
    // The cancelled note has neither moved nor lost its button, so the same point works again.
    click(button);
    ASSERT_TRUE(waitUntil([&] { return presenter->shown().size() == 2; }, 5));
    EXPECT_EQ(kinds(), (std::vector{DrawingObjectType::Handwriting}));
    // The parentheses make two copies of the one message: the cancelled and the accepted question
    // must read alike.
    EXPECT_EQ(presenter->shownMessages(),
              (std::vector<std::string>(2, localized("MLS_DoUWantToTransformItToHandwriting"))));
}

TEST_F(BoardPictures, TheEditorsRoadGivesBackTheNotesBoardUnits) {
    EXPECT_FALSE(board->convertToHardwaretPointsWithShiftPoint({})) << "no ink layer, no answer";
    // The points lie at a tenth, a half and nine tenths of the writing board, so none touches an
    // edge and a wrong scale or shift would show.
    const std::vector<Point> written = {{4200, 2960}, {21000, 14800}, {37800, 26640}};
    placeNoteInk({boardStroke(written, 5)}, {400, 300});
    Point translation;
    board->editImageInkToHandwritingWithCompletion([&](double dx, double dy) {
        translation = {dx, dy};
    });
    ASSERT_EQ(strokeCount(), 1u);
    // Across, 4200 is a tenth of 42000 and becomes 40 of 400; the note's place moves it to 240.
    // The translation of -200 brings it back to 40, and times 105 it is 4200 again. The strokes
    // must come back exactly, not just nearly.
    const auto back = board->convertToHardwaretPointsWithShiftPoint(translation);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 1u);
    EXPECT_EQ(back->front()->strokePoints, written);

    // Empties the ink layer but leaves it on the page. That must give an empty list, unlike the
    // missing layer at the start of the test, which gives no value at all.
    ink()->drawingModel()->strokeModels.clear();
    const auto none = board->convertToHardwaretPointsWithShiftPoint({});
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST_F(BoardPictures, ABoardPictureSitsAtTheTopLeftBottomOfThePageAndIsNotUndoable) {
    rectangle({20, 20}, {60, 60});
    board->addShapeLayersForImages({picture(300, 200)});
    EXPECT_EQ(kinds(), (std::vector{DrawingObjectType::BoardImage, DrawingObjectType::Rectangle}));
    // With y up on a board 600 high, a picture 200 high that touches the top starts at y = 400.
    EXPECT_EQ(board->commonShapeLayers.front()->drawingModel()->coverFrameBetweenPoins(),
              Rect(0, 400, 300, 200));
    // The picture was added after the rectangle, so if it had a step of its own this undo would
    // remove it first.
    undo();
    EXPECT_EQ(kinds(), (std::vector{DrawingObjectType::BoardImage}))
        << "the undo took the rectangle; the picture has no step of its own";
    EXPECT_FALSE(board->canUndo());
}

}  // namespace
}  // namespace sx::test
