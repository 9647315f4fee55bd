// The ink layer: strokes drawn live as the canvas drives them, in the style
// handed in, what shows at pen up, the preview that belongs to its own
// stroke, replay of stored strokes (exactly as they were drawn), the area
// eraser, removing and hit-testing strokes, and the repaint each move costs.
// With SX_INK_RENDER_DIR set, pictures of a smoothed stroke, a dot and an
// erased stroke are written there.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "platform/layers/RasterCache.h"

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

// The pen the settings name below, which strokes are stored with, handed to
// the layers as their style.
const InkStyle kPen{kBlack, 6, 0};

class HandwritingLayer : public InkSettingsFixture {
protected:
    void SetUp() override {
        InkSettingsFixture::SetUp();
        PreferenceController::setPenColor(kInkBlack);
        PreferenceController::setPenSize(6);
    }

    InkBoard board{kWidth, kHeight, kWhite, service, kPen};
    SXHandwritingShaperLayer& ink() { return *board.ink(); }
};

// ---- Live drawing and replay -------------------------------------------------------

TEST_F(HandwritingLayer, ALiveStrokeIsExactlyWhatItsReplayDraws) {
    // Short strokes end on their preview, longer ones on a tail of 1 to 3
    // pending points, long ones in several runs of segments; every one must
    // match its replay, segment for segment and pixel for pixel, and the view
    // kept up by partial repaints must match a full repaint. An eraser
    // clears each move straight into the ink image, over ink it crosses, and
    // must leave what a replay leaves too.
    for (const bool eraser : {false, true}) {
        for (int count : {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 40}) {
            const std::string what =
                std::to_string(count) + (eraser ? " points of eraser" : " points");
            InkBoard live(kWidth, kHeight, kWhite, service, kPen);
            if (eraser) {
                live.drawStroke(line({10, 60}, {190, 90}, 30));
                live.drawStroke(line({60, 10}, {140, 140}, 30));
            }
            live.drawStroke(wave(count), eraser);
            const size_t last = eraser ? 2 : 0;
            ASSERT_EQ(live.model()->strokeModels.size(), last + 1) << what;
            ASSERT_EQ(live.ink()->strokeShapeLayers().size(), last + 1) << what;
            const auto replayed =
                service.strokeBezierPathFromStrokeModel(*live.model()->strokeModels[last]);
            ASSERT_TRUE(replayed);
            EXPECT_EQ(describe(live.ink()->strokeShapeLayers()[last]->path()), describe(*replayed))
                << what;

            const QImage drawn = live.render();
            EXPECT_EQ(live.view(), drawn) << what << ": partial repaints differ";
            live.ink()->redrawPenBezierPath();
            live.paintDamage();
            EXPECT_EQ(live.render(), drawn) << what << ": the replay looks different";
            EXPECT_EQ(live.view(), drawn) << what;
            if (count == 40) saveForLooking(drawn, eraser ? "erased-crossing" : "smoothed-stroke");
        }
    }
}

TEST_F(HandwritingLayer, PenUpDrawsTheStrokeOnToItsLastPoint) {
    // Six points: the one full window ends at (80, 75), the middle of points
    // 2 and 4; the rest reaches the last point, (120, 75), only at pen up.
    const std::vector<Point> points = line({20, 75}, {120, 75}, 6);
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
        InkBoard replay(kWidth, kHeight, kWhite, service, kPen);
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

TEST_F(HandwritingLayer, AStyleWithoutAWidthDrawsAndStoresTheDefaultWidth) {
    // Whoever hands the layer a style, a stroke of width 0 is never drawn nor
    // stored: it would show nothing, or vanish at the next redraw.
    for (const double width : {0.0, -2.0, std::nan("")}) {
        InkBoard zero(kWidth, kHeight, kWhite, service, InkStyle{kBlack, width, 0, kInkBlack});
        EXPECT_EQ(zero.ink()->inkStyle().width, InkStyle::kDefaultWidth) << width;
        zero.ink()->setInkStyle(InkStyle{kBlack, width, 0, kInkBlack});
        const std::vector<Point> points = line({20, 75}, {180, 75}, 12);
        service.addMouseDownPoint(points[0]);
        for (size_t i = 1; i < points.size(); ++i) {
            service.addMouseMovePoint(points[i]);
            if (service.curTempPoints()->size() <= 4 || service.canDrawStroke())
                zero.ink()->drawCurStrokePath();
        }
        zero.ink()->finishCurStrokePath();
        service.addMouseUpPoint(points.back(), [&](std::shared_ptr<StrokeModel> stroke) {
            zero.ink()->inkStyle().applyTo(*stroke);
            zero.model()->strokeModels.push_back(std::move(stroke));
        });
        zero.paintDamage();
        ASSERT_EQ(zero.model()->strokeModels.size(), 1u) << width;
        EXPECT_EQ(zero.model()->strokeModels[0]->penSize, InkStyle::kDefaultWidth) << width;
        EXPECT_TRUE(isInk(zero.at(zero.view(), {100, 75}), kBlack)) << width;
        zero.ink()->redraw();
        EXPECT_TRUE(isInk(zero.at(zero.render(), {100, 75}), kBlack)) << width;
    }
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

TEST_F(HandwritingLayer, LiveStrokesAreDrawnWithTheStyleHandedInNotTheSettings) {
    // The settings name a blue pen 3 wide; the layer draws with what it was
    // handed. A style handed in while a stroke is drawn is for the next one.
    PreferenceController::setPenColor(kInkBlue);
    PreferenceController::setPenSize(3);
    const InkStyle green{QColor(0, 160, 0), 4, 0};
    const InkStyle red{QColor(Qt::red), 9, 0};
    ink().setInkStyle(green);
    for (const double y : {40.0, 110.0}) {
        const std::vector<Point> points = line({20, y}, {180, y}, 10);
        service.addMouseDownPoint(points[0]);
        for (size_t i = 1; i < points.size(); ++i) {
            service.addMouseMovePoint(points[i]);
            if (i == 5) ink().setInkStyle(red);
            if (service.curTempPoints()->size() <= 4 || service.canDrawStroke())
                ink().drawCurStrokePath();
        }
        ink().finishCurStrokePath();
        service.addMouseUpPoint(points.back(), [&](std::shared_ptr<StrokeModel> s) {
            board.model()->strokeModels.push_back(s);
        });
    }
    const auto& layers = ink().strokeShapeLayers();
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0]->strokeColor(), green.color);
    EXPECT_EQ(layers[0]->lineWidth(), 4);
    EXPECT_EQ(layers[1]->strokeColor(), red.color);
    EXPECT_EQ(layers[1]->lineWidth(), 9);
    board.paintDamage();
    EXPECT_TRUE(isInk(board.at(board.view(), {100, 40}), green.color));
    EXPECT_TRUE(isInk(board.at(board.view(), {100, 110}), red.color));
    EXPECT_EQ(board.view(), board.render());
}

TEST_F(HandwritingLayer, StrokesOfEveryPenKindAreDrawnLive) {
    PreferenceController::setPenType(2);
    board.drawStroke(line({20, 40}, {180, 40}, 10));
    PreferenceController::setPenType(0);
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

// ---- The preview belongs to its stroke -------------------------------------------

TEST_F(HandwritingLayer, AnotherCapturesPreviewLeavesTheStrokeInProgressWhole) {
    // Two services capture at once, each feeding a layer of its own. The
    // board's stroke has drawn its curves when the other shows its first dot;
    // at pen up the board's stroke must still be all there, as its replay
    // draws it, and not only its tail.
    StrokeDrawingService other;
    InkBoard otherBoard(kWidth, kHeight, kWhite, other, kPen);
    const std::vector<Point> points = wave(12);
    service.addMouseDownPoint(points[0]);
    for (size_t i = 1; i < points.size(); ++i) {
        service.addMouseMovePoint(points[i]);
        if (service.curTempPoints()->size() <= 4 || service.canDrawStroke())
            ink().drawCurStrokePath();
    }
    other.addMouseDownPoint({100, 20});
    otherBoard.ink()->drawCurStrokePath();

    ink().finishCurStrokePath();
    service.addMouseUpPoint(points.back(), [&](std::shared_ptr<StrokeModel> s) {
        board.model()->strokeModels.push_back(s);
    });
    ASSERT_EQ(board.model()->strokeModels.size(), 1u);
    const auto replayed = service.strokeBezierPathFromStrokeModel(*board.model()->strokeModels[0]);
    ASSERT_TRUE(replayed);
    EXPECT_EQ(describe(ink().strokeShapeLayers()[0]->path()), describe(*replayed));
    board.paintDamage();
    EXPECT_TRUE(isInk(board.at(board.view(), points[0]), kBlack));
    other.clearDrawPoints();
}

TEST_F(HandwritingLayer, SettlingAStaleStrokeLeavesThePreviewOfTheNextOneOnAnotherLayer) {
    // Two pages fed by one service. A stroke drawn on the first has its pen
    // up reported to the service only; the next stroke, on the second page,
    // shows its preview when the first page settles its stale stroke. The
    // second page's first curve must still take the preview's place.
    InkBoard second(kWidth, kHeight, kWhite, service, kPen);
    const std::vector<Point> first = line({20, 40}, {180, 40}, 6);
    service.addMouseDownPoint(first[0]);
    for (size_t i = 1; i < first.size(); ++i) {
        service.addMouseMovePoint(first[i]);
        if (service.curTempPoints()->size() <= 4 || service.canDrawStroke())
            ink().drawCurStrokePath();
    }
    service.addMouseUpPoint(first.back(), [&](std::shared_ptr<StrokeModel> s) {
        board.model()->strokeModels.push_back(s);
    });

    const std::vector<Point> next = wave(9);
    service.addMouseDownPoint(next[0]);
    for (size_t i = 1; i < next.size(); ++i) {
        service.addMouseMovePoint(next[i]);
        if (i == 4) ink().finishCurStrokePath();  // late, and stale by now
        if (service.curTempPoints()->size() <= 4 || service.canDrawStroke())
            second.ink()->drawCurStrokePath();
    }
    second.ink()->finishCurStrokePath();
    service.addMouseUpPoint(next.back(), [&](std::shared_ptr<StrokeModel> s) {
        second.model()->strokeModels.push_back(s);
    });
    ASSERT_EQ(second.model()->strokeModels.size(), 1u);
    const auto replayed = service.strokeBezierPathFromStrokeModel(*second.model()->strokeModels[0]);
    ASSERT_TRUE(replayed);
    EXPECT_EQ(describe(second.ink()->strokeShapeLayers()[0]->path()), describe(*replayed));
    EXPECT_FALSE(ink().strokeShapeLayers()[0]->isLive());
}

TEST_F(HandwritingLayer, AnAbandonedPreviewDoesNotCarryOverToTheNextStroke) {
    // A click shows its dot, then its stroke is abandoned: pen up never
    // came, or the capture was dropped with its board. The next stroke had
    // no preview, so its first full window is added to its path, not put in
    // place of a preview.
    struct Case {
        const char* name;
        bool dropped;  // the capture dropped, the next stroke on a fresh service
    };
    for (const Case& c : {Case{"the same service's next pen down", false},
                          Case{"a fresh service after a dropped capture", true}}) {
        {
            InkBoard abandoned(kWidth, kHeight, kWhite, service, kPen);
            service.addMouseDownPoint({100, 75});
            abandoned.ink()->drawCurStrokePath();
            ASSERT_TRUE(service.curStrokeShowsPreview()) << c.name;
            if (c.dropped) service.clearDrawPoints();
        }
        StrokeDrawingService fresh;
        StrokeDrawingService& next = c.dropped ? fresh : service;
        InkBoard nextBoard(kWidth, kHeight, kWhite, next, kPen);
        const std::vector<Point> points = wave(5);
        next.addMouseDownPoint(points[0]);
        for (size_t i = 1; i < points.size(); ++i) next.addMouseMovePoint(points[i]);
        ASSERT_TRUE(next.canDrawStroke()) << c.name;
        const auto change = nextBoard.ink()->drawCurPenPolygonsBezierPath();
        EXPECT_TRUE(change.kind == SXHandwritingShaperLayer::PathChange::Kind::Appended)
            << c.name << ": the first window took the place of a preview the stroke never had";
        EXPECT_EQ(describe(change.segment),
                  describe(strokeWindowSegment(
                      {points[0], points[1], points[2], points[3], points[4]}, true)))
            << c.name;
        next.clearDrawPoints();
    }
}

// ---- Erasing -----------------------------------------------------------------------

TEST_F(HandwritingLayer, TheAreaEraserPunchesThroughTheInkLiveAndOnReplay) {
    // No background picture anywhere: the board's own colour shows through.
    const QColor paper(240, 226, 190);
    InkBoard paperBoard(kWidth, kHeight, paper, service, kPen);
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

TEST_F(HandwritingLayer, APageReplayedOnSeveralThreadsIsThePageReplayedOnOne) {
    // A crowded page of every kind of stored stroke: wide and hair-thin pens
    // in several colours, unsmoothed strokes, dots, and erasers over them.
    constexpr int kPageWidth = 700, kPageHeight = 500;
    InkBoard page(kPageWidth, kPageHeight, kWhite, service, kPen);
    std::mt19937 rng(7);
    auto uniform = [&rng](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng);
    };
    for (int i = 0; i < 600; ++i) {
        auto stroke = std::make_shared<StrokeModel>();
        const int points = i % 29 == 0 ? 1 : 2 + i % 57;
        Point p{uniform(0, kPageWidth), uniform(0, kPageHeight)};
        for (int k = 0; k < points; ++k) {
            stroke->strokePoints.push_back(p);
            p = {p.x + uniform(-9, 9), p.y + uniform(-9, 9)};
        }
        stroke->penColor = uint64_t(1 + i % 27);
        stroke->penSize = i % 7 == 0 ? 1 : uniform(2, 14);
        stroke->smoothDraw = i % 11 != 0;
        stroke->isErase = i % 13 == 0;
        page.model()->strokeModels.push_back(std::move(stroke));
    }

    // In one pass, then in bands on one thread and on several.
    auto replayed = [&](bool inBands, unsigned threads) {
        RasterCache::setMaxThreads(threads);
        page.ink()->redrawPenBezierPath();
        page.ink()->strokesLayer()->setDrawsAsynchronously(inBands);
        page.paintAll();
        RasterCache::setMaxThreads(0);
        return page.view();
    };
    const QImage onePass = replayed(false, 1);
    EXPECT_EQ(replayed(true, 1), onePass) << "bands on one thread";
    const QImage onSeveral = replayed(true, 6);
    EXPECT_EQ(onSeveral, onePass) << "bands on several threads";
    // The threads' bands meet all over the page: what one repaints of a band
    // edge must still agree with a later small repaint there.
    page.ink()->removeStrokeAtIndex(300);
    page.paintDamage();
    EXPECT_EQ(page.view(), page.render());
    saveForLooking(onSeveral, "crowded-page");
}

TEST_F(HandwritingLayer, OverTheDesktopTheEraserLeavesTheBoardClear) {
    InkBoard desktop(kWidth, kHeight, Qt::transparent, service, kPen);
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

    // A press whose move stays put, which the service drops: the next stroke
    // finds it and takes it away.
    service.addMouseDownPoint({20, 110});
    service.addMouseMovePoint({20, 110});
    ink().drawCurStrokePath();
    service.addMouseUpPoint({20, 110}, store);
    board.drawStroke(line({20, 75}, {180, 75}, 10));

    ASSERT_EQ(board.model()->strokeModels.size(), 2u);
    ASSERT_EQ(ink().strokeShapeLayers().size(), 2u);
    EXPECT_FALSE(ink().strokeShapeLayers()[0]->isLive());
    EXPECT_EQ(ink().indexForHitStrokeLayerWithPoint({100, 75}), 1u);
    board.paintDamage();
    EXPECT_EQ(board.at(board.view(), {20, 110}), kWhite);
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
