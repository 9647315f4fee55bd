#pragma once
// Binary property lists ("bplist00"): the file form of settings domains and
// the container of keyed archives. The reader takes outside bytes: it checks
// every offset, count and reference before use, refuses cycles and bounds
// the tree it builds, so that a small input cannot make a huge tree:
//  - each array and dictionary is read once; a second reference is refused;
//  - the values made (dictionary keys included) are counted against
//    maxElements;
//  - strings and data are charged by their bytes, and a value read again
//    through another reference is charged its own size as well, against one
//    budget that grows with the input (16 bytes per input byte and 1 MiB,
//    at most maxDecodedBytes). Distinct values cost nothing more than their
//    bytes, so dense lists of many objects, as our writer and the keyed
//    archives make them, decode whatever their size.

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "platform/PropertyValue.h"

namespace sx {

struct PropertyListLimits {
    size_t maxBytes = size_t{512} << 20;         // input size
    size_t maxDepth = 128;                       // nesting of arrays and dictionaries
    size_t maxElements = size_t{64} << 20;       // values in the tree, keys included
    size_t maxDecodedBytes = size_t{512} << 20;  // strings, data and values read again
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
