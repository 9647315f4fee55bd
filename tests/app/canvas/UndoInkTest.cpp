// Ink and undo: strokes shared by pointer between a page, its records and
// its undo snapshots (and still shared after a screen change scales them),
// and ink undone in place, which must draw what a full replay draws while
// repainting only what changed.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/canvas/Undo/DrawCommand.h"
#include "app/canvas/Undo/DrawCommandController.h"
#include "app/canvas/Undo/MementoController.h"
#include "app/canvas/Undo/UndoImageStore.h"
#include "tests/app/canvas/InkTestSupport.h"

using namespace sx;
using namespace sx::test;

namespace {

constexpr uint64_t kPage = 1;

// ---- Shared strokes ---------------------------------------------------------------------

TEST(SharedStrokes, AScreenChangeScalesEachStrokeOnceAndKeepsItShared) {
    auto page = ScreenWindowDrawingModel::drawingModelFromFirstPoint(
        {0, 100}, {200, 0}, DrawingObjectType::Handwriting, QImage(), false, 0);
    const auto a = strokeOf({{10, 10}, {20, 20}});
    const auto b = strokeOf({{30, 30}, {40, 50}});
    // The lists hold pointers, so equal lists mean the same stroke objects. From here the record
    // is {a} and the page {a, b}; the earlier snapshot takes both as they stand, while the later
    // one, taken after the next record, has {a, b} twice.
    page->strokeModels = {a};
    page->checkRecordStrokeModels();
    page->strokeModels.push_back(b);
    EXPECT_EQ(page->lastStrokeModels, (StrokeModelList{a})) << "recorded, not copied";

    auto earlier = Memento::menento(*page);
    page->checkRecordStrokeModels();
    auto later = Memento::menento(*page);
    later->drawingObjectType = DrawingObjectType::Handwriting;
    earlier->drawingObjectType = DrawingObjectType::Handwriting;
    EXPECT_EQ(earlier->strokeModels[0], a);
    EXPECT_EQ(later->lastStrokeModels, page->strokeModels);

    // One cache serves all three calls, so the snapshots get the scaled strokes the page already
    // got. With a cache for each call the pointers would part ways and the sharing checks below
    // would fail.
    StrokeScaleCache cache;
    page->scaleDataByScaleX(2, 0.5, cache);
    earlier->scaleDataByScaleX(2, 0.5, cache);
    later->scaleDataByScaleX(2, 0.5, cache);
    EXPECT_EQ(cache.size(), 2u) << "each stroke scaled once";
    ASSERT_EQ(page->strokeModels.size(), 2u);
    const auto& a2 = page->strokeModels[0];
    const auto& b2 = page->strokeModels[1];
    EXPECT_NE(a2, a);
    // x is doubled and y halved: (20, 20) becomes (40, 10), and b's (40, 50) becomes (80, 25).
    EXPECT_EQ(a2->strokePoints, (std::vector<Point>{{20, 5}, {40, 10}}));
    EXPECT_EQ(b2->strokePoints, (std::vector<Point>{{60, 15}, {80, 25}}));
    for (const auto& list : {page->lastStrokeModels, earlier->lastStrokeModels,
                             earlier->strokeModels, later->lastStrokeModels, later->strokeModels}) {
        for (const auto& s : list) EXPECT_TRUE(s == a2 || s == b2) << "still shared";
    }
    EXPECT_EQ(earlier->lastStrokeModels, (StrokeModelList{a2}));
    EXPECT_EQ(earlier->edgePoints, page->edgePoints);
    EXPECT_EQ(a->strokePoints, (std::vector<Point>{{10, 10}, {20, 20}})) << "originals unchanged";
    EXPECT_EQ(b->strokePoints, (std::vector<Point>{{30, 30}, {40, 50}}));
}

// ---- Ink undone in place -----------------------------------------------------------------

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// SetUp leaves 63 strokes, 60 stored and three live. A test changes the page and pushes a record,
// undoes, then checks the damage and last of all the full replay. That order matters:
// expectAFullReplayLooksTheSame repaints the damage and replaces the sublayers, so neither the
// damage nor layer pointers taken earlier can be checked after it.
class InkUndo : public InkSettingsFixture {
protected:
    void SetUp() override {
        InkSettingsFixture::SetUp();
        ASSERT_TRUE(temp.isValid());
        // The store is shared by the whole process, so TearDown must take the folder back before
        // temp deletes it.
        UndoImageStore::shared().setFolder(temp.path().toStdString() + "/UndoImages");
        PreferenceController::setPenColor(kInkBlack);
        PreferenceController::setPenSize(4);
        undo.setReturnCommonShapeLayerCompletion(
            [this](const std::string&) { return board.ink(); });
        // A page of stored strokes, every seventh an eraser right across
        // the page (so that ink above it and beneath it meet it), then a few
        // strokes drawn live.
        std::mt19937 rng(11);
        // The fixed seed gives the same page on each run with one standard library. Another
        // library may spread the values differently, so no test may lean on an exact coordinate.
        std::uniform_real_distribution<double> x(10, kWidth - 10), y(10, kHeight - 10),
            step(-12, 12);
        for (int i = 0; i < 60; ++i) {
            // Indices 3, 10, 17 and so on up to 59 are erasers, nine in all. The tests count on 10
            // and 31 being erasers and 30 a pen stroke.
            const bool eraser = i % 7 == 3;
            std::vector<Point> points{{eraser ? 0 : x(rng), y(rng)}};
            // An eraser takes 24 equal steps of 320 / 24 from x = 0, so it ends at the right edge
            // in a straight line; a pen stroke wanders through 12 random steps.
            const Point move = eraser ? Point{kWidth / 24.0, step(rng) / 2} : Point{};
            for (int k = 0; k < (eraser ? 24 : 12); ++k)
                points.push_back({points.back().x + (eraser ? move.x : step(rng)),
                                  points.back().y + (eraser ? move.y : step(rng))});
            board.model()->strokeModels.push_back(
                strokeOf(points, uint64_t(1 + i % 20), 2 + i % 5, eraser));
        }
        // The strokes went straight into the model, so the ink layer has to build its sublayers
        // from it. Painting everything then gives later damage repaints a complete picture to work
        // on.
        board.ink()->redraw();
        board.paintAll();
        for (int i = 0; i < 3; ++i)
            board.drawStroke({{30.0 + 80 * i, 40}, {60.0 + 80 * i, 90}, {70.0 + 80 * i, 200}});
    }
    void TearDown() override {
        UndoImageStore::shared().setFolder({});
        InkSettingsFixture::TearDown();
    }

    StrokeModelList& strokes() { return board.model()->strokeModels; }
    // Tests copy the pointers they take from this list. A held pointer keeps the old layer alive,
    // so a new layer cannot get its address and pass for it.
    const std::vector<SXHandwritingShaperLayer::StrokeLayerPtr>& layers() {
        return board.ink()->strokeShapeLayers();
    }
    bool undoOnce() {
        return undo.undoWithBgImage(QImage(), kPage, {}, [](auto&, auto&) {});
    }

    // What the page shows, repainted where damaged, must be what a full
    // replay of the model's strokes shows; the sublayers must be the
    // model's strokes, in order.
    void expectAFullReplayLooksTheSame(const std::string& what) {
        // Two kinds of failure are told apart. A view that differs from a fresh render means the
        // undo damaged too little; one that matches it but differs from the replay further down
        // means the sublayers themselves are wrong.
        board.paintDamage();
        const QImage kept = board.view();
        EXPECT_EQ(kept, board.render()) << what << ": the repaint of the damage differs";
        ASSERT_EQ(layers().size(), strokes().size()) << what;
        for (size_t i = 0; i < strokes().size(); ++i)
            EXPECT_EQ(layers()[i]->shownStroke(), strokes()[i]) << what << " stroke " << i;
        board.ink()->redrawPenBezierPath();
        board.paintAll();
        EXPECT_EQ(board.view(), kept) << what << ": a full replay looks different";
        saveForLooking(kept, "undo-" + what);
    }

    // Damage since the last paint lies within the strokes' area.
    void expectDamageWithin(const StrokeModelList& changed, const std::string& what) {
        // Each point allows 8 around it for the pen's width, and the union starts from the first
        // square so that no default Rect is drawn in. For a stroke from (100, 100) to (220, 150)
        // the area is 136 by 66 of the 320 by 240 board.
        Rect area;
        bool first = true;
        for (const auto& s : changed)
            for (const Point& p : s->strokePoints) {
                const Rect dot(p.x - 8, p.y - 8, 16, 16);
                area = first ? dot : area.united(dot);
                first = false;
            }
        const QRect allowed = viewRectFromRoot(area, kHeight);
        EXPECT_FALSE(board.damage().isEmpty()) << what;
        // The bounding rectangle is what counts: one stray patch elsewhere stretches it beyond the
        // allowed area. The caller must have cleared older damage before the undo.
        EXPECT_TRUE(allowed.contains(board.damage().boundingRect()))
            << what << ": damaged " << board.damage().boundingRect().width() << "x"
            << board.damage().boundingRect().height();
    }

    QTemporaryDir temp;
    InkBoard board{kWidth, kHeight, Qt::white, service, InkStyle{Qt::black, 4, 0}};
    MementoController undo{service};
};

TEST_F(InkUndo, UndoingAPenStrokeRemovesItsSublayerAndRepaintsOnlyItsArea) {
    board.model()->checkRecordStrokeModels();
    board.drawStroke({{100, 100}, {140, 120}, {180, 110}, {220, 150}});
    const auto drawn = strokes().back();
    undo.doThingsWithState(MementoState::StrokesChanged, board.model(), false, kPage);
    const auto bottom = layers().front();
    const auto liveOne = layers()[layers().size() - 2];
    board.paintDamage();
    // Drawing damaged the same area, which would hide an undo that damaged nothing.
    board.clearDamage();

    ASSERT_TRUE(undoOnce());
    EXPECT_EQ(strokes().size(), 63u);
    EXPECT_EQ(layers().front(), bottom) << "the page was not replayed";
    EXPECT_EQ(layers().back(), liveOne) << "strokes drawn live were kept too";
    expectDamageWithin({drawn}, "a pen stroke undone");
    expectAFullReplayLooksTheSame("last-stroke");
}

TEST_F(InkUndo, InkUndoneInPlaceDrawsWhatAFullReplayDraws) {
    struct Case {
        const char* name;
        // Changes the page as the canvas would and records it; answers the
        // strokes the undo will put back or take away.
        std::function<StrokeModelList()> change;
    };
    // The cases run in turn on one page and rely on their order. The first gets its stroke back,
    // so 63 again; the second leaves 62, as its undo takes the eraser at 31 away; the third works
    // at 10, below that gap, where an eraser still lies.
    const std::vector<Case> cases = {
        {"middle-stroke-erased-whole",
         [this] {
             // Recorded before the whole-stroke eraser takes a middle stroke.
             board.model()->checkRecordStrokeModels();
             // Both lists hold the same 63 strokes at the push; the undo later finds 62 on the
             // page and puts the recorded ones back.
             undo.doThingsWithState(MementoState::StrokesChanged, board.model(), false, kPage);
             const size_t middle = 30;
             EXPECT_FALSE(strokes()[middle]->isErase);
             const StrokeModelList gone{strokes()[middle]};
             auto erase = HandwritingDrawCommand::commadForCommonShapeLayer(board.ink());
             erase->removeStrokeIndex = static_cast<int64_t>(middle);
             DrawCommandController::sharedCommadController().saveAndRunCommand(erase);
             EXPECT_EQ(strokes().size(), 62u);
             return gone;
         }},
        {"middle-eraser-taken-away",
         [this] {
             // The undo takes away an eraser stroke in the middle: the ink
             // it cleared shows again.
             const size_t middle = 31;
             EXPECT_TRUE(strokes()[middle]->isErase);
             const StrokeModelList gone{strokes()[middle]};
             // A stroke drawn live would land on top, so the earlier state is made by hand: the
             // current list without the eraser.
             board.model()->lastStrokeModels = strokes();
             board.model()->lastStrokeModels.erase(board.model()->lastStrokeModels.begin() +
                                                   middle);
             undo.doThingsWithState(MementoState::AreaErased, board.model(), false, kPage);
             return gone;
         }},
        {"middle-eraser-put-back",
         [this] {
             // The page lost an eraser in the middle; the undo puts it back
             // between the strokes it lay among.
             const size_t middle = 10;
             EXPECT_TRUE(strokes()[middle]->isErase);
             const StrokeModelList back{strokes()[middle]};
             board.model()->checkRecordStrokeModels();
             undo.doThingsWithState(MementoState::StrokesChanged, board.model(), false, kPage);
             strokes().erase(strokes().begin() + middle);
             // Editing the list passes the ink layer by. Without this the eraser's sublayer would
             // still be there when the undo starts, with nothing to put back.
             board.ink()->syncStrokeLayersWithStrokeModels();
             return back;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StrokeModelList changed = c.change();
        // The replay that ends each case replaces the sublayers, so both ends are taken afresh
        // here. No case touches the first or the last stroke.
        const auto bottom = layers().front();
        const auto top = layers().back();
        board.paintDamage();
        board.clearDamage();
        ASSERT_TRUE(undoOnce());
        EXPECT_EQ(layers().front(), bottom) << "the page was not replayed";
        EXPECT_EQ(layers().back(), top);
        expectDamageWithin(changed, c.name);
        expectAFullReplayLooksTheSame(c.name);
    }
}

TEST_F(InkUndo, AChangedOutlineIsRedrawnWhole) {
    board.model()->checkRecordStrokeModels();
    board.drawStroke({{100, 100}, {140, 120}, {180, 110}});
    undo.doThingsWithState(MementoState::StrokesChanged, board.model(), false, kPage);
    // The outline moves after the push, so the snapshot's outline no longer matches the page's and
    // the sublayers cannot stay as they are.
    board.model()->updateEdgePointsForDx(0, -20);
    const auto bottom = layers().front();
    ASSERT_TRUE(undoOnce());
    EXPECT_NE(layers().front(), bottom) << "refitted and replayed";
    EXPECT_EQ(layers().size(), 63u);
}

}  // namespace
