/*
 * Redraws, crops, stretches, encodes and decodes QImage bitmaps, and reads the stretch insets of
 * bundle images. Operations that redraw take their target from newBitmap, which bounds its size,
 * and a failure shows as a null image or empty bytes, except that
 * imageByAdjustOrientationWithMaxLength falls back to its input. Encoded bytes enter through
 * imageWithData: the first bytes choose the format, PNG chunk lengths are checked, and the
 * declared size is tested before any pixels are decoded. imageWithName resolves a resource and
 * takes that same path. Nothing is kept between calls.
 */
#include "app/foundation/Extension/Image+Exif.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <iterator>
#include <limits>
#include <numbers>
#include <optional>

#include "platform/BinaryPropertyList.h"

namespace sx {
namespace {

// Bitmaps larger than this are refused rather than risking an allocation
// that cannot be met.
constexpr int64_t kMaxSide = 1 << 16;
// At four bytes a pixel this is 1 GiB. A 16384 by 16384 bitmap just fits, and so does one of 65536
// by 4096.
constexpr int64_t kMaxPixels = int64_t{1} << 28;

// Fractions are cut off, so 10.9 gives 10 and 0.5 gives 0, which is refused. The finite test and
// the clamp come before the casts because converting NaN or a huge double to an integer is
// undefined; clamping to one past the limit still lets the size check reject it.
QImage newBitmap(double width, double height,
                 QImage::Format format = QImage::Format_ARGB32_Premultiplied) {
    if (!std::isfinite(width) || !std::isfinite(height)) return {};
    const auto w = static_cast<int64_t>(std::clamp(width, -1.0, double(kMaxSide + 1)));
    const auto h = static_cast<int64_t>(std::clamp(height, -1.0, double(kMaxSide + 1)));
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || w * h > kMaxPixels) return {};
    QImage out(static_cast<int>(w), static_cast<int>(h), format);
    if (out.isNull()) return {};
    out.fill(Qt::transparent);
    return out;
}

// The source is the full pixel rectangle, so the image's device pixel ratio has no say in what is
// drawn.
void drawWhole(QPainter& p, const QRectF& target, const QImage& image) {
    p.drawImage(target, image, QRectF(image.rect()));
}

// Draws one piece of a stretch. The piece is cut out first, so that smooth
// scaling does not pull in the pixels next to it.
void drawPiece(QPainter& p, const QImage& image, const QRectF& source, const QRectF& target) {
    // The source is rounded to whole pixels and clipped to the image, but the target keeps its
    // size, so a clipped piece is stretched to fill it. Empty pieces are skipped, which lets
    // callers pass caps of zero.
    const QRect src = source.toRect().intersected(image.rect());
    if (src.isEmpty() || target.width() <= 0 || target.height() <= 0) return;
    drawWhole(p, target, image.copy(src));
}

// Matches exactly 90 and 270 degrees of either sign; the angle is not reduced first, so 450 does
// not match.
bool isRightAngle(double degrees) {
    const double a = std::fabs(degrees);
    return a == 90 || a == 270;
}

Bytes toBytes(const QByteArray& a) {
    return Bytes(reinterpret_cast<const uint8_t*>(a.constData()),
                 reinterpret_cast<const uint8_t*>(a.constData()) + a.size());
}

// Encodes in memory; a null image or a writer failure gives empty bytes. A quality of -1 leaves
// the setting to the writer's default.
Bytes encode(const QImage& image, const char* format, int quality) {
    if (image.isNull()) return {};
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image)) return {};
    return toBytes(out);
}

// Rows of a 32-bit image in R, G, B, A byte order, bottom row first.
Bytes bottomUpRows(const QImage& rgba) {
    // Widened before multiplying, so the later product with the height is not computed in int.
    const qsizetype rowBytes = qsizetype(rgba.width()) * 4;
    Bytes out(static_cast<size_t>(rowBytes * rgba.height()));
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar* src = rgba.constScanLine(rgba.height() - 1 - y);
        std::copy(src, src + rowBytes, out.begin() + y * rowBytes);
    }
    return out;
}

// A value with none of the three numeric readings gives nullopt, which makes capInsetsForImageName
// return all zeros.
std::optional<double> number(const PropertyValue& v) {
    if (auto r = v.asReal()) return *r;
    if (auto i = v.asInteger()) return double(*i);
    if (auto u = v.asUnsigned()) return double(*u);
    return std::nullopt;
}

// The top-level dictionary of an XML property list, numbers and strings
// only; that is all a cap-insets list holds.
std::optional<PropertyValue::Dictionary> readXmlDictionary(const QByteArray& bytes) {
    QXmlStreamReader xml(bytes);
    PropertyValue::Dictionary dict;
    // Counts the open elements: the plist root is 1, its dictionary 2, and the keys and values
    // inside it 3.
    int depth = 0;
    bool inTopDict = false;
    std::optional<std::string> key;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const auto name = xml.name();
            if (!inTopDict) {
                if (name == u"dict") {
                    // A dictionary that is the root itself, or lies deeper than directly under the
                    // root, is not accepted as the top one.
                    if (depth != 2) return std::nullopt;
                    inTopDict = true;
                }
                continue;
            }
            if (depth != 3) {
                xml.skipCurrentElement();
                --depth;
                continue;
            }
            const QString text = xml.readElementText(QXmlStreamReader::SkipChildElements);
            // readElementText has already consumed the end tag, so the loop will not see it and
            // the depth is lowered here.
            --depth;
            if (name == u"key") {
                key = text.toStdString();
                continue;
            }
            if (!key) continue;
            bool ok = false;
            if (name == u"real") {
                const double v = text.trimmed().toDouble(&ok);
                if (ok) dict[*key] = v;
            } else if (name == u"integer") {
                const qlonglong v = text.trimmed().toLongLong(&ok);
                if (ok) dict[*key] = static_cast<long long>(v);
            } else if (name == u"string") {
                dict[*key] = text.toStdString();
            }
            // The key is spent even when its value was of another type or did not parse, so it
            // cannot attach itself to a later value.
            key.reset();
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
            // Depth 1 means the dictionary's own end tag was just read; what follows it in the
            // document is not examined.
            if (inTopDict && depth == 1) return dict;
        }
    }
    // Reached when the input ends or breaks before the dictionary closes, so a truncated list
    // gives nothing rather than the entries read so far.
    return std::nullopt;
}

// Tells the two encodings apart by the binary header; anything without it is read as XML. The
// length is tested first so that the comparison stays within the data.
std::optional<PropertyValue::Dictionary> readPropertyListDictionary(const QByteArray& bytes) {
    constexpr std::string_view kMagic = "bplist00";
    if (bytes.size() >= qsizetype(kMagic.size()) &&
        std::string_view(bytes.constData(), kMagic.size()) == kMagic) {
        PropertyListLimits limits;
        // 1 MiB, the same bound capInsetsForImageName puts on the file.
        limits.maxBytes = 1 << 20;
        auto value = decodeBinaryPropertyList(
            std::span(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())),
            limits);
        if (!value || !value->asDictionary()) return std::nullopt;
        return *value->asDictionary();
    }
    return readXmlDictionary(bytes);
}

QString resourcePath(const std::string& fileName) {
    return QStringLiteral(":/images/") + QString::fromStdString(fileName);
}

// A bundle resource name must not climb out of the images folder.
bool isPlainName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos;
}

}  // namespace

// ---- Sizes -------------------------------------------------------------

Size actualSize(const QImage& image) {
    if (image.isNull()) return {};
    return {double(image.width()), double(image.height())};
}

QImage CGImage(const QImage& image) {
    if (image.isNull() || image.devicePixelRatio() == 1) return image;
    // The copy shares its data until the ratio is set, which detaches it; the caller's image keeps
    // its own ratio.
    QImage out = image;
    out.setDevicePixelRatio(1);
    return out;
}

QImage bitmapImageRepresentation(const QImage& image) {
    if (image.isNull()) return {};
    switch (image.format()) {
        case QImage::Format_ARGB32:
        case QImage::Format_ARGB32_Premultiplied:
        case QImage::Format_RGBA8888:
        case QImage::Format_RGBA8888_Premultiplied:
            return image;
        // Formats without alpha, RGB32 among them, are converted too, so the result can hold
        // transparency.
        default:
            return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
}

QImage newBitmapContextWithSize(const QImage& image, Size size) {
    if (image.isNull()) return {};
    // Cleared like a fresh drawing context: transparent, or black without
    // alpha.
    return newBitmap(
        size.width, size.height,
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

// Fits the image's proportions into the box by finding the side that limits it and deriving the
// other. A 400 by 200 image in a 100 by 100 box gives 100 by 50, and at 90 degrees 50 by 100.
Size sizeRotatedByDegrees(const QImage& image, double degrees, Size box) {
    if (image.isNull()) return {};
    const double w = image.width();
    const double h = image.height();
    double W = box.width;
    double H = box.height;
    // With this square an unturned image keeps its exact size: 400 by 200 gets a 400 by 400 box
    // and comes out as 400 by 200.
    if (W == 0 && H == 0) W = H = std::max(w, h);
    if (!isRightAngle(degrees)) {
        if (W / H < w / h) {
            H = h * W / w;
        } else {
            W = w * H / h;
        }
    } else {
        // The turned image is h wide and w high, so its proportion h / w is what is compared with
        // the box.
        if (h / w > W / H) {
            H = w * W / h;
        } else {
            W = h * H / w;
        }
    }
    // A box that leads to an infinite or NaN side gives an empty size, which newBitmap refuses
    // later on.
    if (!std::isfinite(W) || !std::isfinite(H)) return {};
    return {std::floor(W), std::floor(H)};
}

Size sizeRotatedByDegrees(const QImage& image, double degrees, double maxLength) {
    return sizeRotatedByDegrees(image, degrees, Size{maxLength, maxLength});
}

QImage imageRotatedByDegrees(const QImage& image, double degrees, double maxLength) {
    if (image.isNull() || !std::isfinite(degrees)) return {};
    const double w = image.width();
    const double h = image.height();
    // Scaling only ever shrinks; a length of 0 or less means no scaling.
    if (!(maxLength > 0 && (maxLength < w || maxLength < h))) maxLength = 0;
    const Size size = sizeRotatedByDegrees(image, degrees, maxLength);
    // The angle is cut to whole degrees for this test, so 0.5 or 360.9 counts as no turn when the
    // size is unchanged. The result is then the image itself, with its device pixel ratio.
    if (size.width == w && size.height == h && std::fmod(std::trunc(degrees), 360.0) == 0) {
        return image;
    }
    QImage out = newBitmapContextWithSize(image, size);
    if (out.isNull()) return {};
    QPainter p(&out);
    p.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
    // The origin moves to the centre of the bitmap so that the rotation turns the image about its
    // middle.
    p.translate(size.width / 2, size.height / 2);
    // Qt's y runs downward, so a positive angle here turns clockwise.
    p.rotate(degrees);
    const bool turned = isRightAngle(degrees);
    // The rectangle is given in turned coordinates, so at a right angle its sides are swapped: for
    // a 50 by 100 bitmap the image is drawn 100 by 50 and the rotation makes it fill the bitmap.
    const double dw = turned ? size.height : size.width;
    const double dh = turned ? size.width : size.height;
    drawWhole(p, QRectF(-dw / 2, -dh / 2, dw, dh), image);
    // Ended by hand because the painter's destructor runs only after the return value has been
    // formed.
    p.end();
    return out;
}

QImage imageRotatedByRadians(const QImage& image, double radians) {
    return imageRotatedByDegrees(image, radians * 180 / std::numbers::pi);
}

QImage imageScalingMaxLength(const QImage& image, double maxLength) {
    return imageRotatedByDegrees(image, 0, maxLength);
}

QImage imageInRect(const QImage& image, const QRectF& rect) {
    if (image.isNull()) return {};
    // Negative widths or heights are turned into the same area with positive ones. The edges are
    // tested rather than the sizes because a finite position plus a finite size can still overflow
    // to infinity.
    const QRectF r = rect.normalized();
    if (!std::isfinite(r.left()) || !std::isfinite(r.top()) || !std::isfinite(r.right()) ||
        !std::isfinite(r.bottom())) {
        return {};
    }
    const QRectF bounds(image.rect());
    // Clipping comes before rounding, so the casts below stay in int range; the bounds are whole
    // numbers, so rounding outward cannot leave the image. Left 1.2 and right 3.7 become 1 and 4,
    // a crop three pixels wide.
    const QRectF clipped = r.intersected(bounds);
    if (clipped.isEmpty()) return {};
    const int left = int(std::floor(clipped.left()));
    const int top = int(std::floor(clipped.top()));
    const int right = int(std::ceil(clipped.right()));
    const int bottom = int(std::ceil(clipped.bottom()));
    QImage out = image.copy(QRect(left, top, right - left, bottom - top));
    if (out.isNull()) return {};
    // The crop was taken in pixels, so its point size is made equal to its pixel size.
    out.setDevicePixelRatio(1);
    return out;
}

QImage imageCroppedByRect(const QImage& image, const QRectF& rect) {
    return imageInRect(imageRotatedByDegrees(image, 0, 0), rect);
}

QImage imageByAdjustOrientationWithMaxLength(const QImage& image, int maxLength) {
    if (image.isNull()) return image;
    // 64-bit values keep h * L and w * L from overflowing.
    const int64_t w = image.width();
    const int64_t h = image.height();
    int64_t W = w;
    int64_t H = h;
    if (maxLength != 0) {
        const int64_t L = maxLength;
        // Landscape images are limited by width, others by height. With a length of 1000, 4000 by
        // 3000 becomes 1000 by 750. When w > h and w fits, h fits as well, so the second test
        // changes nothing.
        if (w > h && w > L) {
            W = L;
            H = h * L / w;
        } else if (h > L) {
            W = w * L / h;
            H = L;
        }
    }
    QImage out = newBitmap(double(W), double(H));
    // Also reached when the scaled short side truncates to zero, as for 5000 by 1 with a length of
    // 100, and for a negative length that applies.
    if (out.isNull()) return image;
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    drawWhole(p, QRectF(0, 0, double(W), double(H)), image);
    p.end();
    return out;
}

// ---- Stretches and effects ---------------------------------------------

QImage imageHorzExpandedWithLeftCap(const QImage& image, double leftCap, double rightCap,
                                    double newWidth) {
    if (image.isNull()) return {};
    const double w = image.width();
    const double h = image.height();
    // The height stays the image's own and only the width changes. A fractional width is truncated
    // by newBitmap.
    QImage out = newBitmap(newWidth, h);
    if (out.isNull()) return {};
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    drawPiece(p, image, QRectF(0, 0, leftCap, h), QRectF(0, 0, leftCap, h));
    // In an image 30 wide with caps of 10, a new width of 100 stretches the middle 10 pixels over
    // 80. When the new width is no more than both caps together, the middle is skipped and the
    // right cap is drawn over the left where they meet.
    drawPiece(p, image, QRectF(leftCap, 0, w - leftCap - rightCap, h),
              QRectF(leftCap, 0, newWidth - leftCap - rightCap, h));
    drawPiece(p, image, QRectF(w - rightCap, 0, rightCap, h),
              QRectF(newWidth - rightCap, 0, rightCap, h));
    p.end();
    return out;
}

QImage imageExpandedWithFixedCornerCap(const QImage& image, double cap, Size newSize) {
    if (image.isNull()) return {};
    // A negative cap counts as 0. For a 30 by 30 image, a cap of 10 and a new size of 100 by 50,
    // the top edge becomes 80 by 10 and the middle 80 by 30.
    const double c = std::max(cap, 0.0);
    const double w = image.width();
    const double h = image.height();
    const double W = newSize.width;
    const double H = newSize.height;
    QImage out = newBitmap(W, H);
    if (out.isNull()) return {};
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Corners.
    drawPiece(p, image, {0, 0, c, c}, {0, 0, c, c});
    drawPiece(p, image, {w - c, 0, c, c}, {W - c, 0, c, c});
    drawPiece(p, image, {0, h - c, c, c}, {0, H - c, c, c});
    drawPiece(p, image, {w - c, h - c, c, c}, {W - c, H - c, c, c});
    // Edges.
    drawPiece(p, image, {c, 0, w - 2 * c, c}, {c, 0, W - 2 * c, c});
    // Edges are stretched along one axis and keep the cap as their thickness, so borders do not
    // grow thicker.
    drawPiece(p, image, {c, h - c, w - 2 * c, c}, {c, H - c, W - 2 * c, c});
    drawPiece(p, image, {0, c, c, h - 2 * c}, {0, c, c, H - 2 * c});
    drawPiece(p, image, {w - c, c, c, h - 2 * c}, {W - c, c, c, H - 2 * c});
    // Middle.
    drawPiece(p, image, {c, c, w - 2 * c, h - 2 * c}, {c, c, W - 2 * c, H - 2 * c});
    p.end();
    return out;
}

QImage imageReflectionByFraction(const QImage& image, double fraction) {
    if (image.isNull() || !std::isfinite(fraction)) return {};
    const int w = image.width();
    const int h = image.height();
    // The height of the reflection in whole rows: 0.25 of 200 gives 50, and a negative fraction
    // gives 0. The limit is tested before the cast to int, which a huge value would not fit.
    const double rr = std::trunc(std::max(fraction, 0.0) * h);
    if (rr > double(kMaxSide)) return {};
    const int r = int(rr);
    QImage out = newBitmap(w, double(h) + r);
    if (out.isNull()) return {};
    QPainter p(&out);
    drawWhole(p, QRectF(0, 0, w, h), image);
    if (r > 0) {
        // The fade needs a bitmap of its own, because DestinationIn would otherwise also act on
        // the image already drawn. With a fraction above 1 the rows past the mirrored image stay
        // transparent.
        QImage reflection = newBitmap(w, r);
        if (reflection.isNull()) return {};
        {
            // This block ends the painter before the reflection is drawn into the result.
            QPainter rp(&reflection);
            // The mirrored image, so the row next to the image reflects its
            // last row.
            rp.translate(0, h);
            // Together with the translation this maps y to h - y, so the image's bottom edge lands
            // at 0.
            rp.scale(1, -1);
            drawWhole(rp, QRectF(0, 0, w, h), image);
            // The gradient is laid out in the reflection's own coordinates, so the flip must be
            // undone first.
            rp.resetTransform();
            // Keeps what is already drawn, multiplied by the alpha of the fill; the gradient's
            // colour does not matter.
            rp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            QLinearGradient fade(0, 0, 0, r);
            fade.setColorAt(0, QColor(0, 0, 0, 128));
            fade.setColorAt(1, QColor(0, 0, 0, 0));
            rp.fillRect(QRectF(0, 0, w, r), fade);
        }
        p.drawImage(QPointF(0, h), reflection);
    }
    p.end();
    return out;
}

// ---- Encoders ----------------------------------------------------------

Bytes pngRepresentation(const QImage& image) {
    if (image.isNull()) return {};
    // The resolution says how large the pixels are in points: 72 dpi is one
    // pixel a point.
    const int dotsPerMeter = int(std::lround(72.0 / 0.0254 * image.devicePixelRatio()));
    if (image.dotsPerMeterX() == dotsPerMeter && image.dotsPerMeterY() == dotsPerMeter) {
        return encode(image, "png", -1);
    }
    // The resolution is set on a copy, so the caller's image keeps its metadata.
    QImage marked = image;
    marked.setDotsPerMeterX(dotsPerMeter);
    marked.setDotsPerMeterY(dotsPerMeter);
    return encode(marked, "png", -1);
}

Bytes jpegRepresentationWithCompressQuality(const QImage& image, double quality) {
    // NaN would pass through the clamp and has no defined rounding. Either infinity also becomes
    // best quality. A finite 0.8 becomes 80.
    if (!std::isfinite(quality)) quality = 1;
    const int q = int(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
    return encode(image, "jpeg", q);
}

Bytes dataOfRGBA(const QImage& image) {
    if (image.isNull()) return {};
    // The RGBA8888 formats fix the byte order in memory on any host, which is why the rows can be
    // copied out as they are.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (rgba.isNull()) return {};
    return bottomUpRows(rgba);
}

Bytes rgbaData(const QImage& image) {
    if (image.isNull()) return {};
    const QSizeF points = image.deviceIndependentSize();
    QImage canvas =
        newBitmap(points.width(), points.height(), QImage::Format_RGBA8888_Premultiplied);
    if (canvas.isNull()) return {};
    // An opaque background makes every fourth byte 255 and blends translucent pixels toward black.
    canvas.fill(Qt::black);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    drawWhole(p, QRectF(canvas.rect()), image);
    p.end();
    return bottomUpRows(canvas);
}

// ---- Making images -----------------------------------------------------

namespace {

// libpng allocates whatever a chunk's length field claims before it finds
// that the data is not there, so a few hundred hostile bytes could cost
// gigabytes. A PNG is handed to the decoder only when every chunk up to IEND
// lies within the data.
bool pngChunksFit(std::span<const uint8_t> data) {
    static constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (data.size() < sizeof kSignature ||
        !std::equal(std::begin(kSignature), std::end(kSignature), data.begin()))
        return true;  // not a PNG: the other decoders read what is there
    size_t offset = sizeof kSignature;
    // Twelve bytes are a chunk's length, type and checksum. The offset never passes the end of the
    // data, so the unsigned subtraction cannot wrap.
    while (data.size() - offset >= 12) {
        const uint32_t length = (uint32_t(data[offset]) << 24) | (uint32_t(data[offset + 1]) << 16) |
                                (uint32_t(data[offset + 2]) << 8) | uint32_t(data[offset + 3]);
        // Compared by subtraction, so a huge length cannot overflow a sum. This also keeps the
        // advance below in bounds: a 13-byte first chunk moves the offset from 8 to 33.
        if (data.size() - offset - 12 < length) return false;
        if (std::memcmp(data.data() + offset + 4, "IEND", 4) == 0) return true;
        offset += size_t(length) + 12;
    }
    // The data ran out before an IEND chunk.
    return false;
}

bool startsWith(std::span<const uint8_t> data, std::string_view magic, size_t at = 0) {
    return data.size() >= at + magic.size() &&
           std::memcmp(data.data() + at, magic.data(), magic.size()) == 0;
}

// The formats a picture can come in, known by their first bytes; nothing
// else reaches a decoder. Qt would hand the bytes to whichever plugin claims
// them, and some (the animation formats first among them) leak or worse on
// bad input.
const char* pictureFormat(std::span<const uint8_t> data) {
    using namespace std::string_view_literals;
    if (startsWith(data, "\x89PNG\r\n\x1a\n"sv)) return "png";
    if (startsWith(data, "\xff\xd8\xff"sv)) return "jpeg";
    if (startsWith(data, "GIF87a"sv) || startsWith(data, "GIF89a"sv)) return "gif";
    if (startsWith(data, "BM"sv)) return "bmp";
    // The sv suffix keeps the zero byte within each mark; as plain C strings they would end there.
    if (startsWith(data, "II*\0"sv) || startsWith(data, "MM\0*"sv)) return "tiff";
    // RIFF is a general container, so the type after its four-byte length field is checked as
    // well.
    if (startsWith(data, "RIFF"sv) && startsWith(data, "WEBP"sv, 8)) return "webp";
    return nullptr;
}

}  // namespace

QImage imageWithData(std::span<const uint8_t> data) {
    if (data.empty() || data.size() > size_t(std::numeric_limits<int>::max())) return {};
    const char* format = pictureFormat(data);
    if (!format || !pngChunksFit(data)) return {};
    // Wraps the caller's bytes without copying them, so they must stay valid until the read below
    // is done.
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&buffer, format);
    // Keeps the reader on the format chosen above instead of letting it probe the content again.
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(false);
    // Read from the picture's header, so an oversized image is refused before its pixels are
    // allocated. When the size cannot be told in advance, the decision is left to the read.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kMaxSide || size.height() > kMaxSide ||
                           int64_t(size.width()) * size.height() > kMaxPixels)) {
        return {};
    }
    QImage image = reader.read();
    if (image.isNull()) return {};
    image.setDevicePixelRatio(1);
    return image;
}

QImage imageWithCGImage(const QImage& pixels) {
    return CGImage(pixels);
}

QImage imageWithColor(const QColor& color) {
    if (!color.isValid()) return {};
    QImage out(1, 1, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return {};
    out.fill(color.toRgb());
    return out;
}

QImage imageWithColor(const QColor& color, Size size) {
    // With a cap of 0 the corners and edges are empty, so only the middle is drawn: one pixel
    // stretched over the whole size. An invalid colour passes through as a null image.
    return imageExpandedWithFixedCornerCap(imageWithColor(color), 0, size);
}

QImage imageWithName(const std::string& name) {
    if (!isPlainName(name)) return {};
    const auto dots = std::count(name.begin(), name.end(), '.');
    std::string file;
    if (dots == 0) {
        file = name + ".png";
    } else if (dots == 1 && name.front() != '.' && name.back() != '.') {
        file = name;
    } else {
        return {};
    }
    const QString path = resourcePath(file);
    if (!QFile::exists(path)) return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = f.readAll();
    return imageWithData(
        std::span(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())));
}

CapInsets capInsetsForImageName(const std::string& name) {
    if (!isPlainName(name)) return {};
    // The suffix is added to the name as given, so "arrow.png" looks for "arrow.png.plist", unlike
    // the handling in imageWithName.
    QFile f(resourcePath(name + ".plist"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    if (f.size() > (1 << 20)) return {};
    const auto dict = readPropertyListDictionary(f.readAll());
    if (!dict) return {};
    double values[4];
    // The order matches the fields of CapInsets, which are filled by position below.
    const char* keys[4] = {"CapInsetsTop", "CapInsetsLeft", "CapInsetsBottom", "CapInsetsRight"};
    for (int i = 0; i < 4; ++i) {
        const auto it = dict->find(keys[i]);
        if (it == dict->end()) return {};
        const auto v = number(it->second);
        // One missing or non-numeric entry discards the others too, so a caller does not get
        // partial insets.
        if (!v) return {};
        // Rounded to float precision and widened again: 0.1 comes back as about 0.1000000015,
        // which matters when insets are compared with ==.
        values[i] = double(static_cast<float>(*v));
    }
    return {values[0], values[1], values[2], values[3]};
}

}  // namespace sx
