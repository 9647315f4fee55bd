/*
 * Tells which alternative a property-list value's variant holds and reads it without converting
 * between unrelated kinds. The scalar readers return a copy in an optional, while those for
 * strings, data, arrays and dictionaries return a pointer into the value itself, valid only while
 * that value lives and keeps its kind. Lookup and equality are built on these readers, so both
 * follow the same rules about kinds.
 */
#include "platform/PropertyValue.h"

#include <chrono>
#include <limits>

namespace sx {

Date Date::now() {
    using namespace std::chrono;
    // The cast to duration<double> keeps fractions of a second. A Unix time of 978307260 becomes
    // 60 in the Date returned.
    double unix = duration<double>(system_clock::now().time_since_epoch()).count();
    return fromUnixSeconds(unix);
}

PropertyValue::Kind PropertyValue::kind() const {
    // The numbers are positions in the declaration of v_, so inserting or moving an alternative
    // there means renumbering here. PropertyValue(1.5) has index 4 and PropertyValue(1.5f) index
    // 5; both are Real.
    switch (v_.index()) {
        case 0:
            return Kind::Null;
        case 1:
            return Kind::Boolean;
        case 2:
            return Kind::Integer;
        case 3:
            return Kind::Unsigned;
        case 4:
        case 5:
            return Kind::Real;
        case 6:
            return Kind::String;
        case 7:
            return Kind::Data;
        case 8:
            return Kind::Date;
        case 9:
            return Kind::Array;
        case 10:
            return Kind::Dictionary;
        default:
            return Kind::Uid;
    }
}

std::optional<bool> PropertyValue::asBool() const {
    if (auto p = std::get_if<bool>(&v_)) return *p;
    return std::nullopt;
}

std::optional<int64_t> PropertyValue::asInteger() const {
    if (auto p = std::get_if<int64_t>(&v_)) return *p;
    if (auto p = std::get_if<uint64_t>(&v_)) {
        // Compared as unsigned, before the cast: 9223372036854775807 passes, while
        // 9223372036854775808 gives nothing instead of turning negative.
        if (*p <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return static_cast<int64_t>(*p);
    }
    return std::nullopt;
}

std::optional<uint64_t> PropertyValue::asUnsigned() const {
    if (auto p = std::get_if<uint64_t>(&v_)) return *p;
    if (auto p = std::get_if<int64_t>(&v_)) {
        // Without this test -1 would read as 18446744073709551615.
        if (*p >= 0) return static_cast<uint64_t>(*p);
    }
    return std::nullopt;
}

std::optional<double> PropertyValue::asReal() const {
    if (auto p = std::get_if<double>(&v_)) return *p;
    // Widening is exact, so 0.1f reads as about 0.100000001490116, not 0.1. Whole numbers are not
    // taken as reals.
    if (auto p = std::get_if<Single>(&v_)) return double{p->v};
    return std::nullopt;
}

std::optional<Date> PropertyValue::asDate() const {
    if (auto p = std::get_if<Date>(&v_)) return *p;
    return std::nullopt;
}

std::optional<Uid> PropertyValue::asUid() const {
    if (auto p = std::get_if<Uid>(&v_)) return *p;
    return std::nullopt;
}

const std::string* PropertyValue::asString() const {
    return std::get_if<std::string>(&v_);
}
const Bytes* PropertyValue::asData() const {
    return std::get_if<Bytes>(&v_);
}
const PropertyValue::Array* PropertyValue::asArray() const {
    return std::get_if<Array>(&v_);
}
const PropertyValue::Dictionary* PropertyValue::asDictionary() const {
    return std::get_if<Dictionary>(&v_);
}
PropertyValue::Array* PropertyValue::asArray() {
    return std::get_if<Array>(&v_);
}
PropertyValue::Dictionary* PropertyValue::asDictionary() {
    return std::get_if<Dictionary>(&v_);
}

const PropertyValue* PropertyValue::find(const std::string& key) const {
    auto d = asDictionary();
    if (!d) return nullptr;
    auto it = d->find(key);
    // A key stored with a null value yields a pointer to that value, so it differs from a missing
    // key.
    return it == d->end() ? nullptr : &it->second;
}

bool operator==(const PropertyValue& a, const PropertyValue& b) {
    // A float and a double of the same value are one real.
    if (a.kind() == PropertyValue::Kind::Real && b.kind() == PropertyValue::Kind::Real)
        return *a.asReal() == *b.asReal();
    // Other kinds must hold the same alternative: PropertyValue(1) and PropertyValue(1u) differ,
    // though asInteger gives 1 for both. Containers compare their elements through this operator,
    // so the rule for reals holds at any depth.
    return a.v_ == b.v_;
}

const char* kindName(PropertyValue::Kind k) {
    switch (k) {
        case PropertyValue::Kind::Null:
            return "null";
        case PropertyValue::Kind::Boolean:
            return "boolean";
        case PropertyValue::Kind::Integer:
            return "integer";
        case PropertyValue::Kind::Unsigned:
            return "unsigned";
        case PropertyValue::Kind::Real:
            return "real";
        case PropertyValue::Kind::String:
            return "string";
        case PropertyValue::Kind::Data:
            return "data";
        case PropertyValue::Kind::Date:
            return "date";
        case PropertyValue::Kind::Array:
            return "array";
        case PropertyValue::Kind::Dictionary:
            return "dictionary";
        case PropertyValue::Kind::Uid:
            return "uid";
    }
    return "?";
}

}  // namespace sx
