/*
 * Each reader looks its key up once and gives an empty result for a missing key or a value of the
 * wrong kind, so callers need no separate check. Numbers all pass through one conversion, and
 * strings, data and arrays come back as copies that outlive the dictionary.
 */
#include "tabletservice/settings/PropertyListValues.h"

#include <algorithm>
#include <cmath>
#include <cstring>

std::optional<int32_t> IntValue(const PlistDictionary& dict, const std::string& key) {
    const auto it = dict.find(key);
    if (it == dict.end()) return std::nullopt;
    const sx::PropertyValue& v = it->second;
    if (v.kind() == sx::PropertyValue::Kind::Integer) return static_cast<int32_t>(*v.asInteger());
    // Wraps modulo 2^32: a stored 4294967295 reads as -1.
    if (v.kind() == sx::PropertyValue::Kind::Unsigned)
        return static_cast<int32_t>(static_cast<uint32_t>(*v.asUnsigned()));
    if (auto real = v.asReal()) {
        // NaN and values beyond 64 bits have no truncation; they are no number.
        if (!std::isfinite(*real) || std::fabs(*real) >= 9.2e18) return std::nullopt;
        // The range test above keeps the 64-bit cast defined; the low 32 bits then remain, so
        // 3000000000.5 becomes 3000000000 and reads as -1294967296.
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(*real)));
    }
    return std::nullopt;
}

int32_t GetIntValue(const PlistDictionary& dict, const std::string& key, int32_t fallback) {
    // A stored 0 is returned as 0; the fallback stands in only for an empty result.
    return IntValue(dict, key).value_or(fallback);
}

void SetIntValue(PlistDictionary& dict, const std::string& key, int32_t value) {
    // Replaces whatever the key held, of any kind, or adds the key.
    dict[key] = sx::PropertyValue(static_cast<int64_t>(value));
}

std::optional<std::string> CopyStringValue(const PlistDictionary& dict, const std::string& key) {
    const auto it = dict.find(key);
    if (it == dict.end() || !it->second.asString()) return std::nullopt;
    return *it->second.asString();
}

std::optional<sx::Bytes> CopyDataValue(const PlistDictionary& dict, const std::string& key) {
    const auto it = dict.find(key);
    if (it == dict.end() || !it->second.asData()) return std::nullopt;
    return *it->second.asData();
}

std::optional<PlistArray> CopyArrayValue(const PlistDictionary& dict, const std::string& key) {
    const auto it = dict.find(key);
    if (it == dict.end() || !it->second.asArray()) return std::nullopt;
    return *it->second.asArray();
}

size_t CopyDataBytes(const sx::PropertyValue* value, std::span<uint8_t> destination) {
    const sx::Bytes* data = value ? value->asData() : nullptr;
    if (!data) return 0;
    const size_t n = std::min(destination.size(), data->size());
    // Empty spans or data may have null pointers, which memcpy must not get even for zero bytes.
    // Destination bytes past n keep their old contents.
    if (n) std::memcpy(destination.data(), data->data(), n);
    return n;
}
