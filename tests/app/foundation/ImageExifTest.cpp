// Sizes, rotation, scaling, crops, stretches, colour and bundle images.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <numbers>

#include "app/foundation/Extension/Image+Exif.h"
#include "tests/app/foundation/ImageTestSupport.h"

namespace sx {
namespace {

using test::argbAt;
using test::makeImage;
using test::solidImage;

// qRgb sets alpha to 255, so comparing a pixel with one of these also checks that it is opaque.
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kBlue = qRgb(0, 0, 255);

// Left half red, right half green.
QImage halves(int w, int h) {
    return makeImage(w, h, [w](int x, int) { return x < w / 2 ? Qt::red : Qt::green; });
}

TEST(ImageSizes, ActualSizeIsThePixelSize) {
    QImage hiDpi = solidImage(40, 20, Qt::red);
    // The ratio halves the size in points to 20 by 10, but actualSize must go on counting pixels.
    hiDpi.setDevicePixelRatio(2);
    EXPECT_EQ(actualSize(hiDpi), (Size{40, 20}));
    EXPECT_EQ(hiDpi.deviceIndependentSize(), QSizeF(20, 10));
    EXPECT_EQ(actualSize(QImage()), (Size{0, 0}));
}

TEST(ImageSizes, RotatedAndFittedSizes) {
    struct Case {
        int w, h;
        double degrees;
        Size box;
        Size expected;
    };
    // The box applies to the size after turning. For 100 by 50 at 90 degrees the turned size is 50
    // by 100; the box 100 by 400 allows factors 2 and 4, the smaller one wins, and the result is
    // 100 by 200. Unlike imageScalingMaxLength, fitting may enlarge.
    const Case cases[] = {
        {200, 100, 0, {0, 0}, {200, 100}},    // zero box keeps the pixel size
        {200, 100, 90, {0, 0}, {100, 200}},   // turned
        {200, 100, -90, {0, 0}, {100, 200}},  // the sign does not matter
        {200, 100, 270, {0, 0}, {100, 200}},
        {200, 100, 45, {0, 0}, {200, 100}},          // other angles keep the unturned box
        {200, 100, 450, {0, 0}, {200, 100}},         // only 90 and 270 exactly count as turned
        {4000, 3000, 0, {1000, 1000}, {1000, 750}},  // width limits
        {3000, 4000, 0, {1000, 1000}, {750, 1000}},  // height limits
        {3000, 4000, 90, {1000, 1000}, {1000, 750}},
        {301, 200, 0, {100, 100}, {100, 66}},   // cut down, not rounded
        {100, 100, 0, {400, 200}, {200, 200}},  // fitted into a wide box
        {100, 50, 90, {100, 400}, {100, 200}},
    };
    for (const Case& c : cases) {
        // The pixels are left unset, since nothing but the size is looked at.
        const QImage image(c.w, c.h, QImage::Format_ARGB32);
        EXPECT_EQ(sizeRotatedByDegrees(image, c.degrees, c.box), c.expected)
            << c.w << "x" << c.h << " at " << c.degrees << " in " << toString(c.box);
    }
    const QImage image(4000, 3000, QImage::Format_ARGB32);
    // A single number stands for a square box with that side.
    EXPECT_EQ(sizeRotatedByDegrees(image, 0, 1000.0), (Size{1000, 750}));
    EXPECT_EQ(sizeRotatedByDegrees(QImage(), 0, 1000.0), (Size{0, 0}));
}

TEST(ImageScaling, ShrinksToTheLongerSideAndNeverEnlarges) {
    struct Case {
        int w, h;
        double length;
        int ew, eh;
        bool same;  // the receiver itself
    };
    // The longer side gives the factor and the other side is cut down: 1000 by 3000 to 2000 gives
    // 666.67, so 666. A length of zero or less, or one the image already fits, leaves it alone.
    const Case cases[] = {
        {4000, 3000, 1000, 1000, 750, false}, {800, 600, 1000, 800, 600, true},
        {1000, 3000, 2000, 666, 2000, false}, {800, 600, 800, 800, 600, true},
        {800, 600, 0, 800, 600, true},        {800, 600, -5, 800, 600, true},
        {800, 600, 700, 700, 525, false},
    };
    for (const Case& c : cases) {
        const QImage image = solidImage(c.w, c.h, Qt::blue, QImage::Format_RGB32);
        const QImage scaled = imageScalingMaxLength(image, c.length);
        EXPECT_EQ(scaled.size(), QSize(c.ew, c.eh)) << c.w << "x" << c.h << " to " << c.length;
        // QImage copies share their data and their cache key, and a newly drawn image gets another
        // key. Equal keys therefore show that the image was handed back without redrawing, which a
        // comparison of sizes could not tell.
        EXPECT_EQ(scaled.cacheKey() == image.cacheKey(), c.same) << c.w << " to " << c.length;
        EXPECT_EQ(scaled.devicePixelRatio(), 1);
    }
    EXPECT_TRUE(imageScalingMaxLength(QImage(), 10).isNull());
}

TEST(ImageRotation, TurnsClockwiseForPositiveAngles) {
    const QImage image = halves(40, 20);
    struct Case {
        double degrees;
        QSize size;
        QPoint redAt, greenAt;
    };
    // The probes lie 5 pixels from the ends, far from the red and green border in the middle, so
    // smoothing at the border can't affect them. 270 and -90 degrees are the same turn and must
    // agree.
    const Case cases[] = {
        {90, {20, 40}, {10, 5}, {10, 35}},   // left half goes to the top
        {-90, {20, 40}, {10, 35}, {10, 5}},  // to the bottom
        {270, {20, 40}, {10, 35}, {10, 5}},
        {180, {40, 20}, {35, 10}, {5, 10}},
    };
    for (const Case& c : cases) {
        const QImage turned = imageRotatedByDegrees(image, c.degrees);
        ASSERT_EQ(turned.size(), c.size) << c.degrees;
        EXPECT_EQ(argbAt(turned, c.redAt.x(), c.redAt.y()), kRed) << c.degrees;
        EXPECT_EQ(argbAt(turned, c.greenAt.x(), c.greenAt.y()), kGreen) << c.degrees;
    }
    // The angle in radians has to take the same path as 90 degrees: even a tiny rounding error in
    // the angle must not show in any pixel.
    const QImage radians = imageRotatedByRadians(image, std::numbers::pi / 2);
    EXPECT_EQ(test::maxChannelDiff(radians, imageRotatedByDegrees(image, 90)), 0);
}

TEST(ImageRotation, WholeTurnsGiveTheImageItselfAndOtherAnglesCutCorners) {
    const QImage image = halves(40, 20);
    // Whole turns in either direction must skip the drawing altogether, as the equal cache keys
    // show.
    EXPECT_EQ(imageRotatedByDegrees(image, 0).cacheKey(), image.cacheKey());
    EXPECT_EQ(imageRotatedByDegrees(image, 360).cacheKey(), image.cacheKey());
    EXPECT_EQ(imageRotatedByDegrees(image, -720).cacheKey(), image.cacheKey());

    const QImage square = halves(20, 20);
    // The canvas keeps its 20 by 20 size at 45 degrees. Its corners are about 14 pixels from the
    // centre, but in that direction the tilted square reaches just 10, so the canvas corners stay
    // clear and the square's own corners are cut off.
    const QImage tilted = imageRotatedByDegrees(square, 45);
    ASSERT_EQ(tilted.size(), QSize(20, 20));
    EXPECT_EQ(qAlpha(argbAt(tilted, 0, 0)), 0);  // a cut-off corner
    EXPECT_EQ(qAlpha(argbAt(tilted, 19, 19)), 0);
    EXPECT_EQ(qAlpha(argbAt(tilted, 10, 10)), 255);

    // Scaling and turning at once.
    const QImage both = imageRotatedByDegrees(image, 90, 10);
    // 40 by 20 turns into 20 by 40, and the longer side limited to 10 gives the factor 0.25: 5 by
    // 10.
    EXPECT_EQ(both.size(), QSize(5, 10));
}

TEST(ImageRotation, UsesPixelsAndGivesRatioOne) {
    QImage hiDpi = halves(40, 20);
    // With a ratio of 2 the image measures 20 by 10 points. The result must come from its 40 by 20
    // pixels instead, and must not carry the ratio over.
    hiDpi.setDevicePixelRatio(2);
    const QImage turned = imageRotatedByDegrees(hiDpi, 90);
    EXPECT_EQ(turned.size(), QSize(20, 40));
    EXPECT_EQ(turned.devicePixelRatio(), 1);
    EXPECT_EQ(argbAt(turned, 10, 5), kRed);
}

TEST(ImageRotation, OpaqueImagesTurnIntoOpaqueBitmaps) {
    const QImage opaque = solidImage(40, 20, Qt::red, QImage::Format_RGB32);
    const QImage tilted = imageRotatedByDegrees(opaque, 30);
    ASSERT_FALSE(tilted.isNull());
    // Without an alpha channel the area the tilted image leaves free can't be clear. At 30 degrees
    // the top left corner lies about 22 pixels from the centre along the image's width, beyond its
    // half width of 20, so it is such an area.
    EXPECT_FALSE(tilted.hasAlphaChannel());
    EXPECT_EQ(argbAt(tilted, 0, 0), qRgb(0, 0, 0));  // uncovered corners are black
}

TEST(ImageCrop, TakesIntegralClippedRectangles) {
    // Each pixel names its own position.
    const QImage image = makeImage(4, 4, [](int x, int y) { return QColor(x * 60, y * 60, 0); });
    struct Case {
        QRectF rect;
        QSize size;  // empty: no image
        QPoint firstPixel;
    };
    // Rectangles are normalised and made integral before clipping. From 0.5 to 1.5 grows to 0 to
    // 2, hence two pixels each way; the one starting at (-2, -1) reaches to (1, 2), of which 1 by
    // 2 pixels lie inside.
    const Case cases[] = {
        {{1, 1, 2, 2}, {2, 2}, {1, 1}},
        {{2, 2, 10, 10}, {2, 2}, {2, 2}},  // clipped to the image
        {{-2, -1, 3, 3}, {1, 2}, {0, 0}},
        {{0.5, 0.5, 1, 1}, {2, 2}, {0, 0}},  // made integral outward
        {{3, 3, -2, -2}, {2, 2}, {1, 1}},    // negative sizes are normalised
        {{0, 0, 4, 4}, {4, 4}, {0, 0}},
        {{4, 0, 2, 2}, {}, {}},  // outside
        {{1, 1, 0, 0}, {}, {}},  // empty
    };
    for (const Case& c : cases) {
        // Both functions must give the same crops, so each case runs through the two of them.
        for (const QImage& crop : {imageCroppedByRect(image, c.rect), imageInRect(image, c.rect)}) {
            // A default QSize is -1 by -1, which counts as empty and marks the cases where a null
            // image is expected.
            if (c.size.isEmpty()) {
                EXPECT_TRUE(crop.isNull()) << c.rect.x() << "," << c.rect.y();
                continue;
            }
            ASSERT_EQ(crop.size(), c.size) << c.rect.x() << "," << c.rect.y();
            // The colour tells which source pixel came first, so a crop of the right size taken
            // from the wrong place is noticed.
            EXPECT_EQ(argbAt(crop, 0, 0), qRgb(c.firstPixel.x() * 60, c.firstPixel.y() * 60, 0));
        }
    }
    EXPECT_TRUE(imageInRect(QImage(), {0, 0, 1, 1}).isNull());
    // An infinite width has no integral rectangle. It must give no image, not a crop clipped at
    // the edge like the finite oversized one above.
    EXPECT_TRUE(imageInRect(image, {0, 0, qInf(), 1}).isNull());
}

TEST(ImageOrientation, RedrawsScaledToTheLength) {
    struct Case {
        int w, h, length, ew, eh;
    };
    // A length of 0 means no limit, and an image smaller than the length is not enlarged: 50 by 40
    // stays as it is. The short side is cut down, 200 * 100 / 301 = 66.4 to 66.
    const Case cases[] = {
        {400, 200, 100, 100, 50}, {200, 400, 100, 50, 100}, {200, 200, 100, 100, 100},
        {50, 40, 100, 50, 40},    {400, 200, 0, 400, 200},  {301, 200, 100, 100, 66},
    };
    for (const Case& c : cases) {
        QImage image = solidImage(c.w, c.h, Qt::blue);
        const QImage out = imageByAdjustOrientationWithMaxLength(image, c.length);
        EXPECT_EQ(out.size(), QSize(c.ew, c.eh)) << c.w << "x" << c.h << " to " << c.length;
        // The image is redrawn even when its size does not change, as with 50 by 40, so the key
        // must differ. imageScalingMaxLength hands back the receiver in that case.
        EXPECT_NE(out.cacheKey(), image.cacheKey());
        // The pixel in the middle shows that the picture was really drawn, not just a bitmap of
        // the right size made.
        EXPECT_EQ(argbAt(out, c.ew / 2, c.eh / 2), kBlue);
    }
    // No bitmap can be made: the image itself.
    const QImage image = solidImage(10, 10, Qt::blue);
    EXPECT_EQ(imageByAdjustOrientationWithMaxLength(image, -5).cacheKey(), image.cacheKey());
}

TEST(ImageStretch, ThreePartsKeepTheirCaps) {
    const QImage image = makeImage(3, 2, [](int x, int) {
        return x == 0 ? Qt::red : x == 1 ? Qt::green : Qt::blue;
    });
    // One column on each side is kept as it is, and the green column between them is stretched
    // over the remaining 10 - 2 = 8.
    const QImage wide = imageHorzExpandedWithLeftCap(image, 1, 1, 10);
    ASSERT_EQ(wide.size(), QSize(10, 2));
    for (int x = 0; x < 10; ++x) {
        // The comparison is exact, so stretching must not blend the caps into the middle: columns
        // 1 and 8 have to be pure green.
        const QRgb expected = x == 0 ? kRed : x == 9 ? kBlue : kGreen;
        EXPECT_EQ(argbAt(wide, x, 1), expected) << x;
    }
    EXPECT_TRUE(imageHorzExpandedWithLeftCap(image, 1, 1, 0).isNull());
    // Narrower than the caps: the caps still sit at both ends.
    const QImage narrow = imageHorzExpandedWithLeftCap(image, 1, 1, 2);
    ASSERT_EQ(narrow.size(), QSize(2, 2));
    // Two caps of one column fill the width of 2, so the green middle vanishes.
    EXPECT_EQ(argbAt(narrow, 0, 0), kRed);
    EXPECT_EQ(argbAt(narrow, 1, 0), kBlue);
}

TEST(ImageStretch, NinePartsFromABundleImage) {
    // Red corners, green edges, blue middle.
    const QImage image = imageWithName("TestCapImage");
    // Checks the fixture first: the expectations below hold for a 3 by 3 image with one pixel per
    // part.
    ASSERT_EQ(image.size(), QSize(3, 3));
    // With a cap of 1 the corners stay single pixels, the edges stretch along one axis to 5 or 3
    // pixels, and the middle grows to 5 by 3.
    const QImage big = imageExpandedWithFixedCornerCap(image, 1, {7, 5});
    ASSERT_EQ(big.size(), QSize(7, 5));
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) {
            const bool edgeX = x == 0 || x == 6;
            const bool edgeY = y == 0 || y == 4;
            // On both borders a pixel belongs to a corner, on one of them to an edge, and on
            // neither to the middle.
            const QRgb expected = edgeX && edgeY ? kRed : edgeX || edgeY ? kGreen : kBlue;
            EXPECT_EQ(argbAt(big, x, y), expected) << x << "," << y;
        }
    }
}

TEST(ImageColor, SwatchesAreSolidRectangles) {
    const QColor half(10, 200, 30, 128);
    const QImage dot = imageWithColor(half);
    ASSERT_EQ(dot.size(), QSize(1, 1));
    EXPECT_EQ(dot.format(), QImage::Format_ARGB32_Premultiplied);

    struct Case {
        QColor color;
        Size size;
    };
    for (const Case& c : {Case{Qt::red, {15, 15}}, Case{half, {32, 8}}, Case{Qt::black, {1, 1}}}) {
        const QImage swatch = imageWithColor(c.color, c.size);
        ASSERT_EQ(swatch.size(), QSize(int(c.size.width), int(c.size.height)));
        const QImage expected = solidImage(swatch.width(), swatch.height(), c.color);
        // Storing half-clear colours premultiplied loses precision: 200 at alpha 128 is held as
        // 100, which reads back as 199. The margin of 2 covers such rounding.
        EXPECT_LE(test::maxChannelDiff(swatch, expected), 2)
            << c.color.name(QColor::HexArgb).toStdString();
    }
    // A default QColor is invalid. It must give no image, with or without a size, and so must a
    // size with an empty side.
    EXPECT_TRUE(imageWithColor(QColor()).isNull());
    EXPECT_TRUE(imageWithColor(Qt::red, {0, 10}).isNull());
    EXPECT_TRUE(imageWithColor(QColor(), {10, 10}).isNull());
}

TEST(ImageReflection, AddsAFadingMirrorBelow) {
    // Top row red, the rest blue: the reflection starts with blue.
    const QImage image = makeImage(4, 4, [](int, int y) { return y == 0 ? Qt::red : Qt::blue; });
    const QImage out = imageReflectionByFraction(image, 0.5);
    // Half of 4 rows adds 2 below the image. Rows 4 and 5 mirror rows 3 and 2, so both are blue.
    ASSERT_EQ(out.size(), QSize(4, 6));
    EXPECT_EQ(argbAt(out, 1, 0), kRed);
    EXPECT_EQ(argbAt(out, 1, 3), kBlue);
    const QRgb first = argbAt(out, 1, 4);
    const QRgb second = argbAt(out, 1, 5);
    // The colour is full blue although the pixel is partly clear: fading has to change the alpha,
    // not darken the colour.
    EXPECT_EQ(qBlue(first), 255);
    // The wide margin leaves room for how the fade is sampled over just two rows; the order of the
    // two alphas is what is checked strictly.
    EXPECT_NEAR(qAlpha(first), 96, 20);  // about half next to the image
    EXPECT_LT(qAlpha(second), qAlpha(first));
    EXPECT_GT(qAlpha(second), 0);

    EXPECT_EQ(imageReflectionByFraction(image, 0).size(), QSize(4, 4));
    // Longer than the image: the whole image mirrored, then nothing.
    const QImage tall = imageReflectionByFraction(image, 1.5);
    ASSERT_EQ(tall.size(), QSize(4, 10));
    // The 6 added rows mirror upwards from row 3: row 4 shows row 3, row 7 shows row 0. Rows 8 and
    // 9 have no row left to mirror and stay clear.
    EXPECT_EQ(qRed(argbAt(tall, 0, 7)), 255);  // the mirrored red top row
    EXPECT_EQ(qAlpha(argbAt(tall, 0, 9)), 0);
    EXPECT_TRUE(imageReflectionByFraction(QImage(), 0.5).isNull());
}

TEST(BundleImages, NamesAndTypes) {
    struct Case {
        std::string name;
        bool found;
    };
    // A bare name is found with or without its .png ending. A doubled ending, another type, an
    // empty stem and a name with a path in it all count as not found.
    const Case cases[] = {
        {"TestCapImage", true},
        {"TestCapImage.png", true},
        {"TestCapImage.png.png", false},
        {"TestCapImage.jpg", false},
        {"NoSuchImage", false},
        {"", false},
        {".png", false},
        {"../images/TestCapImage", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(!imageWithName(c.name).isNull(), c.found) << c.name;
    }
}

TEST(BundleImages, CapInsetsFromPropertyLists) {
    struct Case {
        std::string name;
        CapInsets expected;
    };
    // 1.1 has no exact binary form, so its float value widened to double differs from the double
    // 1.1; the exact comparison holds only if the number went through a float. The other numbers
    // are exact in both types. A list with a number missing gives default insets, not the ones
    // that could be read.
    const Case cases[] = {
        {"TestCapImage", {double(1.1f), 2, 3.5, 4}},  // XML, read as floats
        {"TestBinaryInsets", {5, 6.25, 7, 8}},        // binary
        {"TestPartialInsets", {}},                    // one number missing
        {"NoSuchImage", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(capInsetsForImageName(c.name), c.expected) << c.name;
    }
}

// Encodes through Qt's own writer, so the decoding tests do not lean on the encoders of this
// program. The format is named because a buffer has no file ending to tell it from. If Qt can't
// write the format the result stays empty, which callers can check for.
Bytes encodeWith(const QImage& image, const char* format,
                 std::function<void(QImageWriter&)> setUp = {}) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // Settings have to be made before write to have an effect; calling an empty std::function
    // would throw, hence the test.
    if (setUp) setUp(writer);
    writer.write(image);
    return Bytes(out.begin(), out.end());
}

TEST(ImageData, DecodesAndRefusesBrokenData) {
    const QImage source = halves(8, 4);
    const Bytes png = encodeWith(source, "png");
    const QImage decoded = imageWithData(png);
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(test::maxChannelDiff(decoded, source), 0);
    EXPECT_EQ(decoded.devicePixelRatio(), 1);

    EXPECT_TRUE(imageWithData({}).isNull());
    const Bytes garbage(64, 0x5a);
    EXPECT_TRUE(imageWithData(garbage).isNull());
    // The cuts fall inside the 8 byte signature, inside the header chunk just after the width, and
    // halfway through the file, so decoding is broken off at different stages.
    for (size_t cut : {size_t(4), size_t(20), png.size() / 2}) {
        const Bytes truncated(png.begin(), png.begin() + long(cut));
        (void)imageWithData(truncated);  // must not crash; any result is fine
    }
}

// Pictures come in the formats the program reads, known by their first
// bytes; anything else (an animation format whose decoder leaks on bad
// input, a text format) never reaches a decoder.
TEST(ImageData, ReadsThePictureFormatsAndNoOthers) {
    const QImage source = halves(8, 4);
    // Some of these formats come from Qt plugins. Without the plugin the encoded data is empty and
    // the ASSERT stops here, which keeps a missing writer apart from a decoder that refuses the
    // data. Just the size is compared, as JPEG is lossy.
    for (const char* format : {"png", "jpeg", "bmp", "tiff", "webp"}) {
        const Bytes encoded = encodeWith(source, format);
        ASSERT_FALSE(encoded.empty()) << format;
        EXPECT_EQ(imageWithData(encoded).size(), QSize(8, 4)) << format;
    }
    // GIF has no Qt writer; the smallest GIF there is.
    const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0,
                       0xff, 0xff, 0xff, ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 'D',
                       1, 0, ';'};
    EXPECT_EQ(imageWithData(gif).size(), QSize(1, 1));

    Bytes mng = encodeWith(source, "png");
    const uint8_t mngSignature[] = {0x8a, 'M', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // Both signatures are 8 bytes long, so the swap leaves the rest of the PNG as it was. The data
    // now differs from a readable picture in its first bytes alone, and those must be enough to
    // turn it away.
    std::copy(std::begin(mngSignature), std::end(mngSignature), mng.begin());
    const Bytes xpm = encodeWith(source, "xpm");
    // Empty data is refused as well, so the test first makes sure that there is an XPM to refuse.
    ASSERT_FALSE(xpm.empty());
    for (const Bytes& other : {mng, xpm, encodeWith(source, "ppm")}) {
        EXPECT_TRUE(imageWithData(other).isNull());
    }
}

// A JPEG with an Exif orientation entry (6: turn 90 degrees clockwise to show).
Bytes withExifOrientation(const Bytes& jpeg, uint8_t orientation) {
    // The length counts itself but not the marker: 2 + 6 for the Exif name + 8 for the TIFF header
    // + 2 + 12 + 4 = 34. Adding an entry means changing it. The offset 8 is counted from the first
    // 'M', and the short sits in the first two bytes of its four byte value field.
    const uint8_t segment[] = {
        0xff, 0xe1, 0,   34,                                      // APP1, length
        'E',  'x',  'i', 'f',  0, 0,                              //
        'M',  'M',  0,   0x2a, 0, 0, 0, 8,                        // big-endian TIFF, IFD at 8
        0,    1,                                                  // one entry
        0x01, 0x12, 0,   3,    0, 0, 0, 1, 0, orientation, 0, 0,  // orientation, a short
        0,    0,    0,   0,                                       // no next IFD
    };
    // The segment goes directly behind the two byte start marker, ahead of the other segments. The
    // input must therefore be a JPEG of at least two bytes.
    Bytes out(jpeg.begin(), jpeg.begin() + 2);  // SOI
    out.insert(out.end(), std::begin(segment), std::end(segment));
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

TEST(ImageData, IgnoresStoredOrientation) {
    const Bytes turned = withExifOrientation(encodeWith(halves(8, 4), "jpeg"), 6);
    // QBuffer keeps a pointer to this array and no copy, so the array has to outlive the buffer
    // and the reader.
    QByteArray bytes(reinterpret_cast<const char*>(turned.data()), qsizetype(turned.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Qt applies the orientation only when asked to. This control read proves that the entry is
    // well formed: 8 by 4 comes out as 4 by 8. Without it, a broken segment would let the last
    // check pass for the wrong reason.
    reader.setAutoTransform(true);
    ASSERT_EQ(reader.read().size(), QSize(4, 8)) << "the fixture carries no orientation";
    // The same bytes have to keep their stored size here, so a caller that wants the picture
    // upright must turn it itself.
    EXPECT_EQ(imageWithData(turned).size(), QSize(8, 4));
}

}  // namespace
}  // namespace sx
