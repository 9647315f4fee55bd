// A whiteboard page of 10,000 handwritten strokes of 50 points each (one
// handwriting object, as the board keeps a page) and a 640 x 480 picture
// parked in the picture cache, minimised into a note: the note's storage is
// asked to save, as the note service does for a new note.
//
// BM_MinimiseBoard: the iteration time is the time until the archive is on
// disk (the save's report delivered on the main thread); the counter
// main_thread_ms is how long the call held the main thread. The target for
// the main thread is 100 ms.
//
// BM_BoardArchiveOnly: archiving that record alone, without files.

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <chrono>
#include <filesystem>
#include <random>

#include "app/canvas/SXImageCacheController/SXImageCacheController.h"
#include "app/notes/SXDragItemWindowModel/SXDragItemStorage.h"
#include "bench/InkBenchSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

std::shared_ptr<sx::SXDragItemWindowModel> boardOf10000Strokes() {
    std::mt19937 rng(7);
    auto ink = sx::ScreenWindowDrawingModel::drawingModelFromFirstPoint(
        {0, double(sx::bench::kBoardHeight)}, {double(sx::bench::kBoardWidth), 0},
        sx::DrawingObjectType::Handwriting, QImage(), false, 0);
    for (int i = 0; i < 10'000; ++i) {
        auto stroke = std::make_shared<sx::StrokeModel>();
        stroke->strokePoints = sx::bench::handwritingStroke(rng, 50);
        stroke->penColor = 1 + i % 27;
        stroke->penSize = 3;
        ink->strokeModels.push_back(std::move(stroke));
    }
    ink->lastStrokeModels = ink->strokeModels;

    QImage photo(640, 480, QImage::Format_ARGB32);
    photo.fill(Qt::darkCyan);
    auto picture = sx::ScreenWindowDrawingModel::drawingModelFromFirstPoint(
        {100, 700}, {740, 220}, sx::DrawingObjectType::Image, photo, false, 0);
    picture->contentImage = photo;

    QImage cover(300, 200, QImage::Format_ARGB32);
    cover.fill(Qt::white);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    cover.save(&buffer, "PNG");
    auto record = sx::SXDragItemWindowModel::dragItemWindowModelWithStrokeModels(
        {}, {ink, picture}, "Whiteboard", sx::Bytes(png.begin(), png.end()), 1920, 1080,
        sx::kPostItNoteTypeWhiteBoard);
    record->imageToCache();  // as a shown note keeps it
    return record;
}

void BM_MinimiseBoard(benchmark::State& state) {
    QTemporaryDir dir;
    const std::filesystem::path work = dir.filePath("ScribbixDocuments").toStdString();
    sx::SXImageCacheController::resetSharedForTesting(dir.filePath("cache").toStdString());
    const auto record = boardOf10000Strokes();
    double mainSeconds = 0;
    for (auto _ : state) {
        auto storage = sx::SXDragItemStorage::storageWithRecord(record, work);
        bool saved = false;
        const auto start = Clock::now();
        storage->saveDataAndMoveFileToLocal(
            {}, [&saved](const sx::NoteSaveResult& result) { saved = result.saved; });
        const auto returned = Clock::now();
        if (!storage->waitUntilIdle(120) || !saved) state.SkipWithError("the note was not saved");
        const auto done = Clock::now();
        mainSeconds += std::chrono::duration<double>(returned - start).count();
        state.SetIterationTime(std::chrono::duration<double>(done - start).count());
    }
    state.counters["main_thread_ms"] =
        benchmark::Counter(mainSeconds * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MinimiseBoard)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_BoardArchiveOnly(benchmark::State& state) {
    QTemporaryDir dir;
    sx::SXImageCacheController::resetSharedForTesting(dir.filePath("cache").toStdString());
    const auto record = boardOf10000Strokes();
    record->restoreImage();
    size_t bytes = 0;
    for (auto _ : state) {
        const sx::Bytes archive = record->archivedData();
        bytes = archive.size();
        benchmark::DoNotOptimize(archive);
    }
    state.counters["archive_bytes"] = double(bytes);
}
BENCHMARK(BM_BoardArchiveOnly)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
