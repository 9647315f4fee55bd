#pragma once
// The in-memory BMP builder and the brightness and contrast filter built on
// it. A BitmapPTR is one allocation holding a 40-byte BMP information header,
// the colour table and the pixel rows (bottom row first, each row padded to
// bytesPerRowWithWidth). Its parts are reached as spans; a released or never
// filled buffer has none.

#include <QImage>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/PropertyValue.h"

namespace sx {

class BitmapPTR {
public:
    static constexpr size_t kHeaderSize = 40;
    static constexpr size_t kFileHeaderSize = 14;

    std::span<uint8_t> header() { return part(0, headerSize_); }
    std::span<uint8_t> palette() { return part(headerSize_, paletteSize_); }
    std::span<uint8_t> bits() { return part(headerSize_ + paletteSize_, bitsSize_); }
    std::span<const uint8_t> header() const { return part(0, headerSize_); }
    std::span<const uint8_t> palette() const { return part(headerSize_, paletteSize_); }
    std::span<const uint8_t> bits() const { return part(headerSize_ + paletteSize_, bitsSize_); }

    // Header fields as stored (little-endian); 0 when there is no header.
    int32_t width() const;
    int32_t height() const;
    int bitCount() const;

private:
    friend bool createBitmapPTR(BitmapPTR*, int64_t, int64_t, int);
    friend bool releaseBitmapPTR(BitmapPTR*);

    std::span<uint8_t> part(size_t at, size_t n) {
        return n ? std::span<uint8_t>(storage_).subspan(at, n) : std::span<uint8_t>();
    }
    std::span<const uint8_t> part(size_t at, size_t n) const {
        return n ? std::span<const uint8_t>(storage_).subspan(at, n) : std::span<const uint8_t>();
    }

    Bytes storage_;
    size_t headerSize_ = 0;
    size_t paletteSize_ = 0;
    size_t bitsSize_ = 0;
};

// The BMP row size: 4 x floor((width x bitCount + 31) / 32).
int64_t bytesPerRowWithWidth(int64_t width, int bitCount);

// Allocates the buffer and fills its header: width, height (positive, rows
// bottom-up), 1 plane, the bit count (1, 2, 4, 8, 16, 24 or 32), no
// compression, the pixel-data size, zero resolutions, the colour count
// (2^bitCount below 24 bits, else 0). The 1-bit palette is black then white;
// other palettes and all pixels start zeroed. False for no buffer, a refused
// bit count, a width or height below 1, a buffer too large for a BMP file or
// a failed allocation; the buffer is then left as it was.
bool createBitmapPTR(BitmapPTR* ptr, int64_t width, int64_t height, int bitCount);
// A 24-bit buffer of the image's pixels (from dataOfRGBA).
bool createBitmapPTR(BitmapPTR* ptr, const QImage& image);
// A 24- or 32-bit buffer of the image at its point size (from rgbaData);
// other bit counts give false.
bool createBitmapPTR(BitmapPTR* ptr, int bitCount, const QImage& image);
// Frees the buffer; false only for no buffer.
bool releaseBitmapPTR(BitmapPTR* ptr);

// The BMP file of the buffer; empty when it lacks a header or bits, lacks a
// palette below 24 bits, or its header asks for more bytes than it holds.
Bytes bmpDataWithBitmapPTR(const BitmapPTR* ptr);
// The image decoded from bmpDataWithBitmapPTR.
QImage imageWithBitmapPTR(const BitmapPTR* ptr);

// The lookup table of the brightness and contrast filter. Contrast is clamped
// to -100 ... 100: beyond it the formula divides by zero or inverts.
std::array<uint8_t, 256> brightnessContrastTable(int brightness, int contrast);

// A 24-bit copy of the image with every colour channel passed through
// brightnessContrastTable; null when the buffer cannot be made.
QImage imageAdjustWithBrightness(const QImage& image, int brightness, int contrast);

}  // namespace sx
