// Image bytes from outside (note images, drops): the PNG description reader
// and writer and the image decoder must never crash, and a description
// written into an image must read back.

#include <cstdlib>

#include "app/foundation/Extension/Image+Exif.h"
#include "app/foundation/Extension/Image+ExifMetadata.h"
#include "fuzz/QtForFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sx::fuzz::ensureQtApplication();
    std::span<const uint8_t> bytes(data, size);
    (void)sx::fileDescriptionOfImageData(bytes);
    if (auto written = sx::getAppendedDataForImageData(bytes, "{\"Tag\":\"stickynote\"}")) {
        auto back = sx::fileDescriptionOfImageData(*written);
        if (!back || *back != "{\"Tag\":\"stickynote\"}") std::abort();
    }
    (void)sx::imageWithData(bytes);
    return 0;
}
