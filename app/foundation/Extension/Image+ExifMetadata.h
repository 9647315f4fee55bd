#pragma once
// A text carried inside a PNG image as its "Description" (a PNG text chunk),
// as note pictures carry their strokes.
//
// Writing splices one text chunk into the PNG byte stream and leaves every
// other chunk as it was, so the pixels are exactly those that came in. Any
// "Description" already in the image is replaced.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/PropertyValue.h"

namespace sx {

// The PNG with `fileDescription` as its "Description": a tEXt chunk for
// ASCII text, else an uncompressed iTXt chunk (UTF-8), placed before the
// first image data chunk. No data, and the caller keeps what it had, when
// the data is not a whole PNG that decodes (bad chunk lengths or checksums,
// no IHDR first, no image data, no IEND) or when the text cannot go into a
// PNG text chunk (a NUL character, invalid UTF-8, too long); a message says
// which of the two failed.
std::optional<Bytes> getAppendedDataForImageData(std::span<const uint8_t> imageData,
                                                 std::string_view fileDescription);

// The "Description" of a PNG as UTF-8 (from tEXt, or from an uncompressed
// iTXt); none when the data is not a well-formed PNG or holds no such text.
// The pixels are not decoded.
std::optional<std::string> fileDescriptionOfImageData(std::span<const uint8_t> imageData);

}  // namespace sx
