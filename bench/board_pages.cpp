// A board's canvas controller on full pages, measured through its own entry
// points on a shown view (offscreen), so that each figure includes painting
// what changed, as the screen would:
//   - pen up of one short stroke on a page of 10,000 strokes, with its undo
//     record;
//   - one undo of that stroke;
//   - switching between two pages of 5,000 strokes each.

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <memory>
#include <random>

#include "app/canvas/ScreenWindowController/ScreenWindowViewModel.h"
#include "app/canvas/Undo/UndoImageStore.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "bench/InkBenchSupport.h"
#include "platform/SettingsDomain.h"
#include "platform/layers/LayerHostWidget.h"

namespace sx::bench {
namespace {

constexpr int kPointsPerStroke = 50;

// A shown board of the benchmark's size over memory-only settings, with the
// pen in force.
class BenchBoard {
public:
    BenchBoard() {
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        PreferenceController::setPenSize(3);
        PreferenceController::setPenColor(23);
        PreferenceController::setToolState(tool::kPen);
        view_.resize(kBoardWidth, kBoardHeight);
        auto root = std::make_shared<Layer>();
        root->setFrame(Rect(0, 0, kBoardWidth, kBoardHeight));
        root->setBackgroundColor(Qt::white);
        view_.setRootLayer(root);
        board_ = ScreenWindowViewModel::screenWindowViewModelWithSuperView(&view_, service_);
        view_.show();
        settle();
    }

    // A handwriting object of `strokes` generated strokes, shown as the page.
    void fillPage(int strokes, unsigned seed) {
        std::mt19937 rng(seed);
        auto model = ScreenWindowDrawingModel::drawingModelFromFirstPoint(
            {0, double(kBoardHeight)}, {double(kBoardWidth), 0}, DrawingObjectType::Handwriting,
            QImage(), false, board_->curPage());
        for (int i = 0; i < strokes; ++i) {
            auto stroke = std::make_shared<StrokeModel>();
            stroke->strokePoints = handwritingStroke(rng, kPointsPerStroke);
            stroke->penColor = 23;
            stroke->penSize = 3;
            model->strokeModels.push_back(std::move(stroke));
        }
        model->lastStrokeModels = model->strokeModels;
        board_->redrawFromScreenWindowDrawingModels({model});
        settle();
    }

    // A short stroke through the board's pointer entry points, up to the
    // release, which is left to the caller.
    void strokeUntilRelease(Point from) {
        board_->onMouseDownForPoint(from);
        for (int i = 1; i < 30; ++i) board_->onMouseDragForPoint({from.x + i * 4, from.y + i * 2});
    }
    void release(Point at) { board_->onMouseUpForPoint(at, 1); }

    // Paints what changed, as the window system would on its next turn.
    void settle() { QCoreApplication::processEvents(); }

    ScreenWindowViewModel& board() { return *board_; }

private:
    StrokeDrawingService service_;
    LayerHostWidget view_;
    std::unique_ptr<ScreenWindowViewModel> board_;
};

void BM_PenUpWithUndoRecord(benchmark::State& state) {
    BenchBoard b;
    b.fillPage(int(state.range(0)), 1);
    for (auto _ : state) {
        state.PauseTiming();
        b.strokeUntilRelease({400, 400});
        b.settle();
        state.ResumeTiming();
        b.release({516, 458});
        b.settle();
        state.PauseTiming();
        b.board().undo();
        b.settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PenUpWithUndoRecord)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_UndoOneStroke(benchmark::State& state) {
    BenchBoard b;
    b.fillPage(int(state.range(0)), 2);
    for (auto _ : state) {
        state.PauseTiming();
        b.strokeUntilRelease({400, 400});
        b.release({516, 458});
        b.settle();
        state.ResumeTiming();
        b.board().undo();
        b.settle();
    }
}
BENCHMARK(BM_UndoOneStroke)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SwitchPages(benchmark::State& state) {
    BenchBoard b;
    b.fillPage(int(state.range(0)), 3);
    b.board().insertPageAtIndex(0);
    b.board().redrawOnCurPage();
    b.fillPage(int(state.range(0)), 4);
    uint64_t page = 1;
    for (auto _ : state) {
        page = 1 - page;
        b.board().setCurPage(page);
        b.board().redrawOnCurPage();
        b.settle();
    }
}
BENCHMARK(BM_SwitchPages)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sx::bench
