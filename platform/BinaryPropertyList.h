#pragma once
// Binary property lists ("bplist00"): the file form of settings domains and
// the container of keyed archives. The reader takes outside bytes: it checks
// every offset, count and reference before use, refuses cycles and bounds
// the tree it builds: each array and dictionary is read once, and strings
// and data, which may be shared, are copied out only up to a byte budget
// that grows with the input, so a small input cannot make a huge tree.

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "platform/PropertyValue.h"

namespace sx {

struct PropertyListLimits {
    size_t maxBytes = size_t{512} << 20;         // input size
    size_t maxDepth = 128;                       // nesting of arrays and dictionaries
    size_t maxDecodedBytes = size_t{512} << 20;  // strings and data handed out
};

// Writes the value as a binary property list. Integers take the fewest bytes
// that hold them; an unsigned value above the signed 64-bit range is written
// in sixteen bytes, so that it reads back as unsigned. Strings with only
// ASCII characters are written as ASCII, others as UTF-16.
Bytes encodeBinaryPropertyList(const PropertyValue& value);

// Reads a binary property list. On failure gives nothing and, when asked,
// a one-line reason.
std::optional<PropertyValue> decodeBinaryPropertyList(std::span<const uint8_t> bytes,
                                                      const PropertyListLimits& limits = {},
                                                      std::string* reason = nullptr);

}  // namespace sx
