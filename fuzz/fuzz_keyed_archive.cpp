// Keyed archives from outside bytes: decoding must never crash, and a graph
// that decodes must archive again into bytes that decode too.

#include <cstdlib>

#include "fuzz/FuzzNote.h"

using sx::fuzz::FuzzNote;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<sx::ArchiveClass> allowed = FuzzNote::allowList();
    std::span<const uint8_t> bytes(data, size);

    sx::Error error;
    auto note = sx::KeyedUnarchiver::unarchive<FuzzNote>(bytes, allowed, &error);
    if (note) {
        sx::Bytes again = sx::KeyedArchiver::archivedData(*note);
        sx::Error second;
        if (!sx::KeyedUnarchiver::unarchive<FuzzNote>(again, allowed, &second)) std::abort();
    } else if (!error.domain.empty() && error.failureReason().empty()) {
        std::abort();  // every failure says why
    }

    if (auto items = sx::KeyedUnarchiver::unarchiveArray(bytes, allowed)) {
        sx::Bytes again = sx::KeyedArchiver::archivedData(sx::fuzz::toEncodeItems(*items));
        if (!sx::KeyedUnarchiver::unarchiveArray(again, allowed)) std::abort();
    }
    return 0;
}
