// Notes dropped on a board (the clipboard payload of another window): the
// payload, its strokes and its picture must decode or be refused cleanly,
// and whatever decodes must archive again into bytes that decode.

#include <cstdlib>

#include "app/canvas/VXCustomDragModel.h"
#include "fuzz/QtForFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sx::fuzz::ensureQtApplication();
    auto note =
        sx::VXCustomDragModel::customDragModelWithData(std::span<const uint8_t>(data, size));
    if (!note) return 0;
    // A folder that does not exist: the check must refuse every path
    // without touching anything.
    (void)note->validMovieFolderPath("/nonexistent-working-folder");
    if (auto strokes = note->strokeDataToStrokeModels()) {
        for (const auto& stroke : *strokes)
            if (!stroke) std::abort();
    }
    (void)note->image();
    if (!sx::VXCustomDragModel::customDragModelWithData(note->archivedData())) std::abort();
    return 0;
}
