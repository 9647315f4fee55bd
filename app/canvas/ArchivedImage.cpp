#include "app/canvas/ArchivedImage.h"

#include <algorithm>
#include <array>

#include "app/foundation/Extension/Image+Exif.h"

namespace sx {
namespace {

constexpr std::array<uint8_t, 8> kPNGSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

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
