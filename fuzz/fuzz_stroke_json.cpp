// Stroke JSON from outside bytes (dropped notes, replayed files): reading must
// end in strokes or in a reason, never in a crash. Whatever reads must have
// finite points and the pen given; and the file reader, with a read buffer of
// a few bytes so that every token is split somewhere, must come to the same
// strokes or the same reason as the text reader.

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "app/canvas/StrokeListJson.h"

namespace {

const sx::StrokePen kPen{5, 1.5};

// One in-memory file for every input, read back through its /proc path.
const std::string& scratchFile(int& fd) {
    static int file = memfd_create("fuzz_stroke_json", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(file);
    fd = file;
    return path;
}

bool samePoints(const sx::StrokeModelList& a, const sx::StrokeModelList& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i]->strokePoints != b[i]->strokePoints) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view json(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto strokes = sx::strokeListFromJson(json, kPen, error);
    if (strokes) {
        for (const auto& stroke : *strokes) {
            if (stroke->penColor != kPen.penColor || stroke->penSize != kPen.penSize) std::abort();
            for (const sx::Point& p : stroke->strokePoints)
                if (!std::isfinite(p.x) || !std::isfinite(p.y)) std::abort();
        }
    } else if (error.empty()) {
        std::abort();
    }

    int fd = -1;
    const std::string& path = scratchFile(fd);
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size)) return 0;
    std::string fileError;
    const auto fromFile = sx::readStrokeListJsonFile(path, kPen, fileError, size % 7 + 1);
    if (bool(strokes) != bool(fromFile)) std::abort();
    if (strokes ? !samePoints(*strokes, *fromFile) : error != fileError) std::abort();
    return 0;
}
