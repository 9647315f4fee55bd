// The undo stack of a 1920 x 1080 board whose page holds 10,000 strokes of
// 50 points.
//
// BM_UndoPushAtPenUp: the memento a pen-up records (state 7, strokes
// changed): the stroke joins the page model and its memento is pushed. The
// stroke leaves again untimed, so the page keeps its count; the stack fills
// to its bound and then drops a step per push, as a long session does.
//
// BM_UndoOneStroke: one undo of a stroke just drawn live, including the
// repaint of the damaged area through an ImageLayerHost, as the board's
// widget repaints it. Drawing and recording the stroke are untimed.
// Counters: median and worst.
//
// BM_UndoMemory: the bytes the heap holds (malloc's mallinfo2, arena and
// mapped blocks) for the page model alone, for the 21 mementos that pen-ups
// on it leave, and for one memento made as a deep copy, for comparison.
//
// Run with QT_QPA_PLATFORM=offscreen (set here when unset).

#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <QtGlobal>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "app/canvas/InkStyle.h"
#include "app/canvas/Layers/SXHandwritingShaperLayer.h"
#include "app/canvas/ScreenWindowDrawingModel.h"
#include "app/canvas/StrokeDrawingService.h"
#include "app/canvas/Undo/MementoController.h"
#include "app/canvas/Undo/UndoImageStore.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "bench/InkBenchSupport.h"
#include "platform/SettingsDomain.h"
#include "platform/layers/ImageLayerHost.h"

namespace sx::bench {
namespace {

constexpr int kStrokes = 10000;
constexpr int kPointsPerStroke = 50;
constexpr double kPenWidth = 3;
constexpr uint64_t kBlack = 23;
constexpr uint64_t kPage = 1;

// Settings in memory, and undo pictures in a folder of the run's own: the
// benchmark never touches the user's.
struct Environment {
    Environment() {
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        PreferenceController::setPenSize(uint64_t(kPenWidth));
        PreferenceController::setPenColor(kBlack);
        PreferenceController::setPenType(0);
        UndoImageStore::shared().setFolder(folder.path().toStdString() + "/UndoImages");
    }
    ~Environment() { UndoImageStore::shared().setFolder({}); }
    QTemporaryDir folder;
};

std::shared_ptr<StrokeModel> newStroke(std::mt19937& rng, int index) {
    const uint64_t colors[] = {kBlack, 9, 4, 1};
    auto stroke = std::make_shared<StrokeModel>();
    stroke->strokePoints = handwritingStroke(rng, kPointsPerStroke);
    stroke->penColor = colors[index % 4];
    stroke->penSize = kPenWidth;
    return stroke;
}

std::shared_ptr<ScreenWindowDrawingModel> pageModel(std::mt19937& rng) {
    auto model = ScreenWindowDrawingModel::drawingModelFromFirstPoint(
        {0, double(kBoardHeight)}, {double(kBoardWidth), 0}, DrawingObjectType::Handwriting,
        QImage(), false, 0);
    model->strokeModels.reserve(kStrokes + 64);
    for (int i = 0; i < kStrokes; ++i) model->strokeModels.push_back(newStroke(rng, i));
    return model;
}

// The page shown: its ink layer replayed over a white board and painted.
class UndoBenchBoard {
public:
    explicit UndoBenchBoard(std::mt19937& rng) : model_(pageModel(rng)) {
        root_ = std::make_shared<Layer>();
        root_->setFrame(Rect(0, 0, kBoardWidth, kBoardHeight));
        root_->setBackgroundColor(Qt::white);
        host_ = std::make_unique<ImageLayerHost>(root_, QSize(kBoardWidth, kBoardHeight));
        ink_ = SXHandwritingShaperLayer::shapeLayerForDrawingModel(
            model_, service_, InkStyle{Qt::black, kPenWidth, 0});
        root_->addSublayer(ink_);
        ink_->redraw();
        host_->paintAll();
        undo_.setReturnCommonShapeLayerCompletion([this](const std::string&) { return ink_; });
    }

    // A stroke drawn as the canvas drives the pen, recorded at pen up as the
    // board records it, and painted.
    void drawAndRecord(const std::vector<Point>& points) {
        model_->checkRecordStrokeModels();
        service_.addMouseDownPoint(points.front());
        for (size_t i = 1; i < points.size(); ++i) {
            service_.addMouseMovePoint(points[i]);
            if (service_.curTempPoints()->size() <= 4 || service_.canDrawStroke())
                ink_->drawCurStrokePath();
        }
        ink_->finishCurStrokePath();
        service_.addMouseUpPoint(points.back(), [this](std::shared_ptr<StrokeModel> s) {
            model_->strokeModels.push_back(std::move(s));
        });
        host_->paintDamage();
        undo_.doThingsWithState(MementoState::StrokesChanged, model_, false, kPage);
    }

    void undoAndRepaint() {
        undo_.undoWithBgImage(QImage(), kPage, {}, {});
        host_->paintDamage();
    }

    ScreenWindowDrawingModel& model() { return *model_; }
    const std::shared_ptr<SXHandwritingShaperLayer>& ink() const { return ink_; }

private:
    StrokeDrawingService service_;
    std::shared_ptr<ScreenWindowDrawingModel> model_;
    LayerPtr root_;
    std::unique_ptr<ImageLayerHost> host_;
    std::shared_ptr<SXHandwritingShaperLayer> ink_;
    MementoController undo_{service_};
};

// Counts the lines the stack logs as it drops its oldest steps, instead of
// writing them: a long run drops one per push.
struct QuietLog {
    QuietLog() {
        lines = 0;
        previous = qInstallMessageHandler(&QuietLog::count);
    }
    ~QuietLog() { qInstallMessageHandler(previous); }
    static void count(QtMsgType, const QMessageLogContext&, const QString&) { ++lines; }
    static inline size_t lines = 0;
    QtMessageHandler previous = nullptr;
};

void BM_UndoPushAtPenUp(benchmark::State& state) {
    Environment environment;
    QuietLog quiet;
    std::mt19937 rng(42);
    StrokeDrawingService service;
    MementoController undo(service);
    auto page = pageModel(rng);
    const auto stroke = newStroke(rng, 0);
    for (auto _ : state) {
        const auto t0 = Clock::now();
        page->strokeModels.push_back(stroke);
        undo.doThingsWithState(MementoState::StrokesChanged, page, false, kPage);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        page->strokeModels.pop_back();
    }
    state.counters["mementos"] = double(undo.count());
    state.counters["steps_dropped"] = double(QuietLog::lines);
}
BENCHMARK(BM_UndoPushAtPenUp)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_UndoOneStroke(benchmark::State& state) {
    Environment environment;
    std::mt19937 rng(7);
    UndoBenchBoard board(rng);
    std::vector<double> undos;
    for (auto _ : state) {
        board.drawAndRecord(handwritingStroke(rng, kPointsPerStroke));
        const auto t0 = Clock::now();
        board.undoAndRepaint();
        const auto t1 = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        undos.push_back(microseconds(t0, t1));
        if (board.model().strokeModels.size() != size_t(kStrokes) ||
            board.ink()->strokeShapeLayers().size() != size_t(kStrokes)) {
            state.SkipWithError("the undo did not take the stroke back");
            break;
        }
    }
    state.counters["median_ms"] = percentile(undos, 0.5) / 1000;
    state.counters["max_ms"] = percentile(undos, 1) / 1000;
}
BENCHMARK(BM_UndoOneStroke)->UseManualTime()->Unit(benchmark::kMillisecond);

// Bytes the heap holds: small blocks in the arenas and large mapped ones.
double heapBytes() {
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

void BM_UndoMemory(benchmark::State& state) {
    Environment environment;
    for (auto _ : state) {
        std::mt19937 rng(3);
        const double empty = heapBytes();
        auto page = pageModel(rng);
        const double withPage = heapBytes();
        StrokeDrawingService service;
        auto undo = std::make_unique<MementoController>(service);
        for (size_t i = 0; i < MementoController::kMaxSteps; ++i) {
            page->checkRecordStrokeModels();
            page->strokeModels.push_back(newStroke(rng, int(i)));
            undo->doThingsWithState(MementoState::StrokesChanged, page, false, kPage);
        }
        const double withMementos = heapBytes();
        auto deep = page->copyDrawingModel();
        const double withDeepCopy = heapBytes();
        state.counters["page_bytes"] = withPage - empty;
        state.counters["page_and_21_mementos_bytes"] = withMementos - empty;
        state.counters["21_mementos_bytes"] = withMementos - withPage;
        state.counters["one_deep_copy_bytes"] = withDeepCopy - withMementos;
        benchmark::DoNotOptimize(deep);
    }
}
BENCHMARK(BM_UndoMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sx::bench
