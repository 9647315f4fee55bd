// The in-memory BMP builder and the brightness and contrast filter.

#include <gtest/gtest.h>

#include <climits>

#include "app/foundation/Extension/Image+Exif.h"
#include "tests/app/foundation/ImageTestSupport.h"

namespace sx {
namespace {

using test::argbAt;
using test::makeImage;

// Reads four bytes, lowest first, as BMP headers store them. Each byte is widened before the
// shift, since 255 << 24 would not fit a signed int. The caller makes sure that the four bytes
// exist.
uint32_t le32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}
uint32_t le16(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8;
}

// Lets Qt recognise and decode the bytes as an image file, an independent reader for what the
// builder wrote. Bytes it cannot decode give a null image.
QImage fromBytes(const Bytes& b) {
    return QImage::fromData(
        QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size())));
}

// Red, green on top; blue, white below.
QImage fourColors() {
    return makeImage(2, 2, [](int x, int y) {
        // Indexed by row first, so the table reads like the picture.
        static const QColor colors[2][2] = {{Qt::red, Qt::green}, {Qt::blue, Qt::white}};
        return colors[y][x];
    });
}

TEST(BitmapBuilder, RowSizes) {
    // A row is rounded up to a multiple of 4 bytes: 5 pixels of 24 bits are 15 bytes and take 16,
    // and 33 pixels of 1 bit need 33 bits and take 8 bytes. Widths of zero or less give 0.
    struct Case {
        int64_t width;
        int bits;
        int64_t expected;
    };
    const Case cases[] = {
        {1, 24, 4}, {5, 24, 16}, {2, 24, 8}, {1, 1, 4},  {32, 1, 4},
        {33, 1, 8}, {3, 8, 4},   {5, 8, 8},  {2, 16, 4}, {3, 16, 8},
        {1, 32, 4}, {7, 4, 4},   {9, 4, 8},  {0, 24, 0}, {-3, 24, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bytesPerRowWithWidth(c.width, c.bits), c.expected) << c.width << "@" << c.bits;
    }
}

TEST(BitmapBuilder, RefusesBadRequestsAndLeavesTheBufferAlone) {
    struct Case {
        int64_t w, h;
        int bits;
    };
    // The bit counts accepted elsewhere in these tests are 1, 2, 4, 8, 16, 24 and 32. The last
    // entry would need 40 billion bytes, and the one before it has a width beyond a signed 32-bit
    // header field.
    const Case refused[] = {
        {2, 2, 0},
        {2, 2, 3},
        {2, 2, 12},
        {2, 2, 64},
        {0, 2, 24},
        {-1, 2, 24},
        {2, 0, 24},
        {2, -2, 24},
        {int64_t(INT32_MAX) + 1, 1, 1},
        {100000, 100000, 32},  // far beyond any bitmap we build
    };
    BitmapPTR buffer;
    // A small buffer with distinct values, so a refused request that had touched it would show in
    // the checks inside the loop.
    ASSERT_TRUE(createBitmapPTR(&buffer, 3, 1, 8));
    for (const Case& c : refused) {
        EXPECT_FALSE(createBitmapPTR(&buffer, c.w, c.h, c.bits))
            << c.w << "x" << c.h << "@" << c.bits;
        EXPECT_EQ(buffer.width(), 3);
        EXPECT_EQ(buffer.bitCount(), 8);
    }
    EXPECT_FALSE(createBitmapPTR(nullptr, 2, 2, 24));
    EXPECT_FALSE(createBitmapPTR(nullptr, fourColors()));
    EXPECT_FALSE(createBitmapPTR(&buffer, QImage()));
    // Sixteen bits are refused when the pixels come from an image, although an empty buffer of
    // that depth can be made.
    EXPECT_FALSE(createBitmapPTR(&buffer, 16, fourColors()));
    EXPECT_FALSE(createBitmapPTR(&buffer, 24, QImage()));
}

TEST(BitmapBuilder, TwentyFourBitFileOfATwoByTwoImage) {
    // The size of 70 is 14 bytes of file header, 40 of info header and 2 rows of 8. Rows run from
    // bottom to top, pixels are stored blue, green, red, and two of them take 6 bytes plus 2 of
    // padding.
    const Bytes bmp = bmpData(fourColors());
    // clang-format off
    const Bytes expected = {
        'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,   // file header
        40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, // size, width, height, planes, bits
        0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // compression, data size, resolutions
        0, 0, 0, 0, 0, 0, 0, 0,                           // colours used, important
        255, 0, 0, 255, 255, 255, 0, 0,                   // bottom row: blue, white, padding
        0, 0, 255, 0, 255, 0, 0, 0,                       // top row: red, green, padding
    };
    // clang-format on
    EXPECT_EQ(bmp, expected);
    EXPECT_EQ(test::maxChannelDiff(fromBytes(bmp), fourColors()), 0);
}

TEST(BitmapBuilder, OneBitFileWithItsBlackAndWhitePalette) {
    BitmapPTR buffer;
    ASSERT_TRUE(createBitmapPTR(&buffer, 2, 2, 1));
    // The leftmost pixel is the highest bit and a set bit means white, so 0x80 is white then
    // black. A row fills 4 bytes, which puts the next row at index 4.
    buffer.bits()[0] = 0x80;  // bottom row: white, black
    buffer.bits()[4] = 0x40;  // top row: black, white
    const Bytes bmp = bmpDataWithBitmapPTR(&buffer);
    // clang-format off
    const Bytes expected = {
        'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0,
        40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 1, 0,
        0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        2, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 255, 255, 255, 0,                     // palette: black, white
        0x80, 0, 0, 0, 0x40, 0, 0, 0,
    };
    // clang-format on
    EXPECT_EQ(bmp, expected);
    const QImage decoded = fromBytes(bmp);
    ASSERT_EQ(decoded.size(), QSize(2, 2));
    EXPECT_EQ(argbAt(decoded, 0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(argbAt(decoded, 1, 0), qRgb(255, 255, 255));
    EXPECT_EQ(argbAt(decoded, 0, 1), qRgb(255, 255, 255));
    EXPECT_EQ(argbAt(decoded, 1, 1), qRgb(0, 0, 0));
}

TEST(BitmapBuilder, ThirtyTwoBitFileFromThePointSizedPixels) {
    BitmapPTR buffer;
    // The fourth byte of each pixel holds alpha, 255 for these opaque colours. Two pixels fill 8
    // bytes, so the rows need no padding.
    ASSERT_TRUE(createBitmapPTR(&buffer, 32, fourColors()));
    const Bytes bmp = bmpDataWithBitmapPTR(&buffer);
    // clang-format off
    const Bytes expected = {
        'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,
        40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 32, 0,
        0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0,
        255, 0, 0, 255, 255, 255, 255, 255,               // blue, white
        0, 0, 255, 255, 0, 255, 0, 255,                   // red, green
    };
    // clang-format on
    EXPECT_EQ(bmp, expected);

    // At twice the pixels a point, the buffer has the point size.
    QImage hiDpi = makeImage(4, 4, [](int, int) { return Qt::red; });
    // Four pixels at ratio 2 make 2 points. The overload with a bit count measures in points, the
    // one without it in pixels.
    hiDpi.setDevicePixelRatio(2);
    ASSERT_TRUE(createBitmapPTR(&buffer, 24, hiDpi));
    EXPECT_EQ(buffer.width(), 2);
    EXPECT_EQ(buffer.height(), 2);
    EXPECT_EQ(buffer.bitCount(), 24);
    ASSERT_TRUE(createBitmapPTR(&buffer, hiDpi));  // the plain 24-bit buffer keeps the pixels
    EXPECT_EQ(buffer.width(), 4);
}

TEST(BitmapBuilder, PaletteSizesAndOffsetsForEveryBitCount) {
    // Up to 16 bits a palette of 2^bits entries with 4 bytes each follows the 54 header bytes: 8
    // bits give 54 + 256 * 4 = 1078, and 16 bits give 54 + 65536 * 4 = 262198. From 24 bits on
    // there is none. The data is two padded rows.
    struct Case {
        int bits;
        uint32_t offset, colors, dataSize;
    };
    const Case cases[] = {
        {1, 62, 2, 8},          {2, 70, 4, 8},   {4, 118, 16, 8}, {8, 1078, 256, 8},
        {16, 262198, 65536, 8}, {24, 54, 0, 16}, {32, 54, 0, 16},
    };
    for (const Case& c : cases) {
        BitmapPTR buffer;
        ASSERT_TRUE(createBitmapPTR(&buffer, 2, 2, c.bits)) << c.bits;
        const Bytes bmp = bmpDataWithBitmapPTR(&buffer);
        ASSERT_EQ(bmp.size(), c.offset + c.dataSize) << c.bits;
        // The fields are read at their fixed places in the file: total size at 2, start of the
        // pixels at 10, bit count at 28, data size at 34 and colours used at 46.
        EXPECT_EQ(le32(bmp, 2), c.offset + c.dataSize) << c.bits;
        EXPECT_EQ(le32(bmp, 10), c.offset) << c.bits;
        EXPECT_EQ(le16(bmp, 28), uint32_t(c.bits));
        EXPECT_EQ(le32(bmp, 34), c.dataSize) << c.bits;
        EXPECT_EQ(le32(bmp, 46), c.colors) << c.bits;
    }
}

TEST(BitmapBuilder, NeverReadsPastTheBufferWhateverTheHeaderSays) {
    BitmapPTR buffer;
    ASSERT_TRUE(createBitmapPTR(&buffer, 2, 2, 24));
    // A writable view into the buffer, so these writes change what the next call reads. Width
    // starts at byte 4, height at 8 and bit count at 14, lowest byte first: 0xe8 0x03 is 1000.
    auto header = buffer.header();
    header[8] = 0xe8;  // height 1000
    header[9] = 0x03;
    EXPECT_TRUE(bmpDataWithBitmapPTR(&buffer).empty());

    ASSERT_TRUE(createBitmapPTR(&buffer, 2, 2, 24));
    // 200 pixels need 600 bytes a row, while the buffer holds 16 bytes in all. It is created anew
    // before each change, so one damaged field is tested at a time.
    buffer.header()[4] = 200;  // wider rows than the bits hold
    EXPECT_TRUE(bmpDataWithBitmapPTR(&buffer).empty());

    ASSERT_TRUE(createBitmapPTR(&buffer, 2, 2, 24));
    buffer.header()[14] = 8;  // a palette the buffer does not have
    EXPECT_TRUE(bmpDataWithBitmapPTR(&buffer).empty());

    // A top-down height is written with the size of its absolute row count.
    ASSERT_TRUE(createBitmapPTR(&buffer, 2, 2, 24));
    // The bytes fe ff ff ff are -2 as a signed number, and a negative height means that the top
    // row comes first. Two rows of 8 bytes still make 16.
    buffer.header()[8] = 0xfe;
    buffer.header()[9] = buffer.header()[10] = buffer.header()[11] = 0xff;
    const Bytes topDown = bmpDataWithBitmapPTR(&buffer);
    ASSERT_EQ(topDown.size(), 70u);
    EXPECT_EQ(le32(topDown, 34), 16u);
}

TEST(BitmapBuilder, ReleasedBuffersGiveNothing) {
    BitmapPTR buffer;
    // A buffer that was never created behaves like a released one.
    EXPECT_TRUE(bmpDataWithBitmapPTR(&buffer).empty());
    ASSERT_TRUE(createBitmapPTR(&buffer, fourColors()));
    // Afterwards both views are empty, and the functions that read them return empty results.
    EXPECT_TRUE(releaseBitmapPTR(&buffer));
    EXPECT_TRUE(buffer.header().empty());
    EXPECT_TRUE(buffer.bits().empty());
    EXPECT_TRUE(bmpDataWithBitmapPTR(&buffer).empty());
    EXPECT_TRUE(imageWithBitmapPTR(&buffer).isNull());
    EXPECT_FALSE(releaseBitmapPTR(nullptr));
    EXPECT_TRUE(bmpDataWithBitmapPTR(nullptr).empty());
}

TEST(BitmapBuilder, ImageRoundTrip) {
    // The factors keep each channel within 0 to 255, with 200 as the highest value, and give each
    // pixel its own colour, so swapped rows or columns would be noticed.
    const QImage source = makeImage(5, 3, [](int x, int y) { return QColor(x * 50, y * 100, 77); });
    BitmapPTR buffer;
    ASSERT_TRUE(createBitmapPTR(&buffer, source));
    EXPECT_EQ(buffer.bits().size(), 16u * 3);  // 15 bytes a row padded to 16
    EXPECT_EQ(test::maxChannelDiff(imageWithBitmapPTR(&buffer), source), 0);
}

TEST(BrightnessContrast, TablesAtTheirEdges) {
    // Brightness is added and the sum held within 0 to 255. Contrast scales the distance from 128:
    // at 50 it doubles, so 65 gives 128 - 63 * 2 = 2, and at -50 it halves, so 0 gives 128 - 64 =
    // 64. The extreme integers check that the sum does not wrap round.
    struct Case {
        int brightness, contrast;
        int index;
        int expected;
    };
    const Case cases[] = {
        {0, 0, 0, 0},
        {0, 0, 128, 128},
        {0, 0, 254, 254},
        {0, 0, 255, 255},
        {50, 0, 0, 50},
        {50, 0, 204, 254},
        {50, 0, 205, 255},
        {-50, 0, 50, 0},
        {-50, 0, 255, 205},
        {0, 100, 127, 0},
        {0, 100, 128, 255},  // full contrast: a
                             // threshold
        {0, 50, 64, 0},
        {0, 50, 65, 2},
        {0, 50, 255, 255},
        {0, -50, 0, 64},
        {0, -50, 255, 192},
        {0, -100, 0, 128},
        {0, -100, 255, 128},  // no contrast: mid grey
        {INT_MAX, 0, 0, 255},
        {INT_MIN, 0, 255, 0},
        {INT_MIN, 50, 255, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(brightnessContrastTable(c.brightness, c.contrast)[size_t(c.index)], c.expected)
            << "b " << c.brightness << " c " << c.contrast << " i " << c.index;
    }
    // Zero for both settings must leave all 256 values as they are.
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(brightnessContrastTable(0, 0)[size_t(i)], i);
    }
}

TEST(BrightnessContrast, ContrastBeyondTheRangeIsClamped) {
    // Past 100 the divisor reaches zero and turns negative; below -100 the
    // table inverts.
    for (int contrast : {101, 255, INT_MAX}) {
        // Whole tables are compared, so a value beyond the limit has to act exactly like the limit
        // itself.
        EXPECT_EQ(brightnessContrastTable(10, contrast), brightnessContrastTable(10, 100))
            << contrast;
    }
    for (int contrast : {-101, -255, INT_MIN}) {
        EXPECT_EQ(brightnessContrastTable(10, contrast), brightnessContrastTable(10, -100))
            << contrast;
    }
}

TEST(BrightnessContrast, FiltersEveryColourChannelOfAnOpaqueCopy) {
    const QImage source = fourColors();
    const QImage same = imageAdjustWithBrightness(source, 0, 0);
    EXPECT_EQ(test::maxChannelDiff(same, source), 0);

    // The lowest contrast sends each channel value to 128, so four different colours end as the
    // same grey.
    const QImage grey = imageAdjustWithBrightness(source, 0, -100);
    ASSERT_EQ(grey.size(), QSize(2, 2));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(argbAt(grey, x, y), qRgb(128, 128, 128));

    // Transparency is dropped: the premultiplied colour stays, alpha goes.
    const QImage clear = makeImage(1, 1, [](int, int) { return QColor(255, 255, 255, 128); });
    const QImage opaque = imageAdjustWithBrightness(clear, 0, 0);
    // White at alpha 128 has premultiplied channels of 255 * 128 / 255 = 128, and qRgb expects
    // full opacity.
    EXPECT_EQ(argbAt(opaque, 0, 0), qRgb(128, 128, 128));
    EXPECT_TRUE(imageAdjustWithBrightness(QImage(), 0, 0).isNull());
}

}  // namespace
}  // namespace sx
