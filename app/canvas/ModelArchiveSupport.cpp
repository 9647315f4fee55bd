/*
 * Converts numbers, point lists and identifiers between model fields and keyed archives. A wrong
 * element in a point list fails the whole decoder, while an unusable identifier is replaced
 * without an error being raised here.
 */
#include "app/canvas/ModelArchiveSupport.h"

#include <cmath>
#include <limits>

#include "app/foundation/Extension/String+Additions.h"

namespace sx::model_archive {

// Keeps the low 32 bits, so 4294967295 becomes -1 and larger values wrap.
int32_t narrowInt32(uint64_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

// Extends the sign, so -1 sets all 64 bits and narrowInt32 gives -1 back.
uint64_t widenInt32(int32_t value) {
    return static_cast<uint64_t>(static_cast<int64_t>(value));
}

float narrowFloat(double value) {
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    // Casting a finite double beyond float's range is undefined in C++, so 1e39 is turned into
    // infinity by hand; NaN and infinities go through the cast.
    if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max())
        return value > 0 ? kInfinity : -kInfinity;
    return static_cast<float>(value);
}

EncodeItem::List pointItems(const std::vector<Point>& points) {
    return EncodeItem::List(points.begin(), points.end());
}

void failWrongElement(KeyedUnarchiver& coder, std::string_view key, std::string_view wanted) {
    coder.failWithError(Error(KeyedUnarchiver::kErrorDomain, KeyedUnarchiver::kWrongKind,
                              "array for key '" + std::string(key) +
                                  "' holds an element that is not " + std::string(wanted)));
}

// Gives all points or none. An empty result can also mean an absent array, so the coder's error
// state tells a failure apart.
std::vector<Point> decodePoints(KeyedUnarchiver& coder, std::string_view key) {
    std::vector<Point> points;
    auto items = coder.decodeArray(key);
    if (!items) return points;
    points.reserve(items->size());
    for (const DecodedItem& item : *items) {
        const Point* p = item.get<Point>();
        if (!p) {
            failWrongElement(coder, key, "a point value");
            return {};
        }
        points.push_back(*p);
    }
    return points;
}

// An absent string and one that isStrictGuid rejects are treated alike.
std::string decodeGuid(KeyedUnarchiver& coder, std::string_view key) {
    std::optional<std::string> guid = coder.decodeString(key);
    if (guid && isStrictGuid(*guid)) return *guid;
    return GUID();
}

}  // namespace sx::model_archive
