#pragma once
// PNG encoding of QImages, fast enough for screen-size pictures saved while
// the user works.
//
// Images whose format has no alpha channel, or whose pixels are all opaque,
// are written as 8-bit RGB; the others as 8-bit RGBA with straight alpha,
// un-premultiplied exactly as QImage::convertToFormat(Format_ARGB32) does,
// so that loading the file gives what that conversion gives. The file holds
// the signature, IHDR, IDAT chunks of at most 1 MiB and IEND, nothing else.
//
// The rows are cut into strips of a fixed height; each strip is deflated on
// its own (rows unfiltered) and the strips are joined into one zlib stream. Strips are encoded on
// several threads while the calling thread writes the finished ones in order; the strip height does
// not depend on the thread count, so the bytes are the same however many
// threads run. Formats other than ARGB32, ARGB32_Premultiplied and RGB32
// are converted to one of those first (a copy of the image); those three are
// read in place, so memory use is about the size of the output plus a few
// strips' worth of buffers per thread.
//
// Both functions may be called from any thread and block until the image is
// written or the write has failed. `image` must not change meanwhile.

#include <QString>

#include <string>

class QImage;
class QIODevice;

namespace sx {

struct PngWriteOptions {
    int compressionLevel = 1;  // zlib's 0 (store) to 9 (smallest)
    unsigned threads = 0;      // encoding threads; 0: one per processor
};

// Encodes `image` as PNG and writes it to `out`, which must be open for
// writing. Returns false and stores the reason in `error` (when given) if the
// image is null or too large, the options are out of range, compression
// fails, or the device takes fewer bytes than written to it or cannot flush
// them; the device may then hold an incomplete file.
bool writePng(const QImage& image, QIODevice& out, std::string* error = nullptr,
              const PngWriteOptions& options = {});

// Writes `image` as PNG to the file at `path`, atomically: the bytes go to a
// temporary file that replaces the old one only when complete, so a failure
// leaves any old file as it was. Returns false with the reason in `error`.
bool writePngFile(const QImage& image, const QString& path, std::string* error = nullptr,
                  const PngWriteOptions& options = {});

}  // namespace sx
