// Encoders (PNG, JPEG, GIF, BMP) and the raw RGBA dumps.

#include <gtest/gtest.h>

#include "app/foundation/Extension/Image+Exif.h"
#include "tests/app/foundation/ImageTestSupport.h"

namespace sx {
namespace {

using test::argbAt;
using test::makeImage;

// QByteArray takes its own copy of the bytes, so the image does not depend on b afterwards. No
// format is named: Qt picks the decoder from the content, and bytes it can't read give a null
// image.
QImage decode(const Bytes& b) {
    return QImage::fromData(
        QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size())));
}

// n is held to the size, so output that is too short or empty gives a shorter string and a failed
// comparison, not a read past the end.
std::string prefix(const Bytes& b, size_t n) {
    return std::string(b.begin(), b.begin() + long(std::min(n, b.size())));
}

// Smooth colours with every alpha from clear to opaque.
QImage translucentGradient() {
    // Alpha runs by column: x * 17 is 0 at x = 0 and 255 at x = 15. The colour channels stay in
    // range too, at most 15 * 16 = 240 and 7 * 32 = 224.
    return makeImage(16, 8, [](int x, int y) { return QColor(x * 16, y * 32, 200, x * 17); });
}

TEST(PngEncoding, RoundTripKeepsPixelsTextAndPointSize) {
    QImage source = translucentGradient();
    source.setText("Description", "{\"strokes\":[]}");
    const Bytes png = pngRepresentation(source);
    ASSERT_EQ(prefix(png, 4), "\x89PNG");
    // The interlace byte ends the header chunk: 8 bytes of signature, 4 of length, 4 of chunk
    // type, then 12 bytes of size, depth, colour type, compression and filter put it at offset 28.
    EXPECT_EQ(png[28], 0) << "interlaced";
    const QImage back = decode(png);
    EXPECT_EQ(test::maxChannelDiff(back, source), 0);
    EXPECT_EQ(back.text("Description"), "{\"strokes\":[]}");
    EXPECT_NEAR(back.dotsPerMeterX(), 2835, 1);  // 72 dpi: a pixel a point

    source.setDevicePixelRatio(2);
    const QImage hiDpi = decode(pngRepresentation(source));
    // Twice the pixels per point is 144 dpi, and 144 / 0.0254 = 5669 dots per metre.
    EXPECT_NEAR(hiDpi.dotsPerMeterX(), 5669, 1);
    // The density has to be written to a copy: the caller's image keeps the value that a fresh
    // gradient has.
    EXPECT_EQ(source.dotsPerMeterX(), translucentGradient().dotsPerMeterX()) << "source changed";

    EXPECT_TRUE(pngRepresentation(QImage()).empty());
}

TEST(JpegEncoding, RoundTripWithinToleranceAndQualityMatters) {
    const QImage source = makeImage(
        32, 32, [](int x, int y) { return QColor(x * 8, y * 8, 128); }, QImage::Format_RGB32);
    // These two are also the references for the out-of-range factors at the end, which must give
    // the very same bytes.
    const Bytes best = jpegRepresentationWithCompressQuality(source, 1.0);
    const Bytes worst = jpegRepresentationWithCompressQuality(source, 0.0);
    const Bytes usual = jpegRepresentationWithCompressQuality(source, 0.6);
    ASSERT_EQ(prefix(best, 2), "\xff\xd8");
    EXPECT_LT(worst.size(), usual.size());
    EXPECT_LT(usual.size(), best.size());
    // JPEG is lossy, so the pixels are compared with a margin per channel, wider at 0.6 than at
    // full quality.
    EXPECT_LE(test::maxChannelDiff(decode(best), source), 8);
    EXPECT_LE(test::maxChannelDiff(decode(usual), source), 24);
    // Out-of-range factors are held to 0 ... 1.
    EXPECT_EQ(jpegRepresentationWithCompressQuality(source, 7), best);
    EXPECT_EQ(jpegRepresentationWithCompressQuality(source, -1), worst);
}

TEST(GifEncoding, FewColoursStayExactAndClearPixelsStayClear) {
    // Five opaque colours and one clear entry fit easily into a GIF palette of 256, so nothing has
    // to be merged and exact equality can be asked for.
    const QColor colors[] = {Qt::red, Qt::green, Qt::blue, QColor(17, 34, 51), Qt::white};
    const QImage source = makeImage(6, 4, [&](int x, int y) {
        if (y == 3 && x > 2) return QColor(0, 0, 0, 0);
        if (y == 2 && x == 5) return QColor(255, 0, 0, 40);  // mostly clear counts as clear
        return colors[(x + y) % 5];
    });
    const Bytes gif = gifRepresentation(source);
    ASSERT_EQ(prefix(gif, 6), "GIF89a");
    const QImage back = decode(gif);
    ASSERT_EQ(back.size(), source.size());
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            const QRgb want = argbAt(source, x, y);
            const QRgb got = argbAt(back, x, y);
            // GIF has no partial alpha. The pixel with alpha 40 has to come back fully clear,
            // while the opaque ones must match in colour and alpha.
            if (qAlpha(want) < 128) {
                EXPECT_EQ(qAlpha(got), 0) << x << "," << y;
            } else {
                EXPECT_EQ(got, want) << x << "," << y;
            }
        }
    }
    // No clear pixel: a plain GIF87a.
    const Bytes opaque = gifRepresentation(makeImage(3, 3, [](int, int) { return Qt::red; }));
    EXPECT_EQ(prefix(opaque, 6), "GIF87a");
}

TEST(GifEncoding, ManyColoursAreQuantisedClosely) {
    // 4096 colours: the median cut has to merge them.
    const QImage source =
        makeImage(64, 64, [](int x, int y) { return QColor(x * 4, y * 4, (x + y) * 2); });
    const QImage back = decode(gifRepresentation(source));
    ASSERT_EQ(back.size(), source.size());
    double total = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const QRgb a = argbAt(source, x, y);
            const QRgb b = argbAt(back, x, y);
            total += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                     std::abs(qBlue(a) - qBlue(b));
            // The source is opaque, so no pixel may land on a clear palette entry.
            EXPECT_EQ(qAlpha(b), 255);
        }
    }
    // The mean is taken over 64 * 64 * 3 = 12288 channel values; the largest difference is checked
    // as well, because a mean could hide a few badly wrong pixels.
    EXPECT_LT(total / (64 * 64 * 3), 6.0);
    EXPECT_LE(test::maxChannelDiff(back, source), 24);
}

TEST(GifEncoding, RefusesWhatAGifCannotHold) {
    EXPECT_TRUE(gifRepresentation(QImage()).empty());
    // GIF stores its sides in 16 bits, so at most 65535; 70000 would wrap round to 4464.
    EXPECT_TRUE(gifRepresentation(QImage(70000, 1, QImage::Format_RGB32)).empty());
    // With no opaque pixel there is no colour to build a palette from, yet the image must still be
    // encoded at its full size.
    const QImage clear = makeImage(2, 2, [](int, int) { return QColor(0, 0, 0, 0); });
    const QImage back = decode(gifRepresentation(clear));
    ASSERT_EQ(back.size(), QSize(2, 2));
    EXPECT_EQ(qAlpha(argbAt(back, 1, 1)), 0);
}

TEST(BmpEncoding, RepresentationKeepsPixelsAndAlpha) {
    const QImage source =
        makeImage(3, 2, [](int x, int y) { return QColor(x * 80, y * 200, 9, 255); });
    const Bytes bmp = bmpRepresentation(source);
    ASSERT_EQ(prefix(bmp, 2), "BM");
    // 14 bytes of file header and 40 of info header, then 2 rows of 3 pixels at 4 bytes: 78 in
    // all. Such rows are multiples of four, so they carry no padding.
    ASSERT_EQ(bmp.size(), 54u + 3 * 4 * 2);
    // Offset 28 holds the bits per pixel.
    EXPECT_EQ(bmp[28], 32);
    EXPECT_EQ(test::maxChannelDiff(decode(bmp), source), 0);
    const QImage clear = makeImage(1, 1, [](int, int) { return QColor(10, 20, 30, 100); });
    // Pixels are stored blue, green, red, alpha, so the first alpha is 3 bytes after the headers.
    // Reading the raw byte keeps the check apart from how a decoder treats alpha.
    EXPECT_EQ(bmpRepresentation(clear)[54 + 3], 100);
    EXPECT_EQ(bmpData(source).size(), 54u + 12 * 2);
}

TEST(RgbaDumps, PixelDataRunsBottomUpPremultiplied) {
    // Top: red, half-clear white; bottom: blue, green.
    const QImage image = makeImage(2, 2, [](int x, int y) {
        static const QColor c[2][2] = {{Qt::red, QColor(255, 255, 255, 128)},
                                       {Qt::blue, Qt::green}};
        return c[y][x];
    });
    const Bytes expected = {
        0,   0, 255, 255, 0,   255, 0,   255,  // bottom row first
        255, 0, 0,   255, 128, 128, 128, 128,  // premultiplied
    };
    EXPECT_EQ(dataOfRGBA(image), expected);
    EXPECT_TRUE(dataOfRGBA(QImage()).empty());
}

TEST(RgbaDumps, PointSizedDataIsDrawnOverBlackWithoutAlpha) {
    QImage image = makeImage(
        4, 4, [](int, int y) { return y < 2 ? QColor(255, 255, 255, 128) : QColor(Qt::green); });
    // Each point covers a 2 by 2 block of one colour, so drawing at point size mixes no
    // neighbouring colours.
    image.setDevicePixelRatio(2);  // 2 by 2 points
    const Bytes data = rgbaData(image);
    ASSERT_EQ(data.size(), 2u * 2 * 4);
    // Bottom row: green; top row: half white over black.
    EXPECT_EQ(data[0], 0);
    EXPECT_EQ(data[1], 255);
    EXPECT_EQ(data[3], 255);
    // A row is 2 * 4 = 8 bytes and rows run bottom up, so index 8 starts the top row. White at
    // alpha 128 over black gives 128; one step is left for rounding.
    EXPECT_NEAR(data[8], 128, 1);
    EXPECT_NEAR(data[9], 128, 1);
    EXPECT_EQ(data[11], 255);

    // At ratio 1 a point is a pixel: 3 * 1 * 4 = 12 bytes.
    EXPECT_EQ(rgbaData(makeImage(3, 1, [](int, int) { return Qt::red; })).size(), 12u);
    EXPECT_TRUE(rgbaData(QImage()).empty());
}

}  // namespace
}  // namespace sx
