// Start-up with 100 saved notes of 200 strokes each (100 points a stroke,
// a 300 x 200 PNG cover): the time from the toolbar shown to every note
// window shown, that is the start-up walk reading and decoding the notes,
// the note service making, placing and showing a window for each, and the
// layout beside the toolbar. The target is under 300 ms.
//
// Each run starts from no note window; the notes' files stay.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/canvas/SXImageCacheController/SXImageCacheController.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/notes/SXDragItemService/SXDragItemService.h"
#include "app/notes/SXDragItemWindowModel/NoteFiles.h"
#include "platform/SettingsDomain.h"

namespace {

constexpr int kNotes = 100;

std::shared_ptr<sx::SXDragItemWindowModel> noteOf200Strokes(int n) {
    sx::StrokeModelList strokes;
    for (int s = 0; s < 200; ++s) {
        auto stroke = std::make_shared<sx::StrokeModel>();
        for (int i = 0; i < 100; ++i)
            stroke->strokePoints.push_back(
                {100.0 + s * 3 + i * 0.7, 500.0 + 40 * std::sin((s + i + n) * 0.1)});
        stroke->penColor = 1 + s % 27;
        stroke->penSize = 3;
        strokes.push_back(std::move(stroke));
    }
    QImage cover(300, 200, QImage::Format_ARGB32);
    cover.fill(QColor::fromHsv(n * 3 % 360, 80, 250));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    cover.save(&buffer, "PNG");
    return sx::SXDragItemWindowModel::dragItemWindowModelWithStrokeModels(
        std::move(strokes), {}, "Post-it notes", sx::Bytes(png.begin(), png.end()), 1920, 1080,
        sx::kPostItNoteTypePostIt);
}

void BM_NotesStartup(benchmark::State& state) {
    QTemporaryDir dir;
    const std::filesystem::path work = dir.filePath("ScribbixDocuments").toStdString();
    sx::VXSettingsController::setSharedDomainForTesting(std::make_shared<sx::SettingsDomain>());
    sx::PreferenceController::setDefaultPreference();
    // The limit on notes is the callers' business; reopening never refuses.
    sx::SXImageCacheController::resetSharedForTesting(dir.filePath("cache").toStdString());
    for (int n = 0; n < kNotes; ++n) {
        if (!sx::saveNoteFiles({noteOf200Strokes(n)->archivedData(), {}, {}, work}).saved) {
            state.SkipWithError("a note was not saved");
            return;
        }
    }
    auto& service = sx::SXDragItemService::sharedService();
    sx::SXDragItemService::Hooks hooks;
    hooks.workingFolder = [work] { return work; };
    service.setHooks(hooks);
    service.setTargetToolbarFrame(sx::Rect(1400, 1000, 480, 60));
    for (auto _ : state) {
        service.loadDataFromLocal();
        service.showWindows();
        QApplication::processEvents();
        const auto& all = service.windowControllers();
        const bool shown =
            all.size() == size_t(kNotes) &&
            std::all_of(all.begin(), all.end(), [](const auto& c) { return c->isVisible(); });
        if (!shown) state.SkipWithError("not every note was shown");
        state.PauseTiming();
        service.removeAllWindows();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["notes"] = kNotes;
}
BENCHMARK(BM_NotesStartup)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

}  // namespace
