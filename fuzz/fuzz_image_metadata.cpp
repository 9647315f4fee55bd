// Image bytes from outside (note images, drops): the PNG description reader
// and writer and the image decoder must never crash, and a description
// written into an image must read back: a fixed one and the image's own.
//
// The mutator keeps PNGs well framed: after libFuzzer's own mutation it puts
// chunk lengths and checksums back (fuzz/PngChunks.h), otherwise nearly every
// mutated PNG fails its CRC and is refused before our decoding runs. One PNG
// mutation in eight is left raw so that the refusals of broken framing stay
// covered, and bytes that are not a PNG are mutated as they are.

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "app/foundation/Extension/Image+Exif.h"
#include "app/foundation/Extension/Image+ExifMetadata.h"
#include "fuzz/PngChunks.h"
#include "fuzz/QtForFuzzing.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

using namespace sx::fuzz;

// Mutates the data of one chunk and moves what follows, so that insertions
// and erasures change that chunk's length instead of breaking the framing of
// every chunk after it. Returns 0 when the bytes have no chunk with data.
size_t mutateOneChunk(uint8_t* data, size_t size, size_t maxSize, std::minstd_rand& random) {
    std::vector<png::Chunk> chunks = png::chunksOf(data, size);
    std::erase_if(chunks, [](const png::Chunk& c) { return c.length == 0; });
    if (chunks.empty()) return 0;
    const png::Chunk chunk = chunks[random() % chunks.size()];
    const size_t at = chunk.offset + 8;
    const std::vector<uint8_t> tail(data + at + chunk.length, data + size);
    // The chunk may grow into whatever the buffer has beyond the input.
    const size_t room = maxSize - tail.size() - at;
    const size_t length = LLVMFuzzerMutate(data + at, chunk.length, room);
    std::copy(tail.begin(), tail.end(), data + at + length);
    png::writeBigEndian(data + chunk.offset, uint32_t(length));
    return at + length + tail.size();
}

// A description written into an image reads back the same, or is refused.
void roundTrip(std::span<const uint8_t> bytes, const std::string& description) {
    if (auto written = sx::getAppendedDataForImageData(bytes, description)) {
        auto back = sx::fileDescriptionOfImageData(*written);
        if (!back || *back != description) std::abort();
    }
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned seed) {
    std::minstd_rand random(seed);
    const unsigned mode = random() % 8;
    if (!png::hasSignature(data, size) || mode == 0) return LLVMFuzzerMutate(data, size, maxSize);
    size_t mutated = 0;
    if (mode % 2 == 0) mutated = mutateOneChunk(data, size, maxSize, random);
    if (mutated == 0) mutated = LLVMFuzzerMutate(data, size, maxSize);
    return png::repair(data, mutated, maxSize);
}

// Inserts a run of chunks of one PNG into another (text chunks next to other
// text chunks, a second IHDR, ...). Declines anything that is not two PNGs.
extern "C" size_t LLVMFuzzerCustomCrossOver(const uint8_t* data1, size_t size1,
                                            const uint8_t* data2, size_t size2, uint8_t* out,
                                            size_t maxOutSize, unsigned seed) {
    std::minstd_rand random(seed);
    const std::vector<png::Chunk> chunks1 = png::chunksOf(data1, size1);
    const std::vector<png::Chunk> chunks2 = png::chunksOf(data2, size2);
    if (chunks1.size() < 2 || chunks2.empty()) return 0;
    const size_t at = 1 + random() % (chunks1.size() - 1);
    const size_t from = random() % chunks2.size();
    const size_t to = from + 1 + random() % std::min<size_t>(3, chunks2.size() - from);
    const size_t size = png::splice(data1, chunks1, at, data2, chunks2, from, to, out, maxOutSize);
    return size == 0 ? 0 : png::repair(out, size, maxOutSize);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sx::fuzz::ensureQtApplication();
    std::span<const uint8_t> bytes(data, size);
    const auto description = sx::fileDescriptionOfImageData(bytes);
    roundTrip(bytes, "{\"Tag\":\"stickynote\"}");
    // The image's own text reaches the writer's other paths: non-ASCII text
    // goes into an iTXt chunk, text with a NUL is refused.
    if (description) roundTrip(bytes, *description);
    (void)sx::imageWithData(bytes);
    return 0;
}
