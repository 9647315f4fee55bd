#include "platform/MemoryReuse.h"

#include <malloc.h>

#include <QtGlobal>

namespace sx {

void keepLargeBlocksForReuse() {
    // Blocks up to 64 MiB come from the heap rather than fresh mappings, and
    // up to 256 MiB of free memory at the heap's top stays with the process.
    constexpr int kMmapThreshold = 64 << 20;
    constexpr int kTrimThreshold = 256 << 20;
    if (mallopt(M_MMAP_THRESHOLD, kMmapThreshold) != 1 ||
        mallopt(M_TRIM_THRESHOLD, kTrimThreshold) != 1)
        qWarning("the allocator could not be told to keep large blocks for reuse");
}

}  // namespace sx
