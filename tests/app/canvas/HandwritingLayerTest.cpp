// The ink layer: strokes drawn live as the canvas drives them, what shows at
// pen up, replay of stored strokes (exactly as they were drawn), the area
// eraser, removing and hit-testing strokes, and the repaint each move costs.
// With SX_INK_RENDER_DIR set, pictures of a smoothed stroke, a dot and an
// erased stroke are written there.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "tests/app/canvas/InkTestSupport.h"

using namespace sx;
using namespace sx::test;

namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 150;
const QColor kWhite(Qt::white);
const QColor kBlack(Qt::black);

// Points every `step` along a straight line.
std::vector<Point> line(Point from, Point to, int count) {
    std::vector<Point> out;
    for (int i = 0; i < count; ++i) {
        const double t = count > 1 ? double(i) / (count - 1) : 0;
        out.push_back({from.x + t * (to.x - from.x), from.y + t * (to.y - from.y)});
    }
    return out;
}

// A wave across the board, as a hand would write it.
std::vector<Point> wave(int count) {
    std::vector<Point> out;
    for (int i = 0; i < count; ++i) {
        const double x = 15 + 170.0 * i / (count - 1);
        out.push_back({x, 75 + 40 * std::sin(x / 25)});
    }
    return out;
}

class HandwritingLayer : public InkSettingsFixture {
protected:
    void SetUp() override {
        InkSettingsFixture::SetUp();
        PreferenceController::setPenColor(kInkBlack);
        PreferenceController::setPenSize(6);
    }

    InkBoard board{kWidth, kHeight, kWhite};
    SXHandwritingShaperLayer& ink() { return *board.ink(); }
};

// ---- Live drawing and replay -------------------------------------------------------

TEST_F(HandwritingLayer, ALiveStrokeIsExactlyWhatItsReplayDraws) {
    // Short strokes end on their preview, longer ones on a tail of 1 to 3
    // pending points, long ones in several runs of segments; every one must
    // match its replay, segment for segment and pixel for pixel, and the view
    // kept up by partial repaints must match a full repaint.
    for (int count : {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 40}) {
        InkBoard live(kWidth, kHeight, kWhite);
        live.drawStroke(wave(count));
        ASSERT_EQ(live.model()->strokeModels.size(), 1u) << count;
        ASSERT_EQ(live.ink()->strokeShapeLayers().size(), 1u) << count;
        const auto replayed = StrokeDrawingService::sharedService().strokeBezierPathFromStrokeModel(
            *live.model()->strokeModels[0]);
        ASSERT_TRUE(replayed);
        EXPECT_EQ(describe(live.ink()->strokeShapeLayers()[0]->path()), describe(*replayed))
            << count << " points";

        const QImage drawn = live.render();
        EXPECT_EQ(live.view(), drawn) << count << " points: partial repaints differ";
        live.ink()->redrawPenBezierPath();
        live.paintDamage();
        EXPECT_EQ(live.render(), drawn) << count << " points: the replay looks different";
        EXPECT_EQ(live.view(), drawn) << count << " points";
        if (count == 40) saveForLooking(drawn, "smoothed-stroke");
    }
}

TEST_F(HandwritingLayer, PenUpDrawsTheStrokeOnToItsLastPoint) {
    // Six points: the one full window ends at (80, 75), the middle of points
    // 2 and 4; the rest reaches the last point, (120, 75), only at pen up.
    const std::vector<Point> points = line({20, 75}, {120, 75}, 6);
    StrokeDrawingService& service = StrokeDrawingService::sharedService();
    service.addMouseDownPoint(points[0]);
    for (size_t i = 1; i < points.size(); ++i) {
        service.addMouseMovePoint(points[i]);
        if (service.curTempPoints()->size() <= 4 || service.canDrawStroke())
            ink().drawCurStrokePath();
    }
    board.paintDamage();
    EXPECT_TRUE(isInk(board.at(board.view(), {75, 75}), kBlack));
    EXPECT_FALSE(isInk(board.at(board.view(), {115, 75}), kBlack)) << "drawn before pen up";

    ink().finishCurStrokePath();
    service.addMouseUpPoint(points.back(), [&](std::shared_ptr<StrokeModel> s) {
        board.model()->strokeModels.push_back(s);
    });
    board.paintDamage();
    EXPECT_TRUE(isInk(board.at(board.view(), {115, 75}), kBlack));
    EXPECT_TRUE(isInk(board.at(board.view(), {121, 75}), kBlack));  // the round cap
    EXPECT_FALSE(isInk(board.at(board.view(), {127, 75}), kBlack));
    EXPECT_FALSE(ink().strokeShapeLayers()[0]->isLive());
}

TEST_F(HandwritingLayer, StoredShortStrokesAndDotsAreDrawnToTheirLastPoint) {
    for (int count = 1; count <= 6; ++count) {
        InkBoard replay(kWidth, kHeight, kWhite);
        const std::vector<Point> points = line({40, 60}, {40 + 20.0 * (count - 1), 90}, count);
        replay.model()->strokeModels.push_back(strokeOf(points, kInkBlack, 10));
        replay.ink()->redraw();
        const QImage image = replay.render();
        const Point last = points.back();
        EXPECT_TRUE(isInk(replay.at(image, last), kBlack)) << count << " points";
        EXPECT_TRUE(isInk(replay.at(image, points.front()), kBlack)) << count << " points";
        if (count == 1) {
            // A round dot as wide as the stroke.
            EXPECT_TRUE(isInk(replay.at(image, {last.x + 3, last.y}), kBlack));
            EXPECT_TRUE(isInk(replay.at(image, {last.x, last.y - 3}), kBlack));
            EXPECT_EQ(replay.at(image, {last.x + 7, last.y}), kWhite);
            EXPECT_EQ(replay.at(image, {last.x + 4, last.y + 4}), kWhite);
            saveForLooking(image, "dot");
        }
    }
}

TEST_F(HandwritingLayer, AClickShowsADotWhileThePenIsDownAndLeavesNothingUnstored) {
    StrokeDrawingService& service = StrokeDrawingService::sharedService();
    service.addMouseDownPoint({100, 75});
    ink().drawCurStrokePath();
    board.paintDamage();
    EXPECT_TRUE(isInk(board.at(board.view(), {100, 75}), kBlack));

    ink().finishCurStrokePath();
    service.addMouseUpPoint({100, 75}, [&](std::shared_ptr<StrokeModel> s) {
        board.model()->strokeModels.push_back(s);
    });
    board.paintDamage();
    EXPECT_TRUE(board.model()->strokeModels.empty());
    EXPECT_TRUE(ink().strokeShapeLayers().empty());
    EXPECT_EQ(board.at(board.view(), {100, 75}), kWhite);
    EXPECT_EQ(board.view(), board.render());
}

TEST_F(HandwritingLayer, ThePolylinePreviewGivesWayToTheFirstCurve) {
    StrokeDrawingService& service = StrokeDrawingService::sharedService();
    const std::vector<Point> points = wave(6);
    service.addMouseDownPoint(points[0]);
    for (size_t i = 1; i < 4; ++i) {
        service.addMouseMovePoint(points[i]);
        ink().drawCurStrokePath();
    }
    const BezierPath& preview = ink().strokeShapeLayers()[0]->path();
    ASSERT_GE(preview.elementCount(), 4u);
    EXPECT_EQ(preview.elementAt(preview.elementCount() - 1).type, PathElementType::LineTo);
    EXPECT_EQ(preview.elementAt(preview.elementCount() - 1).points[0], points[3]);

    service.addMouseMovePoint(points[4]);
    ink().drawCurStrokePath();
    const BezierPath& curved = ink().strokeShapeLayers()[0]->path();
    ASSERT_EQ(curved.elementCount(), 2u) << describe(curved);
    EXPECT_EQ(curved.elementAt(0).type, PathElementType::MoveTo);
    EXPECT_EQ(curved.elementAt(1).type, PathElementType::CurveTo);
}

TEST_F(HandwritingLayer, LiveAndReplayedStrokesTakeTheirColourAndWidth) {
    PreferenceController::setPenColor(kInkBlue);
    PreferenceController::setPenSize(3);
    board.drawStroke(line({10, 10}, {90, 10}, 8));
    board.drawStroke(line({10, 30}, {90, 30}, 8), /*eraser=*/true);
    const auto& live = ink().strokeShapeLayers();
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live[0]->strokeColor(), QColor("#1C6A9D"));
    EXPECT_EQ(live[0]->lineWidth(), 3);
    EXPECT_EQ(live[0]->fillColor().alpha(), 0);
    EXPECT_EQ(live[0]->compositionMode(), CompositionMode::Normal);
    EXPECT_EQ(live[1]->lineWidth(), 5);
    EXPECT_EQ(live[1]->compositionMode(), CompositionMode::Clear);

    board.model()->strokeModels[0]->penColor = kInkRed;
    board.model()->strokeModels[0]->penSize = 7;
    ink().redrawPenBezierPath();
    const auto& replayed = ink().strokeShapeLayers();
    ASSERT_EQ(replayed.size(), 2u);
    EXPECT_EQ(replayed[0]->strokeColor(), QColor("#FF0000"));
    EXPECT_EQ(replayed[0]->lineWidth(), 7);
    EXPECT_EQ(replayed[1]->lineWidth(), 5);  // stored width 3, erasers 2 wider
    EXPECT_TRUE(replayed[1]->isEraser());
}

TEST_F(HandwritingLayer, StrokesOfEveryPenKindAreDrawnLive) {
    PreferenceController::setPenType(2);
    board.drawStroke(line({20, 40}, {180, 40}, 10));
    PreferenceController::setPenType(0);
    StrokeDrawingService& service = StrokeDrawingService::sharedService();
    const std::vector<Point> second = line({20, 110}, {180, 110}, 10);
    service.addMouseDownPoint(second[0]);
    for (size_t i = 1; i < 6; ++i) {
        service.addMouseMovePoint(second[i]);
        if (service.curTempPoints()->size() <= 4 || service.canDrawStroke())
            ink().drawCurStrokePath();
    }
    board.paintDamage();
    ASSERT_EQ(ink().strokeShapeLayers().size(), 2u);
    EXPECT_TRUE(isInk(board.at(board.view(), {40, 110}), kBlack));
    EXPECT_TRUE(isInk(board.at(board.view(), {100, 40}), kBlack));
}

// ---- Erasing -----------------------------------------------------------------------

TEST_F(HandwritingLayer, TheAreaEraserPunchesThroughTheInkLiveAndOnReplay) {
    // No background picture anywhere: the board's own colour shows through.
    const QColor paper(240, 226, 190);
    InkBoard paperBoard(kWidth, kHeight, paper);
    ASSERT_TRUE(paperBoard.model()->contentImage.isNull());
    paperBoard.drawStroke(line({20, 75}, {180, 75}, 20));
    paperBoard.drawStroke(line({100, 20}, {100, 130}, 15), /*eraser=*/true);
    ASSERT_EQ(paperBoard.model()->strokeModels.size(), 2u);
    EXPECT_TRUE(paperBoard.model()->strokeModels[1]->isErase);

    auto check = [&](const QImage& image, const QColor& background, const std::string& when) {
        EXPECT_EQ(paperBoard.at(image, {100, 75}), background) << when;
        EXPECT_EQ(paperBoard.at(image, {103, 75}), background) << when;  // the eraser is 8 wide
        EXPECT_TRUE(isInk(paperBoard.at(image, {110, 75}), kBlack)) << when;
        EXPECT_TRUE(isInk(paperBoard.at(image, {60, 75}), kBlack)) << when;
        EXPECT_EQ(paperBoard.at(image, {100, 40}), background) << when;
    };
    check(paperBoard.view(), paper, "live, as repainted move by move");
    check(paperBoard.render(), paper, "live, repainted whole");
    saveForLooking(paperBoard.render(), "erased-stroke");

    paperBoard.ink()->redrawPenBezierPath();
    paperBoard.paintDamage();
    check(paperBoard.view(), paper, "replayed");
    check(paperBoard.render(), paper, "replayed, repainted whole");
}

TEST_F(HandwritingLayer, OverTheDesktopTheEraserLeavesTheBoardClear) {
    InkBoard desktop(kWidth, kHeight, Qt::transparent);
    desktop.drawStroke(line({20, 75}, {180, 75}, 20));
    desktop.drawStroke(line({100, 20}, {100, 130}, 15), /*eraser=*/true);
    EXPECT_EQ(desktop.at(desktop.render(), {100, 75}).alpha(), 0);
    EXPECT_EQ(desktop.at(desktop.view(), {100, 75}).alpha(), 0);
    EXPECT_TRUE(isInk(desktop.at(desktop.render(), {60, 75}), kBlack));
}

// ---- Stored strokes and indexes -----------------------------------------------------

TEST_F(HandwritingLayer, AnEmptyStoredStrokeIsSkippedAndTheRestStillDrawnAndIndexed) {
    auto& strokes = board.model()->strokeModels;
    strokes.push_back(strokeOf(line({20, 40}, {180, 40}, 10), kInkBlack, 6));
    strokes.push_back(strokeOf({}));
    strokes.push_back(strokeOf(line({20, 110}, {180, 110}, 10), kInkBlack, 6));
    ink().redraw();
    ASSERT_EQ(ink().strokeShapeLayers().size(), 3u);
    QImage image = board.render();
    EXPECT_TRUE(isInk(board.at(image, {100, 40}), kBlack));
    EXPECT_TRUE(isInk(board.at(image, {100, 110}), kBlack));

    // The whole-stroke eraser takes model stroke 2 and its sublayer 2.
    EXPECT_EQ(ink().indexForHitStrokeLayerWithPoint({100, 110}), 2u);
    ink().removeStrokeAtIndex(2);
    image = board.render();
    EXPECT_EQ(board.at(image, {100, 110}), kWhite);
    EXPECT_TRUE(isInk(board.at(image, {100, 40}), kBlack));
}

TEST_F(HandwritingLayer, RemovingAStrokeTakesOnlyItsSublayer) {
    board.drawStroke(line({20, 40}, {180, 40}, 10));
    board.drawStroke(line({20, 110}, {180, 110}, 10));
    ASSERT_EQ(ink().strokeShapeLayers().size(), 2u);
    const auto first = ink().strokeShapeLayers()[0];
    for (int64_t outside : {int64_t{-1}, int64_t{2}, int64_t{40}}) {
        ink().removeStrokeAtIndex(outside);
        EXPECT_EQ(ink().strokeShapeLayers().size(), 2u) << outside;
    }
    ink().removeStrokeAtIndex(1);
    ASSERT_EQ(ink().strokeShapeLayers().size(), 1u);
    EXPECT_EQ(ink().strokeShapeLayers()[0], first);
    board.paintDamage();
    EXPECT_EQ(board.at(board.view(), {100, 110}), kWhite);
    EXPECT_TRUE(isInk(board.at(board.view(), {100, 40}), kBlack));
    EXPECT_EQ(board.view(), board.render());
}

TEST_F(HandwritingLayer, StrokesAddedAfterLiveOnesKeepTheirOrderAndIndexes) {
    // As after an undo that brings strokes back: the model grows, and only
    // the strokes it gained are drawn, on top.
    board.drawStroke(line({20, 40}, {180, 40}, 10));
    auto& strokes = board.model()->strokeModels;
    strokes.push_back(strokeOf(line({100, 10}, {100, 140}, 10), kInkRed, 6));
    strokes.push_back(strokeOf(line({20, 110}, {180, 110}, 10), kInkBlack, 6));
    ink().redrawAddedPenBezierPathFromStrokeModels({strokes[1], strokes[2]});
    ASSERT_EQ(ink().strokeShapeLayers().size(), 3u);
    board.paintDamage();
    EXPECT_TRUE(isInk(board.at(board.view(), {100, 40}), QColor(Qt::red)));  // on top
    EXPECT_EQ(ink().indexForHitStrokeLayerWithPoint({100, 40}), 1u);
    EXPECT_EQ(ink().indexForHitStrokeLayerWithPoint({150, 110}), 2u);

    ink().removeStrokeAtIndex(1);
    ink().removeStrokeAtIndex(1);
    board.paintDamage();
    EXPECT_TRUE(isInk(board.at(board.view(), {100, 40}), kBlack));
    EXPECT_EQ(board.at(board.view(), {150, 110}), kWhite);
    EXPECT_EQ(board.view(), board.render());
}

TEST_F(HandwritingLayer, AStrokeWhosePenUpReachedTheServiceFirstStillSettles) {
    StrokeDrawingService& service = StrokeDrawingService::sharedService();
    auto store = [&](std::shared_ptr<StrokeModel> s) {
        board.model()->strokeModels.push_back(std::move(s));
    };
    const std::vector<Point> kept = line({20, 40}, {180, 40}, 10);
    service.addMouseDownPoint(kept[0]);
    for (size_t i = 1; i < kept.size(); ++i) {
        service.addMouseMovePoint(kept[i]);
        if (service.curTempPoints()->size() <= 4 || service.canDrawStroke())
            ink().drawCurStrokePath();
    }
    service.addMouseUpPoint(kept.back(), store);
    ink().finishCurStrokePath();

    // A flick the service drops: the next stroke finds it and takes it away.
    service.addMouseDownPoint({20, 110});
    service.addMouseMovePoint({30, 110});
    ink().drawCurStrokePath();
    service.addMouseUpPoint({30, 110}, store);
    board.drawStroke(line({20, 75}, {180, 75}, 10));

    ASSERT_EQ(board.model()->strokeModels.size(), 2u);
    ASSERT_EQ(ink().strokeShapeLayers().size(), 2u);
    EXPECT_FALSE(ink().strokeShapeLayers()[0]->isLive());
    EXPECT_EQ(ink().indexForHitStrokeLayerWithPoint({100, 75}), 1u);
    board.paintDamage();
    EXPECT_EQ(board.at(board.view(), {25, 110}), kWhite);
    EXPECT_EQ(board.view(), board.render());
}

TEST_F(HandwritingLayer, AHitFindsTheTopmostStrokeAnywhereOnItsInk) {
    board.drawStroke(line({20, 75}, {180, 75}, 17));    // 0: across
    board.drawStroke(line({100, 20}, {100, 130}, 12));  // 1: down, over the first
    board.drawStroke(line({60, 20}, {60, 130}, 12), /*eraser=*/true);
    struct Hit {
        Point point;
        uint64_t index;
    };
    const std::vector<Hit> hits = {
        {{100, 75}, 1},  // both: the later one
        {{101, 60}, 1},
        {{140, 76}, 0},
        {{40, 72}, 0},   // within half the width of the centre line
        {{60, 75}, 0},   // under the eraser: erasers are never hit
        {{20, 75}, 0},   // the first point
        {{180, 75}, 0},  // the last point, reached by the tail
        {{140, 82}, kNotFoundIndex},
        {{5, 5}, kNotFoundIndex},
    };
    for (const Hit& h : hits)
        EXPECT_EQ(ink().indexForHitStrokeLayerWithPoint(h.point), h.index) << toString(h.point);

    // The joins of a stroke's segments are ink like the rest of it.
    const BezierPath& across = ink().strokeShapeLayers()[0]->path();
    for (const PathElement& e : across.elements()) {
        if (e.type != PathElementType::CurveTo) continue;
        EXPECT_EQ(ink().indexForHitStrokeLayerWithPoint(e.points[2]), 0u) << toString(e.points[2]);
    }
}

TEST_F(HandwritingLayer, AStrokeIsHitWhereItRunsOverItself) {
    // One and a third turns round a circle: the first third is inked twice.
    std::vector<Point> loop;
    for (int i = 0; i <= 48; ++i) {
        const double a = 2 * std::numbers::pi * (4.0 / 3) * i / 48;
        loop.push_back({100 + 40 * std::cos(a), 75 + 40 * std::sin(a)});
    }
    board.drawStroke(loop);
    for (double a : {0.3, 0.8, 1.5, 2.0}) {
        const Point twice{100 + 40 * std::cos(a), 75 + 40 * std::sin(a)};
        EXPECT_EQ(ink().indexForHitStrokeLayerWithPoint(twice), 0u) << toString(twice);
    }
    EXPECT_EQ(ink().indexForHitStrokeLayerWithPoint({100, 75}), kNotFoundIndex);  // the hole
}

TEST_F(HandwritingLayer, TheTotalPathHoldsEveryStrokeInOrder) {
    board.drawStroke(line({20, 40}, {180, 40}, 8));
    board.drawStroke(line({20, 110}, {180, 110}, 5));
    const BezierPath total = ink().totalStrokeBezierPath();
    const BezierPath& a = ink().strokeShapeLayers()[0]->path();
    const BezierPath& b = ink().strokeShapeLayers()[1]->path();
    ASSERT_EQ(total.elementCount(), a.elementCount() + b.elementCount());
    EXPECT_EQ(total.elementAt(a.elementCount()), b.elementAt(0));
}

// ---- Cost of a move ------------------------------------------------------------------

TEST_F(HandwritingLayer, AMoveRepaintsOnlyItsNewSegment) {
    // A page full of ink, then one more stroke: once it has its first curve,
    // each move that draws damages just around the new segment.
    for (int row = 0; row < 12; ++row)
        board.drawStroke(line({10, 10.0 + 11 * row}, {190, 12.0 + 11 * row}, 30));
    StrokeDrawingService& service = StrokeDrawingService::sharedService();
    const std::vector<Point> points = wave(40);
    service.addMouseDownPoint(points[0]);
    for (size_t i = 1; i < points.size(); ++i) {
        board.paintDamage();
        service.addMouseMovePoint(points[i]);
        if (!service.canDrawStroke() && service.curTempPoints()->size() > 4) continue;
        const StrokeWindow window = service.curDrawPoints();
        ink().drawCurStrokePath();
        if (i < 8) continue;
        double x0 = window[0].x, x1 = window[0].x, y0 = window[0].y, y1 = window[0].y;
        for (const Point& p : window) {
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
        const QRect segment =
            viewRectFromRoot(Rect(x0, y0, x1 - x0, y1 - y0).insetBy(-4, -4), kHeight);
        EXPECT_TRUE(segment.contains(board.damage().boundingRect()))
            << i << ": damaged " << board.damage().boundingRect().width() << "x"
            << board.damage().boundingRect().height();
    }
    ink().finishCurStrokePath();
    service.clearDrawPoints();
}

// ---- Selection look -------------------------------------------------------------------

TEST_F(HandwritingLayer, InkNeverShowsTheMoreButtonOrASelectionRectangle) {
    ink().updateSelectedRectLayer();
    ink().selected();
    EXPECT_TRUE(ink().moreButtonLayer()->isHidden());
    EXPECT_FALSE(ink().rotateButtonLayer()->isHidden());
    ink().updateChildrenLayerFrame();
    EXPECT_TRUE(ink().moreButtonLayer()->isHidden());
    ink().unSelected();
    EXPECT_FALSE(ink().selectedRectLayer());
    EXPECT_TRUE(ink().moreButtonLayer()->isHidden());
}

}  // namespace
