#include "app/canvas/ArchivedImage.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "app/foundation/Extension/Image+Exif.h"

namespace sx {
namespace {

constexpr std::array<uint8_t, 8> kPNGSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The bytes the picture takes once decoded, from its PNG header: four a
// pixel, eight for sixteen bits a channel. None without a header or for
// sides the picture decoder refuses anyway; it then says why.
std::optional<size_t> decodedPictureBytes(const Bytes& png) {
    constexpr size_t kHeaderEnd = 25;  // signature, chunk length and type, width, height, depth
    constexpr uint32_t kLargestSide = 1u << 16;
    if (png.size() < kHeaderEnd || std::memcmp(png.data() + 12, "IHDR", 4) != 0)
        return std::nullopt;
    const auto at = [&](size_t i) {
        return uint32_t{png[i]} << 24 | uint32_t{png[i + 1]} << 16 | uint32_t{png[i + 2]} << 8 |
               uint32_t{png[i + 3]};
    };
    const uint32_t width = at(16), height = at(20);
    if (width > kLargestSide || height > kLargestSide) return std::nullopt;
    return size_t{width} * height * (png[24] == 16 ? 8 : 4);
}

void fail(KeyedUnarchiver& coder, const std::string& reason) {
    coder.failWithError(Error(KeyedUnarchiver::kErrorDomain, KeyedUnarchiver::kMalformed, reason));
}

}  // namespace

void ArchivedImage::encodeWithCoder(KeyedArchiver& coder) const {
    coder.encodeData(pngRepresentation(image_), kPNGDataKey);
}

std::shared_ptr<Archivable> ArchivedImage::initWithCoder(KeyedUnarchiver& coder) {
    std::optional<Bytes> png = coder.decodeData(kPNGDataKey);
    if (coder.failed()) return nullptr;
    if (!png || png->size() < kPNGSignature.size() ||
        !std::equal(kPNGSignature.begin(), kPNGSignature.end(), png->begin())) {
        fail(coder, "an archived image holds no PNG data");
        return nullptr;
    }
    const std::optional<size_t> pixels = decodedPictureBytes(*png);
    if (pixels && !coder.takeMemory(*pixels, "a picture's pixels")) return nullptr;
    QImage image = imageWithData(*png);
    if (image.isNull()) {
        fail(coder, "an archived image's PNG data cannot be decoded");
        return nullptr;
    }
    return std::make_shared<ArchivedImage>(std::move(image));
}

ArchiveClass ArchivedImage::archiveClass() {
    return {kClassName, &ArchivedImage::initWithCoder};
}

}  // namespace sx
