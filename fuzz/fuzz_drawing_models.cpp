// Canvas objects from outside bytes (note files, dropped notes): a drawing
// model or a list of strokes must decode or fail cleanly, and whatever
// decodes must archive again into bytes that decode.

#include <cstdlib>

#include "app/canvas/ScreenWindowDrawingModel.h"
#include "app/canvas/StrokeModel.h"
#include "fuzz/QtForFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sx::fuzz::ensureQtApplication();
    static const std::vector<sx::ArchiveClass> allowed =
        sx::ScreenWindowDrawingModel::archiveClasses();
    std::span<const uint8_t> bytes(data, size);

    if (auto model = sx::KeyedUnarchiver::unarchive<sx::ScreenWindowDrawingModel>(bytes, allowed)) {
        sx::Bytes again = sx::KeyedArchiver::archivedData(*model);
        if (!sx::KeyedUnarchiver::unarchive<sx::ScreenWindowDrawingModel>(again, allowed))
            std::abort();
    }
    if (auto strokes = sx::KeyedUnarchiver::unarchiveArray(bytes, allowed)) {
        for (const auto& item : *strokes) {
            const auto* object = item.get<std::shared_ptr<sx::Archivable>>();
            if (auto stroke =
                    object ? std::dynamic_pointer_cast<sx::StrokeModel>(*object) : nullptr)
                (void)stroke->locationDictionaries();
        }
    }
    return 0;
}
