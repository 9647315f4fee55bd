// One post-it note of 200 strokes of 100 points each, with a 300 x 200 PNG
// cover, as a writing-board note holds it.
//
// BM_NoteSave: what a save costs in all: the record archived (main thread)
// and the archive written atomically (flushed to disk) into a new note
// folder (the note's queue). The folders pile up in a temporary working
// folder, as they would over a long session.
//
// BM_NoteReopen: the start-up walk over a working folder that holds that one
// note: listing, reading and decoding it into a record.
//
// BM_NoteArchiveOnly and BM_NoteDecodeOnly: the archive's share of each,
// without files.
//
// The target for each is under 10 ms.

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <cmath>
#include <filesystem>

#include "app/canvas/SXImageCacheController/SXImageCacheController.h"
#include "app/notes/SXDragItemWindowModel/NoteFiles.h"

namespace {

std::shared_ptr<sx::SXDragItemWindowModel> noteOf200Strokes() {
    sx::StrokeModelList strokes;
    for (int s = 0; s < 200; ++s) {
        auto stroke = std::make_shared<sx::StrokeModel>();
        for (int i = 0; i < 100; ++i)
            stroke->strokePoints.push_back(
                {100.0 + s * 3 + i * 0.7, 500.0 + 40 * std::sin((s + i) * 0.1)});
        stroke->penColor = 1 + s % 27;
        stroke->penSize = 3;
        strokes.push_back(std::move(stroke));
    }
    QImage cover(300, 200, QImage::Format_ARGB32);
    cover.fill(Qt::yellow);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    cover.save(&buffer, "PNG");
    return sx::SXDragItemWindowModel::dragItemWindowModelWithStrokeModels(
        std::move(strokes), {}, "Post-it notes", sx::Bytes(png.begin(), png.end()), 1920, 1080,
        sx::kPostItNoteTypePostIt);
}

void BM_NoteSave(benchmark::State& state) {
    QTemporaryDir dir;
    const std::filesystem::path work = dir.filePath("ScribbixDocuments").toStdString();
    const auto note = noteOf200Strokes();
    size_t bytes = 0;
    for (auto _ : state) {
        sx::NoteSaveRequest request{note->archivedData(), {}, {}, work};
        bytes = request.archive.size();
        const sx::NoteSaveResult result = sx::saveNoteFiles(request);
        if (!result.saved) state.SkipWithError("the note was not saved");
        benchmark::DoNotOptimize(result);
    }
    state.counters["archive_bytes"] = double(bytes);
}
BENCHMARK(BM_NoteSave)->Unit(benchmark::kMillisecond)->MinTime(1);

void BM_NoteReopen(benchmark::State& state) {
    QTemporaryDir dir;
    const std::filesystem::path work = dir.filePath("ScribbixDocuments").toStdString();
    sx::SXImageCacheController::resetSharedForTesting(dir.filePath("cache").toStdString());
    if (!sx::saveNoteFiles({noteOf200Strokes()->archivedData(), {}, {}, work}).saved) {
        state.SkipWithError("the note was not saved");
        return;
    }
    for (auto _ : state) {
        const auto notes = sx::loadSavedNotes(work);
        if (notes.size() != 1 || notes[0].record->strokeModels.size() != 200)
            state.SkipWithError("the note did not come back");
        benchmark::DoNotOptimize(notes);
    }
}
BENCHMARK(BM_NoteReopen)->Unit(benchmark::kMillisecond)->MinTime(1);

// The parts of the two above: archiving the record alone, and decoding its
// bytes alone, without the files.
void BM_NoteArchiveOnly(benchmark::State& state) {
    const auto note = noteOf200Strokes();
    for (auto _ : state) benchmark::DoNotOptimize(note->archivedData());
}
BENCHMARK(BM_NoteArchiveOnly)->Unit(benchmark::kMillisecond)->MinTime(1);

void BM_NoteDecodeOnly(benchmark::State& state) {
    const sx::Bytes bytes = noteOf200Strokes()->archivedData();
    for (auto _ : state)
        benchmark::DoNotOptimize(sx::SXDragItemWindowModel::dragItemWindowModelWithData(bytes));
}
BENCHMARK(BM_NoteDecodeOnly)->Unit(benchmark::kMillisecond)->MinTime(1);

}  // namespace
