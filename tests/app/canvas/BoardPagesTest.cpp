// Pages, clearing and undo on a board: page operations and their undo, the
// steps that a clear or a page deletion makes, the bound of the undo
// history, changes on pages not on show, rescaling, and the board image.

#include <gtest/gtest.h>

#include <cmath>

#include "tests/app/canvas/BoardTestSupport.h"

namespace sx::test {
namespace {

using Kind = DrawingObjectType;

class BoardPages : public BoardViewModelFixture {
protected:
    void insertPage() {
        board->insertPageAtIndex(board->curPage());
        board->redrawOnCurPage();
    }
    void deletePage() {
        board->deletePageAtIndex(board->curPage());
        board->redrawOnCurPage();
    }
    void showPage(uint64_t page) {
        board->setCurPage(page);
        board->redrawOnCurPage();
    }
    // The guids of the objects on a page, the page on show from its layers.
    std::vector<std::string> guidsOnPage(uint64_t page) const {
        std::vector<std::string> out;
        if (page == board->curPage()) {
            for (const auto& layer : board->commonShapeLayers)
                out.push_back(layer->drawingModel()->guid);
        } else {
            for (const auto& model : board->pageScreenWindowDrawingModels.at(page))
                out.push_back(model->guid);
        }
        return out;
    }
};

TEST_F(BoardPages, InsertShowsAnEmptyPageAndUndoReturns) {
    EXPECT_EQ(board->curPage(), 0u);
    EXPECT_EQ(board->totalPage(), 1u);
    rectangle({100, 100}, {200, 200});
    const auto first = guidsOnPage(0);

    int pageInfo = 0;
    board->registerPageInfoCompletion([&] { ++pageInfo; });
    insertPage();
    EXPECT_EQ(board->curPage(), 1u);
    EXPECT_EQ(board->totalPage(), 2u);
    EXPECT_TRUE(board->commonShapeLayers.empty());

    undo();
    EXPECT_EQ(board->totalPage(), 1u);
    EXPECT_EQ(board->curPage(), 0u);
    EXPECT_EQ(guidsOnPage(0), first);
    EXPECT_EQ(pageInfo, 1);
}

TEST_F(BoardPages, DeletingTheLastPageAndUndoKeepsThePageOnShow) {
    rectangle({100, 100}, {200, 200});
    const auto first = guidsOnPage(0);
    insertPage();
    rectangle({300, 300}, {400, 400});
    stroke({100, 500}, {500, 500});
    const auto second = guidsOnPage(1);

    deletePage();
    EXPECT_EQ(board->totalPage(), 1u);
    EXPECT_EQ(board->curPage(), 0u);
    EXPECT_EQ(guidsOnPage(0), first);

    undo();
    EXPECT_EQ(board->totalPage(), 2u);
    EXPECT_EQ(board->curPage(), 0u) << "the page on show stays";
    EXPECT_EQ(guidsOnPage(0), first);
    EXPECT_EQ(guidsOnPage(1), second) << "the deleted page comes back whole, in its order";
}

TEST_F(BoardPages, UndoingTheDeletionOfAnEarlierPageMixesNothing) {
    rectangle({100, 100}, {200, 200});
    const auto first = guidsOnPage(0);
    insertPage();
    rectangle({300, 300}, {400, 400});
    showPage(0);
    deletePage();  // page 1 of 2: the former page 2 is now on show, as page 1
    ASSERT_EQ(board->totalPage(), 1u);
    const auto shown = guidsOnPage(0);

    undo();
    EXPECT_EQ(board->totalPage(), 2u);
    EXPECT_EQ(board->curPage(), 1u) << "the page on show moved up with the page put back";
    EXPECT_EQ(guidsOnPage(1), shown);
    EXPECT_EQ(guidsOnPage(0), first);
}

TEST_F(BoardPages, ThePageJustLeftComesBackAsItsListHoldsIt) {
    stroke({100, 300}, {700, 300});
    const QImage first = render();
    insertPage();
    rectangle({300, 100}, {400, 200});
    showPage(0);
    EXPECT_EQ(render(), first) << "the page left comes back as it was";
    EXPECT_EQ(strokeCount(), 1u);

    // A change undone on the page left: its kept layers no longer match.
    undo();
    showPage(1);
    EXPECT_TRUE(kinds().empty()) << "the page shows its list, not the layers it had";

    // Nor after a rescale, which changes the objects in place.
    showPage(0);
    showPage(1);
    board->scaleAllDataWithScaleX(0.5, 0.5);
    showPage(0);
    ASSERT_EQ(kinds(), std::vector<Kind>{Kind::Handwriting});
    EXPECT_NEAR(ink()->drawingModel()->coverFrameBetweenPoins().width(), kWidth / 2, 1);
}

// The page list's pictures: every page as it is now, the page on show and
// the pages kept as their models alike, drawn without touching the board.
TEST_F(BoardPages, EachPagesPictureShowsThatPageAsItIsNow) {
    // Whether a picture of the board (rows top down) shows something not
    // white near a point of the board (y up).
    const auto marked = [](const QImage& picture, Point p) {
        for (int dx = -3; dx <= 3; ++dx) {
            for (int dy = -3; dy <= 3; ++dy) {
                const QPoint at(int(p.x) + dx, int(kHeight - p.y) + dy);
                if (picture.valid(at) && picture.pixelColor(at) != QColor(Qt::white)) return true;
            }
        }
        return false;
    };
    const Point onFirst{100, 150};   // the rectangle's left edge
    const Point onSecond{600, 300};  // the stroke's middle
    rectangle({100, 100}, {200, 200});
    insertPage();
    stroke({500, 300}, {700, 300});
    const QImage shown = render();

    const QImage first = board->bgImageAtIndex(0);
    const QImage second = board->bgImageAtIndex(1);
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    EXPECT_TRUE(marked(first, onFirst));
    EXPECT_FALSE(marked(first, onSecond)) << "page 1 shows page 2's stroke";
    EXPECT_TRUE(marked(second, onSecond));
    EXPECT_FALSE(marked(second, onFirst)) << "page 2 shows page 1's rectangle";
    EXPECT_EQ(board->curPage(), 1u);
    EXPECT_EQ(render(), shown) << "drawing the pictures changed the board";

    // A stroke just drawn is in the next picture of its page.
    stroke({500, 450}, {700, 450});
    EXPECT_TRUE(marked(board->bgImageAtIndex(1), {600, 450}));
    EXPECT_TRUE(board->bgImageAtIndex(2).isNull()) << "a page the board does not have";
}

TEST_F(BoardPages, PageOperationsIgnoreOtherPagesAndKeepOnePage) {
    deletePage();
    EXPECT_EQ(board->totalPage(), 1u);
    EXPECT_FALSE(board->canUndo());
    board->insertPageAtIndex(5);
    EXPECT_EQ(board->totalPage(), 1u);
    board->setCurPage(3);
    EXPECT_EQ(board->curPage(), 0u);
}

TEST_F(BoardPages, ClearIsOneStepAndAStrokeAfterItIsAnother) {
    for (int i = 0; i < 5; ++i) rectangle({100.0 + 100 * i, 100}, {180.0 + 100 * i, 180});
    const auto before = guidsOnPage(0);
    board->clearScreen();
    EXPECT_TRUE(board->commonShapeLayers.empty());
    stroke({100, 400}, {500, 400});

    undo();
    EXPECT_EQ(kinds(), std::vector<Kind>{Kind::Handwriting}) << "only the stroke goes";
    EXPECT_EQ(strokeCount(), 0u);
    undo();
    auto now = guidsOnPage(0);
    ASSERT_EQ(now.size(), 6u);
    now.pop_back();  // the emptied ink object stays on top
    EXPECT_EQ(now, before) << "every object back, in its order";
}

TEST_F(BoardPages, ClearKeepsEveryBoardPictureInOrder) {
    QImage picture(40, 40, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::green);
    board->addShapeLayersForImages({picture});
    rectangle({100, 100}, {200, 200});
    board->addShapeLayersForImages({picture});
    const std::string lowest = board->commonShapeLayers[0]->drawingModel()->guid;
    const std::string next = board->commonShapeLayers[1]->drawingModel()->guid;
    board->clearScreen();
    ASSERT_EQ(kinds(), (std::vector<Kind>{Kind::BoardImage, Kind::BoardImage}));
    EXPECT_EQ(board->commonShapeLayers[0]->drawingModel()->guid, lowest);
    EXPECT_EQ(board->commonShapeLayers[1]->drawingModel()->guid, next);
    undo();
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::BoardImage, Kind::BoardImage, Kind::Rectangle}));

    // The note ink editor's clear keeps pictures too.
    auto picture10 = ScreenWindowDrawingModel::drawingModelFromFirstPoint(
        {300, 300}, {340, 340}, Kind::Image, picture, false, 0);
    auto models = board->curWindowDrawingModels();
    models.push_back(picture10);
    board->redrawFromScreenWindowDrawingModels(models);
    rectangle({500, 100}, {600, 200});
    board->clearAllObjectButImageInScreen();
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::BoardImage, Kind::BoardImage, Kind::Image}));
}

TEST_F(BoardPages, HistoryKeeps21StepsAndNeverSplitsOne) {
    for (int i = 0; i < 25; ++i) stroke({10.0, 20.0 + i * 20}, {300.0, 20.0 + i * 20});
    EXPECT_EQ(board->mementoController().stepCount(), MementoController::kMaxSteps);
    int undos = 0;
    while (board->canUndo() && undos < 100) {
        undo();
        ++undos;
    }
    EXPECT_EQ(undos, 21);
    EXPECT_EQ(strokeCount(), 4u);

    // A clear of many objects, then 21 more steps: the clear leaves whole.
    board->resetAllData();
    for (int i = 0; i < 30; ++i) rectangle({10.0 + i * 20, 100}, {25.0 + i * 20, 115});
    board->clearScreen();
    for (int i = 0; i < 21; ++i) stroke({10.0, 200.0 + i * 10}, {300.0, 200.0 + i * 10});
    EXPECT_EQ(board->mementoController().stepCount(), 21u);
    for (const auto& m : board->mementoController().mementos()) {
        EXPECT_NE(m->state, MementoState::Removed) << "no part of the clear is left";
    }
}

TEST_F(BoardPages, UndoOfAChangeOnAnotherPageTouchesOnlyThatPage) {
    rectangle({100, 100}, {300, 200});
    insertPage();
    showPage(0);
    // Rotate, recolour and move the rectangle on page 0, then look at page 1.
    auto layer = board->commonShapeLayers[0];
    const auto model = layer->drawingModel();
    const double angleBefore = model->currentAngle;
    board->selectedShapeLayerIndex = 0;
    board->rotateFocusShaperWithAngle(0.5);
    model->lastCurrentAngle = angleBefore;
    board->requestRecordMementoState(MementoState::Rotated, model);
    PreferenceController::setPenColor(9);
    view->show();
    NotificationCenter::defaultCenter().post("SX_NotificationKey_ChangePenColorAndPenSize");
    view->hide();
    ASSERT_EQ(model->penColor, 9u);

    showPage(1);
    rectangle({500, 400}, {600, 500});
    const auto shownBefore = guidsOnPage(1);
    showPage(1);

    undo();  // the rectangle on page 1
    undo();  // the colour, on page 0
    undo();  // the rotation, on page 0
    EXPECT_EQ(board->curPage(), 1u);
    EXPECT_TRUE(board->commonShapeLayers.empty());
    const auto& page0 = board->pageScreenWindowDrawingModels[0];
    ASSERT_EQ(page0.size(), 1u);
    EXPECT_EQ(page0[0]->penColor, 4u);
    EXPECT_NEAR(std::remainder(page0[0]->currentAngle - angleBefore, 2 * M_PI), 0, 1e-3);
    showPage(0);
    EXPECT_NEAR(board->commonShapeLayers[0]->drawingModel()->currentAngle, angleBefore, 1e-3);
}

TEST_F(BoardPages, RescaleReachesEveryPageAndTheHistory) {
    rectangle({100, 100}, {200, 200});
    insertPage();
    rectangle({300, 300}, {400, 400});
    PreferenceController::setToolState(tool::kCursor);
    click({350, 350});
    gesture({{350, 350}, {360, 360}});  // a move, recorded

    board->scaleAllDataWithScaleX(4.0 / 3, 1.2);
    const Rect other = board->pageScreenWindowDrawingModels[0][0]->coverFrameBetweenPoins();
    EXPECT_NEAR(other.minX(), 100 * 4.0 / 3, 1);
    EXPECT_NEAR(other.minY(), 100 * 1.2, 1);
    undo();  // the move, now in the new scale
    const Rect shown = board->commonShapeLayers[0]->drawingModel()->coverFrameBetweenPoins();
    EXPECT_NEAR(shown.minX(), 300 * 4.0 / 3, 1);
    EXPECT_NEAR(shown.minY(), 300 * 1.2, 1);

    board->scaleAllDataWithScaleX(0, 1);  // an empty frame changes nothing
    EXPECT_NEAR(board->commonShapeLayers[0]->drawingModel()->coverFrameBetweenPoins().minX(),
                300 * 4.0 / 3, 1);
}

TEST_F(BoardPages, QueriesOfWhatTheBoardHolds) {
    EXPECT_FALSE(board->objectInMap());
    PreferenceController::setToolState(tool::kPen);
    click({10, 10});  // makes an empty ink object
    EXPECT_EQ(kinds(), std::vector<Kind>{Kind::Handwriting});
    EXPECT_FALSE(board->objectInMap());
    EXPECT_EQ(board->objectCountInDrawMap(), 0u);
    rectangle({100, 100}, {200, 200});
    EXPECT_TRUE(board->objectInMap());
    EXPECT_GT(board->objectCountInDrawMap(), 0u);
    board->removeUnuseLayers();
    EXPECT_EQ(kinds(), std::vector<Kind>{Kind::Rectangle});
}

TEST_F(BoardPages, BoardImageIsTheObjectsGrownBy30) {
    rectangle({100, 100}, {200, 150});
    const Rect box = board->commonShapeLayers[0]->drawingModel()->coverFrameBetweenPoins();
    const QImage image = board->boardImageWithRatio(1);
    EXPECT_EQ(image.width(), int(box.width() + 60));
    EXPECT_EQ(image.height(), int(box.height() + 60));
    EXPECT_TRUE(board->hasFocusedObject()) << "the selection survives the picture";
    // A ratio that the box exceeds shrinks the picture.
    const QImage small = board->boardImageWithRatio(10);
    EXPECT_EQ(small.width(), int(std::lround((box.width() + 60) / 10)));
}

// ---- A board as a note and back ----------------------------------------------------------

// A note's objects are its pages only when their page numbers run from 0,
// page after page, as a note of several pages stores them; anything else is
// one page, as earlier versions stored the page on show.
TEST(BoardNotePages, ANoteHasPagesOnlyWhenItsPageNumbersRunPageAfterPage) {
    const struct {
        std::vector<uint64_t> pageOfEachObject;
        std::vector<size_t> objectsOnEachPage;
    } cases[] = {
        {{0, 0, 1, 2, 2}, {2, 1, 2}},
        {{0}, {1}},
        {{1, 1}, {2}},     // kept from page 2 by an earlier version
        {{1, 1, 0}, {3}},  // that note taken back onto page 1 and drawn on
        {{0, 2}, {2}},     // a page missing
        {{0, 1, 0}, {3}},  // a page coming back
        {{}, {}},
    };
    for (const auto& c : cases) {
        DrawingModelList models;
        for (uint64_t page : c.pageOfEachObject) {
            models.push_back(ScreenWindowDrawingModel::drawingModelFromFirstPoint(
                {10, 10}, {20, 20}, Kind::Rectangle, QImage(), false, page));
        }
        std::vector<size_t> sizes;
        for (const auto& page : ScreenWindowViewModel::pagesOfBoardNote(models))
            sizes.push_back(page.size());
        EXPECT_EQ(sizes, c.objectsOnEachPage) << ::testing::PrintToString(c.pageOfEachObject);
    }
}

TEST_F(BoardPages, ANoteTakenBackOntoABoardThatHoldsObjectsComesAfterItsPages) {
    rectangle({100, 100}, {200, 200});
    const auto own = guidsOnPage(0);
    const DrawingModelList note{ScreenWindowDrawingModel::drawingModelFromFirstPoint(
                                    {300, 300}, {400, 400}, Kind::Rectangle, QImage(), false, 0),
                                ScreenWindowDrawingModel::drawingModelFromFirstPoint(
                                    {500, 300}, {600, 400}, Kind::Rectangle, QImage(), false, 1)};
    board->redrawPagesFromScreenWindowDrawingModels(note);
    EXPECT_EQ(board->totalPage(), 3u);
    EXPECT_EQ(board->curPage(), 1u) << "the note's first page is on show";
    EXPECT_EQ(guidsOnPage(1), std::vector<std::string>{note[0]->guid});
    EXPECT_EQ(guidsOnPage(2), std::vector<std::string>{note[1]->guid});
    EXPECT_EQ(guidsOnPage(0), own) << "the board's own page stays";
}

}  // namespace
}  // namespace sx::test
