/*
 * Builds bitmap buffers in the BMP memory layout, turns them into BMP files and adjusts their
 * colours. A buffer is one block holding header, palette and pixel rows, with the bottom row
 * first. The createBitmapPTR overloads allocate it and may copy an image in; bmpDataWithBitmapPTR
 * checks the header again and puts a file header in front; imageWithBitmapPTR decodes that file
 * through imageWithData. imageAdjustWithBrightness runs the whole round trip. Creation fills a
 * local buffer and hands it over at the end, so a failed call leaves the caller's buffer as it
 * was.
 */
#include "app/foundation/Extension/Image+ExifBitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "app/foundation/Extension/Image+Exif.h"

namespace sx {
namespace {

// Buffers beyond this are refused; a BMP file cannot exceed 4 GiB anyway.
constexpr int64_t kMaxBufferBytes = int64_t{1} << 30;

// Writes the low byte first whatever the host's byte order or the alignment: 0x1234 in two bytes
// becomes 0x34, 0x12. The width must not exceed 4, since larger shifts of a 32-bit value are
// undefined.
void putLE(uint8_t* at, uint32_t value, int width) {
    for (int i = 0; i < width; ++i) at[i] = uint8_t(value >> (8 * i));
}

uint32_t getLE(const uint8_t* at, int width) {
    uint32_t v = 0;
    for (int i = 0; i < width; ++i) v |= uint32_t(at[i]) << (8 * i);
    return v;
}

bool isBitCount(int bits) {
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 ||
           bits == 32;
}

// Four bytes for each of the 2^bits colours: 8 bytes at 1 bit, 1024 at 8 bits, none from 24 bits
// up.
int64_t paletteBytes(int bits) {
    return bits < 24 ? int64_t{4} << bits : 0;
}

}  // namespace

int32_t BitmapPTR::width() const {
    return header().empty() ? 0 : int32_t(getLE(header().data() + 4, 4));
}

// Read from the header on each call, so an edit made there shows at once. The value is signed and
// can be negative after such an edit.
int32_t BitmapPTR::height() const {
    return header().empty() ? 0 : int32_t(getLE(header().data() + 8, 4));
}

int BitmapPTR::bitCount() const {
    return header().empty() ? 0 : int(getLE(header().data() + 14, 2));
}

int64_t bytesPerRowWithWidth(int64_t width, int bitCount) {
    if (width <= 0 || bitCount <= 0 || width > (int64_t{1} << 40) || bitCount > 64) return 0;
    // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits are 120 bits, which take 16
    // bytes. The limits above keep the product far below 64-bit overflow.
    return 4 * ((width * bitCount + 31) / 32);
}

bool createBitmapPTR(BitmapPTR* ptr, int64_t width, int64_t height, int bitCount) {
    if (!ptr || !isBitCount(bitCount)) return false;
    if (width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX) return false;
    const int64_t rowBytes = bytesPerRowWithWidth(width, bitCount);
    if (rowBytes == 0 || rowBytes > kMaxBufferBytes) return false;
    // Dividing the limit tests the product without computing it; the total with header and palette
    // is tested again below.
    if (height > kMaxBufferBytes / rowBytes) return false;
    const int64_t bitsSize = rowBytes * height;
    const int64_t palette = paletteBytes(bitCount);
    const int64_t total = int64_t(BitmapPTR::kHeaderSize) + palette + bitsSize;
    if (total > kMaxBufferBytes) return false;

    Bytes storage;
    try {
        // Zero filling makes the pixels of a new 24-bit buffer black and sets the row padding to a
        // known value.
        storage.assign(size_t(total), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    uint8_t* h = storage.data();
    putLE(h + 0, BitmapPTR::kHeaderSize, 4);
    putLE(h + 4, uint32_t(int32_t(width)), 4);
    // A positive height says that the rows run from the bottom up, the order the pixel copies rely
    // on.
    putLE(h + 8, uint32_t(int32_t(height)), 4);
    putLE(h + 12, 1, 2);
    putLE(h + 14, uint32_t(bitCount), 2);
    putLE(h + 16, 0, 4);
    putLE(h + 20, uint32_t(bitsSize), 4);
    putLE(h + 24, 0, 4);
    putLE(h + 28, 0, 4);
    // The number of palette entries, two for a 1-bit bitmap and zero from 24 bits up.
    putLE(h + 32, uint32_t(palette / 4), 4);
    putLE(h + 36, 0, 4);
    if (bitCount == 1) {
        // Black, then white; blue, green, red, reserved.
        uint8_t* pal = h + BitmapPTR::kHeaderSize;
        pal[4] = pal[5] = pal[6] = 255;
    }
    ptr->storage_ = std::move(storage);
    ptr->headerSize_ = BitmapPTR::kHeaderSize;
    ptr->paletteSize_ = size_t(palette);
    ptr->bitsSize_ = size_t(bitsSize);
    return true;
}

bool createBitmapPTR(BitmapPTR* ptr, const QImage& image) {
    if (!ptr || image.isNull()) return false;
    const Bytes rgba = dataOfRGBA(image);
    const int w = image.width();
    const int h = image.height();
    // Also catches a failed conversion, which gives empty bytes.
    if (rgba.size() != size_t(w) * size_t(h) * 4) return false;
    BitmapPTR made;
    if (!createBitmapPTR(&made, w, h, 24)) return false;
    // Only the target rows are padded: at width 5 the source advances 20 bytes a row and the
    // target 16. Both start with the bottom row, so no flip is needed.
    const size_t rowBytes = size_t(bytesPerRowWithWidth(w, 24));
    auto bits = made.bits();
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = rgba.data() + size_t(y) * w * 4;
        uint8_t* dst = bits.data() + size_t(y) * rowBytes;
        for (int x = 0; x < w; ++x, src += 4, dst += 3) {
            // BMP stores blue, green, red. The alpha byte is dropped, but the colours are
            // premultiplied, so translucent pixels come out darkened toward black.
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
        }
    }
    *ptr = std::move(made);
    return true;
}

bool createBitmapPTR(BitmapPTR* ptr, int bitCount, const QImage& image) {
    if (!ptr || image.isNull() || (bitCount != 24 && bitCount != 32)) return false;
    const Bytes rgba = rgbaData(image);
    const QSizeF points = image.deviceIndependentSize();
    // Uses the point size, unlike the overload above, and truncates it as rgbaData does so that
    // the byte counts match.
    const int64_t w = int64_t(points.width());
    const int64_t h = int64_t(points.height());
    if (w < 1 || h < 1 || rgba.size() != size_t(w * h * 4)) return false;
    BitmapPTR made;
    if (!createBitmapPTR(&made, w, h, bitCount)) return false;
    const size_t rowBytes = size_t(bytesPerRowWithWidth(w, bitCount));
    const int step = bitCount / 8;
    auto bits = made.bits();
    for (int64_t y = 0; y < h; ++y) {
        const uint8_t* src = rgba.data() + size_t(y * w * 4);
        uint8_t* dst = bits.data() + size_t(y) * rowBytes;
        for (int64_t x = 0; x < w; ++x, src += 4, dst += step) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            // This byte is 255, because rgbaData draws over opaque black.
            if (step == 4) dst[3] = src[3];
        }
    }
    *ptr = std::move(made);
    return true;
}

bool releaseBitmapPTR(BitmapPTR* ptr) {
    if (!ptr) return false;
    // The storage and the three sizes describe the same block and are reset together. Releasing an
    // empty buffer also succeeds.
    ptr->storage_ = Bytes();
    ptr->headerSize_ = ptr->paletteSize_ = ptr->bitsSize_ = 0;
    return true;
}

Bytes bmpDataWithBitmapPTR(const BitmapPTR* ptr) {
    if (!ptr || ptr->header().size() != BitmapPTR::kHeaderSize || ptr->bits().empty()) return {};
    const int bits = ptr->bitCount();
    if (!isBitCount(bits)) return {};
    if (bits < 24 && ptr->palette().empty()) return {};
    // The header can be edited through its span: trust none of its sizes
    // until they are checked against what the buffer holds.
    const int64_t rowBytes = bytesPerRowWithWidth(ptr->width(), bits);
    // Widened before taking the absolute value, because the lowest 32-bit integer has no positive
    // counterpart in 32 bits.
    const int64_t rows = std::llabs(int64_t(ptr->height()));
    // The division avoids overflow. An edited header may describe fewer rows than the buffer
    // holds, but not more.
    if (rowBytes == 0 || rows == 0 || rows > int64_t(ptr->bits().size()) / rowBytes) return {};
    const int64_t dataSize = rowBytes * rows;
    const int64_t palette = paletteBytes(bits);
    if (palette > int64_t(ptr->palette().size())) return {};
    const int64_t offset = int64_t(BitmapPTR::kFileHeaderSize + BitmapPTR::kHeaderSize) + palette;
    const int64_t fileSize = offset + dataSize;
    // The file header stores the size in 32 bits.
    if (fileSize > int64_t(UINT32_MAX)) return {};

    Bytes out(size_t(fileSize), 0);
    uint8_t* f = out.data();
    f[0] = 'B';
    f[1] = 'M';
    putLE(f + 2, uint32_t(fileSize), 4);
    putLE(f + 6, 0, 2);
    putLE(f + 8, 0, 2);
    putLE(f + 10, uint32_t(offset), 4);
    uint8_t* info = f + BitmapPTR::kFileHeaderSize;
    std::copy(ptr->header().begin(), ptr->header().end(), info);
    // Replaces the copied size field with the one computed here, so that an edited header cannot
    // disagree with the data that follows.
    putLE(info + 20, uint32_t(dataSize), 4);
    uint8_t* at = info + BitmapPTR::kHeaderSize;
    std::copy_n(ptr->palette().begin(), palette, at);
    std::copy_n(ptr->bits().begin(), dataSize, at + palette);
    return out;
}

QImage imageWithBitmapPTR(const BitmapPTR* ptr) {
    const Bytes bmp = bmpDataWithBitmapPTR(ptr);
    if (bmp.empty()) return {};
    // The decoder's own limits apply here too, so a buffer that could be created may still give a
    // null image.
    return imageWithData(bmp);
}

Bytes bmpData(const QImage& image) {
    BitmapPTR buffer;
    if (!createBitmapPTR(&buffer, image)) return {};
    return bmpDataWithBitmapPTR(&buffer);
}

Bytes bmpRepresentation(const QImage& image) {
    if (image.isNull()) return {};
    // ARGB32 holds colours that are not premultiplied, so they are stored at full strength beside
    // their alpha.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    BitmapPTR buffer;
    if (argb.isNull() || !createBitmapPTR(&buffer, argb.width(), argb.height(), 32)) return {};
    // At 32 bits a row is already a multiple of four bytes and needs no padding.
    const size_t rowBytes = size_t(argb.width()) * 4;
    auto bits = buffer.bits();
    for (int y = 0; y < argb.height(); ++y) {
        // QImage stores the top row first and the buffer the bottom row, so the rows are read in
        // reverse.
        const auto* src = reinterpret_cast<const QRgb*>(argb.constScanLine(argb.height() - 1 - y));
        uint8_t* dst = bits.data() + size_t(y) * rowBytes;
        for (int x = 0; x < argb.width(); ++x, dst += 4) {
            dst[0] = uint8_t(qBlue(src[x]));
            dst[1] = uint8_t(qGreen(src[x]));
            dst[2] = uint8_t(qRed(src[x]));
            dst[3] = uint8_t(qAlpha(src[x]));
        }
    }
    return bmpDataWithBitmapPTR(&buffer);
}

// Maps each channel value in integer arithmetic and clamps the result to a byte. With both
// settings 0 the table leaves values unchanged.
std::array<uint8_t, 256> brightnessContrastTable(int brightness, int contrast) {
    const int64_t b = brightness;
    const int64_t c = std::clamp(contrast, -100, 100);
    std::array<uint8_t, 256> table{};
    for (int64_t i = 0; i < 256; ++i) {
        int64_t v;
        if (c > 0) {
            // Raising contrast steepens the curve: at contrast 50 and brightness 0, 100 becomes 72
            // and 150 becomes 172. The divisor falls to 100 at contrast 100 and so is never zero;
            // there 127 maps to 0 and 128 to 255.
            v = (b * 25500 - c * 32385 + i * 25500) / (25500 - 254 * c);
        } else {
            // The scale shrinks to 0 at contrast -100, where each entry becomes 128 whatever the
            // brightness.
            const int64_t s = 256 * c + 25600;
            v = (b * s - c * 32640 + i * s) / 25500;
        }
        table[size_t(i)] = uint8_t(std::clamp<int64_t>(v, 0, 255));
    }
    return table;
}

QImage imageAdjustWithBrightness(const QImage& image, int brightness, int contrast) {
    BitmapPTR buffer;
    if (!createBitmapPTR(&buffer, image)) return {};
    const auto table = brightnessContrastTable(brightness, contrast);
    const int64_t w = buffer.width();
    const int64_t h = buffer.height();
    const size_t rowBytes = size_t(bytesPerRowWithWidth(w, 24));
    auto bits = buffer.bits();
    for (int64_t y = 0; y < h; ++y) {
        uint8_t* row = bits.data() + size_t(y) * rowBytes;
        // Stops after the pixel bytes and leaves the padding alone. The three channels share one
        // table, so their order does not matter.
        for (size_t i = 0; i < size_t(w) * 3; ++i) row[i] = table[row[i]];
    }
    // The 24-bit buffer carries no alpha, so the result is opaque. The file bytes are a copy, so
    // the buffer can be released afterwards.
    QImage out = imageWithBitmapPTR(&buffer);
    releaseBitmapPTR(&buffer);
    return out;
}

}  // namespace sx
