#pragma once
// The program's image library: pixel size, scaling and rotation, cropping,
// stretching, encoders (PNG, JPEG, GIF, BMP, raw RGBA), one-colour images,
// bundle images and movie thumbnails. The BMP builder lives in
// Image+ExifBitmap.h, included below, so one include gives the whole set.
//
// Images are QImage values. An image's point size is its pixel size divided
// by its device pixel ratio (QImage::deviceIndependentSize()); set the ratio
// to give a bitmap a point size other than its pixel size. Every operation
// that redraws gives a new image of ratio 1, so its point size equals its
// pixel size. A null QImage means "no image"; no operation throws. Where an
// operation gives "the image itself" the result shares the receiver's pixels
// (same cacheKey()).
//
// Pixel rectangles (crops) are in the image's own pixel space: origin at the
// top-left pixel, y growing downward, as image rows are stored.

#include <QColor>
#include <QImage>
#include <QRectF>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "app/foundation/Extension/Image+ExifBitmap.h"
#include "platform/Error.h"
#include "platform/Geometry.h"
#include "platform/PropertyValue.h"

namespace sx {

// ---- Sizes -------------------------------------------------------------

// The pixel size of the image; zero for a null image.
Size actualSize(const QImage& image);

// The pixels with a ratio of 1 (point size = pixel size).
QImage CGImage(const QImage& image);

// The image in a 32-bit format with alpha (the image itself when it already
// is one); null for a null image.
QImage bitmapImageRepresentation(const QImage& image);

// A new, cleared bitmap of the size (truncated to whole pixels) to draw this
// image into: premultiplied ARGB when the image has alpha, else opaque RGB.
// Null for a null image or an empty or oversized bitmap.
QImage newBitmapContextWithSize(const QImage& image, Size size);

// The size of the image turned by the angle and fitted into the box, cut to
// whole pixels downward. A zero box is a square of the longer pixel side. At
// 90 and 270 degrees the result is the turned image's size; any other angle
// uses the unturned box.
Size sizeRotatedByDegrees(const QImage& image, double degrees, Size box);
// The same with the square box (maxLength, maxLength).
Size sizeRotatedByDegrees(const QImage& image, double degrees, double maxLength);

// The image turned clockwise by the angle and scaled down so that neither
// side exceeds maxLength (0, or a length not below either side, means no
// scaling; images are never enlarged). The image itself when neither size nor
// angle (as a whole multiple of 360) changes anything. At angles other than
// multiples of 90 the corners of the turned image are cut off.
QImage imageRotatedByDegrees(const QImage& image, double degrees, double maxLength = 0);
QImage imageRotatedByRadians(const QImage& image, double radians);
// imageRotatedByDegrees(image, 0, maxLength).
QImage imageScalingMaxLength(const QImage& image, double maxLength);

// The pixels of the rectangle (made integral outward and clipped to the
// image); null when no pixel is left.
QImage imageInRect(const QImage& image, const QRectF& rect);
// imageInRect of the image as imageRotatedByDegrees(image, 0, 0) gives it.
QImage imageCroppedByRect(const QImage& image, const QRectF& rect);

// The image redrawn into a new bitmap of its pixel size, or, for a non-zero
// length, scaled so that its longer side is at most the length. The image
// itself when no bitmap can be made.
QImage imageByAdjustOrientationWithMaxLength(const QImage& image, int maxLength);

// ---- Stretches and effects ---------------------------------------------

// Three-part horizontal stretch to newWidth: the caps keep their width, the
// middle takes the rest. Null when the new width is not positive.
QImage imageHorzExpandedWithLeftCap(const QImage& image, double leftCap, double rightCap,
                                    double newWidth);

// Nine-part stretch: cap-by-cap corners unscaled, edges stretched along their
// length, the middle stretched both ways.
QImage imageExpandedWithFixedCornerCap(const QImage& image, double cap, Size newSize);

// The image with a mirrored copy of its lower part below it, fraction x height
// high, fading from half opacity next to the image to nothing.
QImage imageReflectionByFraction(const QImage& image, double fraction);

// ---- Encoders ----------------------------------------------------------

// PNG, not interlaced; the image's text entries become PNG text chunks and
// its point size sets the resolution (72 dpi at ratio 1). Empty on failure.
Bytes pngRepresentation(const QImage& image);
// JPEG with a compression factor of 0 (smallest) to 1 (best).
Bytes jpegRepresentationWithCompressQuality(const QImage& image, double quality);
// GIF, not interlaced: up to 255 colours (the image's own when it has that
// few, else a median-cut palette) and one transparent index for pixels of
// alpha below one half.
Bytes gifRepresentation(const QImage& image);
// A 32-bit BMP of the pixels (the fourth byte carries the straight alpha).
Bytes bmpRepresentation(const QImage& image);

// The pixels at pixel size as R, G, B, A bytes (alpha premultiplied), rows
// from the bottom of the image up, 4 x width bytes a row.
Bytes dataOfRGBA(const QImage& image);
// The image drawn at its point size (truncated) over black, as R, G, B and a
// fourth byte of 255, rows from the bottom up, 4 x width bytes a row.
Bytes rgbaData(const QImage& image);
// A 24-bit BMP file of the image (createBitmapPTR + bmpDataWithBitmapPTR);
// empty when it cannot be made.
Bytes bmpData(const QImage& image);

// ---- Making images -----------------------------------------------------

// An image decoded from outside bytes (PNG, JPEG, GIF, BMP, TIFF or WebP,
// known by their first bytes; no other format reaches a decoder), ignoring
// any stored orientation; point size = pixel size. Null for empty or
// undecodable data.
QImage imageWithData(std::span<const uint8_t> data);
// The pixels as an image whose point size is their pixel size.
QImage imageWithCGImage(const QImage& pixels);
// A 1 by 1 image of the colour (premultiplied alpha); null for an invalid one.
QImage imageWithColor(const QColor& color);
// That image stretched to the size: a solid rectangle.
QImage imageWithColor(const QColor& color, Size size);

// A bundle image from the program's resources (":/images/"): a name without
// "." means "<name>.png", a name with one "." is the file name itself; any
// other name, or a missing file, gives a null image.
QImage imageWithName(const std::string& name);

struct CapInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    friend bool operator==(const CapInsets&, const CapInsets&) = default;
};

// The cap insets of a stretchable bundle image, from the property list
// "<name>.plist" beside it (XML or binary) with the numbers "CapInsetsTop",
// "CapInsetsLeft", "CapInsetsBottom" and "CapInsetsRight" (read as floats).
// All four 0 when the list or any of the numbers is missing.
CapInsets capInsetsForImageName(const std::string& name);

// The frame a movie shows at its first tick (time 1 in the video stream's
// time base), turned by the stream's display matrix. Null for an empty path;
// null with the error in the slot (when given) for a missing, unreadable or
// broken movie.
QImage thumbnailImageFromUrl(const std::filesystem::path& movie, Error* error = nullptr);

// Error domain and codes of thumbnailImageFromUrl.
inline constexpr const char* kImageExifErrorDomain = "ImageExif";
enum ImageExifErrorCode : int64_t {
    kImageExifErrorCannotOpen = 1,
    kImageExifErrorNoVideo = 2,
    kImageExifErrorNoFrame = 3,
};

}  // namespace sx
