#pragma once
// What the canvas's model archives share: the 32-bit narrowing of integers
// and reals that stored notes carry, point lists as arrays of point values,
// and identifiers that are safe to name files with.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Geometry.h"
#include "platform/KeyedArchive.h"

namespace sx::model_archive {

// The low 32 bits, as a signed value: the not-found index becomes -1.
int32_t narrowInt32(uint64_t value);
// Widened with sign: -1 becomes the all-ones value, which is the canvas's
// not-found index again.
uint64_t widenInt32(int32_t value);
// Single precision; beyond the float range a value becomes an infinity, as
// the hardware's narrowing gives, instead of undefined behaviour.
float narrowFloat(double value);

EncodeItem::List pointItems(const std::vector<Point>& points);
// The array under the key, every element a point value; empty when the key
// is absent or nil. Any other element fails the decode.
std::vector<Point> decodePoints(KeyedUnarchiver& coder, std::string_view key);

// The archived identifier when it has the strict form that file names are
// built from; anything else, an absent one included, gets a fresh GUID.
std::string decodeGuid(KeyedUnarchiver& coder, std::string_view key);

// Fails the decode for an element of the wrong kind under the key.
void failWrongElement(KeyedUnarchiver& coder, std::string_view key, std::string_view wanted);

}  // namespace sx::model_archive
