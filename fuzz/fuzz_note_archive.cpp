// Note archives from the working folder, which anything the user runs can
// write to: a record must decode under the note's allow-list and caps or be
// refused cleanly, and whatever decodes must archive again into bytes that
// decode to the same kind and size.

#include <cstdlib>

#include "app/notes/SXDragItemWindowModel/SXDragItemWindowModel.h"
#include "fuzz/QtForFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sx::fuzz::ensureQtApplication();
    auto record = sx::SXDragItemWindowModel::dragItemWindowModelWithData(
        std::span<const uint8_t>(data, size));
    if (!record) return 0;
    // A stored size of 0 or a foreign value must never scale by it.
    record->scaleDataFromScreenFrame(sx::Rect(0, 0, 1920, 1080));
    auto again = sx::SXDragItemWindowModel::dragItemWindowModelWithData(record->archivedData());
    if (!again || again->postItNoteType != record->postItNoteType ||
        again->strokeModels.size() != record->strokeModels.size() ||
        again->drawingModels.size() != record->drawingModels.size())
        std::abort();
    return 0;
}
