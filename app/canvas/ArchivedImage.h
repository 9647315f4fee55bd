#pragma once
// A picture inside a keyed archive: an object of class "NSImage" whose one
// member "NS.pngdata" holds the picture as PNG data. Reading accepts PNG data
// only and decodes it through the image library, which bounds the pixel
// count; anything else fails the whole decode.

#include <QImage>
#include <memory>
#include <string>

#include "platform/KeyedArchive.h"

namespace sx {

class ArchivedImage final : public Archivable {
public:
    static constexpr const char* kClassName = "NSImage";
    static constexpr const char* kPNGDataKey = "NS.pngdata";

    explicit ArchivedImage(QImage image) : image_(std::move(image)) {}

    const QImage& image() const { return image_; }

    std::string archiveClassName() const override { return kClassName; }
    void encodeWithCoder(KeyedArchiver& coder) const override;
    static std::shared_ptr<Archivable> initWithCoder(KeyedUnarchiver& coder);
    static ArchiveClass archiveClass();

private:
    QImage image_;
};

}  // namespace sx
