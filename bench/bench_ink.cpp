// Ink on a 1920 x 1080 board through the capture service and the ink layer.
//
// BM_InkPointerMove: one pointer move as the canvas handles it (the service
// takes the point, the layer draws when the stroke is short or the window is
// full, the damaged area is repainted through the host widget's painting
// path) with 0, 1,000 and 10,000 strokes of 50 points already on the page.
// Every 50 points the stroke ends (pen up timed apart) and is taken away
// again, so the page keeps its count. Counters: median and 99th percentile
// of all moves, and the median of the moves that drew a segment.
//
// BM_InkEraserMove: the same for the area eraser, whose moves clear inside
// the ink layer's image and so draw that part of it again.
//
// BM_InkFullRedrawWarm: a full repaint of the board, the ink layer's image
// kept. BM_InkFullRedrawCold: every stored stroke replayed into a fresh ink
// layer, then one full repaint (counters split the two).
//
// Run with QT_QPA_PLATFORM=offscreen (set here when unset).

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "app/canvas/StrokeDrawingService.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "bench/InkBenchSupport.h"
#include "platform/SettingsDomain.h"

namespace sx::bench {
namespace {

constexpr int kPointsPerStroke = 50;
constexpr double kPenWidth = 3;
constexpr uint64_t kBlack = 23;

void useMemorySettings() {
    VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    PreferenceController::setPenSize(uint64_t(kPenWidth));
    PreferenceController::setPenColor(kBlack);
    PreferenceController::setPenType(0);
}

// A board whose page holds `strokes` stored strokes, replayed into its ink
// layer, and painted once.
std::unique_ptr<InkBenchBoard> boardWithStrokes(int strokes, std::mt19937& rng) {
    auto board = std::make_unique<InkBenchBoard>(Qt::white, InkStyle{Qt::black, kPenWidth, 0});
    StrokeModelList& stored = board->model().strokeModels;
    const uint64_t colors[] = {kBlack, 9, 4, 1};
    for (int i = 0; i < strokes; ++i) {
        auto stroke = std::make_shared<StrokeModel>();
        stroke->strokePoints = handwritingStroke(rng, kPointsPerStroke);
        stroke->penColor = colors[i % 4];
        stroke->penSize = kPenWidth;
        stored.push_back(std::move(stroke));
    }
    board->ink().redrawPenBezierPath();
    board->paintAll();
    return board;
}

void BM_InkPointerMove(benchmark::State& state) {
    useMemorySettings();
    std::mt19937 rng(42);
    auto board = boardWithStrokes(int(state.range(0)), rng);
    SXHandwritingShaperLayer& ink = board->ink();
    StrokeDrawingService& service = board->service();
    service.setMode(StrokeDrawingService::kModeDraw);

    std::vector<Point> points;
    size_t next = 0;
    std::vector<double> moves, drawingMoves, penUps;
    moves.reserve(1 << 16);
    for (auto _ : state) {
        if (next == points.size()) {
            state.PauseTiming();
            if (!points.empty()) {
                const auto t0 = Clock::now();
                ink.finishCurStrokePath();
                service.addMouseUpPoint(points.back(), [&](std::shared_ptr<StrokeModel> s) {
                    board->model().strokeModels.push_back(std::move(s));
                });
                board->paintDamage();
                penUps.push_back(microseconds(t0, Clock::now()));
                // Keep the page's count: the stroke goes again.
                ink.removeStrokeAtIndex(int64_t(ink.strokeShapeLayers().size()) - 1);
                board->model().strokeModels.pop_back();
                board->paintDamage();
            }
            points = handwritingStroke(rng, kPointsPerStroke);
            service.addMouseDownPoint(points[0]);
            next = 1;
            state.ResumeTiming();
        }
        const auto t0 = Clock::now();
        service.addMouseMovePoint(points[next++]);
        const bool draws = service.curTempPoints()->size() <= 4 || service.canDrawStroke();
        if (draws) ink.drawCurStrokePath();
        board->paintDamage();
        const double us = microseconds(t0, Clock::now());
        moves.push_back(us);
        if (draws) drawingMoves.push_back(us);
    }
    service.clearDrawPoints();
    state.counters["median_us"] = percentile(moves, 0.5);
    state.counters["p99_us"] = percentile(moves, 0.99);
    state.counters["drawing_median_us"] = percentile(drawingMoves, 0.5);
    state.counters["drawing_p99_us"] = percentile(drawingMoves, 0.99);
    state.counters["pen_up_median_us"] = percentile(penUps, 0.5);
    state.counters["pen_up_max_us"] = percentile(penUps, 1);
    state.counters["max_us"] = percentile(moves, 1);
}
BENCHMARK(BM_InkPointerMove)->Arg(0)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_InkEraserMove(benchmark::State& state) {
    useMemorySettings();
    std::mt19937 rng(42);
    auto board = boardWithStrokes(int(state.range(0)), rng);
    SXHandwritingShaperLayer& ink = board->ink();
    StrokeDrawingService& service = board->service();
    service.setMode(StrokeDrawingService::kModeErase);

    std::vector<Point> points;
    size_t next = 0;
    std::vector<double> drawingMoves;
    for (auto _ : state) {
        if (next == points.size()) {
            state.PauseTiming();
            if (!points.empty()) {
                ink.finishCurStrokePath();
                service.addMouseUpPoint(points.back(), nullptr);
                ink.removeStrokeAtIndex(int64_t(ink.strokeShapeLayers().size()) - 1);
                board->paintDamage();
            }
            points = handwritingStroke(rng, kPointsPerStroke);
            service.addMouseDownPoint(points[0]);
            next = 1;
            state.ResumeTiming();
        }
        const auto t0 = Clock::now();
        service.addMouseMovePoint(points[next++]);
        const bool draws = service.curTempPoints()->size() <= 4 || service.canDrawStroke();
        if (draws) ink.eraserByStrokePath();
        board->paintDamage();
        if (draws) drawingMoves.push_back(microseconds(t0, Clock::now()));
    }
    service.clearDrawPoints();
    service.setMode(StrokeDrawingService::kModeDraw);
    state.counters["drawing_median_us"] = percentile(drawingMoves, 0.5);
    state.counters["drawing_p99_us"] = percentile(drawingMoves, 0.99);
    state.counters["max_us"] = percentile(drawingMoves, 1);
}
BENCHMARK(BM_InkEraserMove)->Arg(0)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_InkFullRedrawWarm(benchmark::State& state) {
    useMemorySettings();
    std::mt19937 rng(7);
    auto board = boardWithStrokes(int(state.range(0)), rng);
    for (auto _ : state) board->paintAll();
}
BENCHMARK(BM_InkFullRedrawWarm)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_InkFullRedrawCold(benchmark::State& state) {
    useMemorySettings();
    std::mt19937 rng(7);
    auto board = boardWithStrokes(int(state.range(0)), rng);
    std::vector<double> replays, renders;
    for (auto _ : state) {
        state.PauseTiming();
        board->newInkLayer();
        state.ResumeTiming();
        const auto t0 = Clock::now();
        board->ink().redraw();
        const auto t1 = Clock::now();
        board->paintAll();
        const auto t2 = Clock::now();
        replays.push_back(microseconds(t0, t1) / 1000);
        renders.push_back(microseconds(t1, t2) / 1000);
    }
    state.counters["replay_ms"] = percentile(replays, 0.5);
    state.counters["render_ms"] = percentile(renders, 0.5);
}
BENCHMARK(BM_InkFullRedrawCold)->Arg(10000)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sx::bench

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sx::VXSettingsController::setSharedDomainForTesting(std::make_shared<sx::SettingsDomain>());
    return 0;
}
