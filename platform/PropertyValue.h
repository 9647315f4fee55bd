#pragma once
// A property-list value: the typed tree that settings domains store and that
// binary property lists and keyed archives are made of. Each kind stays apart;
// readers give nothing for a value of another kind.

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace sx {

using Bytes = std::vector<uint8_t>;

// A point in time as seconds since 2001-01-01 00:00:00 UTC.
struct Date {
    double secondsSinceReferenceDate = 0;

    static constexpr double kUnixOffset = 978307200.0;  // 1970 to 2001
    static Date fromUnixSeconds(double s) { return {s - kUnixOffset}; }
    static Date now();
    double unixSeconds() const { return secondsSinceReferenceDate + kUnixOffset; }
    friend auto operator<=>(const Date&, const Date&) = default;
};

// A reference to an entry of a keyed archive's object table.
struct Uid {
    uint64_t value = 0;
    friend auto operator<=>(const Uid&, const Uid&) = default;
};

class PropertyValue {
public:
    enum class Kind {
        Null,
        Boolean,
        Integer,
        Unsigned,
        Real,
        String,
        Data,
        Date,
        Array,
        Dictionary,
        Uid
    };
    using Array = std::vector<PropertyValue>;
    using Dictionary = std::map<std::string, PropertyValue>;

    PropertyValue() = default;
    PropertyValue(std::nullptr_t) {}
    PropertyValue(bool v) : v_(v) {}
    PropertyValue(int v) : v_(int64_t{v}) {}
    PropertyValue(long v) : v_(int64_t{v}) {}
    PropertyValue(long long v) : v_(int64_t{v}) {}
    PropertyValue(unsigned v) : v_(uint64_t{v}) {}
    PropertyValue(unsigned long v) : v_(uint64_t{v}) {}
    PropertyValue(unsigned long long v) : v_(uint64_t{v}) {}
    PropertyValue(double v) : v_(v) {}
    // A real that binary property lists write in four bytes.
    PropertyValue(float v) : v_(Single{v}) {}
    PropertyValue(const char* v) : v_(std::string(v)) {}
    PropertyValue(std::string v) : v_(std::move(v)) {}
    PropertyValue(std::string_view v) : v_(std::string(v)) {}
    PropertyValue(Bytes v) : v_(std::move(v)) {}
    PropertyValue(Date v) : v_(v) {}
    PropertyValue(Array v) : v_(std::move(v)) {}
    PropertyValue(Dictionary v) : v_(std::move(v)) {}
    PropertyValue(Uid v) : v_(v) {}

    Kind kind() const;
    bool isNull() const { return kind() == Kind::Null; }

    // Strict readers: a value of another kind gives nothing. Integer and
    // unsigned are one family of whole numbers: each reader takes the other
    // kind when the number fits its range.
    std::optional<bool> asBool() const;
    std::optional<int64_t> asInteger() const;
    std::optional<uint64_t> asUnsigned() const;
    std::optional<double> asReal() const;
    std::optional<Date> asDate() const;
    std::optional<Uid> asUid() const;
    const std::string* asString() const;
    const Bytes* asData() const;
    const Array* asArray() const;
    const Dictionary* asDictionary() const;
    Array* asArray();
    Dictionary* asDictionary();

    // True when the real was made from a float (written in four bytes).
    bool isSinglePrecision() const { return std::holds_alternative<Single>(v_); }

    // Dictionary member, null when this is no dictionary or has no such key.
    const PropertyValue* find(const std::string& key) const;

    friend bool operator==(const PropertyValue& a, const PropertyValue& b);

private:
    struct Single {
        float v;
        friend bool operator==(const Single&, const Single&) = default;
    };
    std::variant<std::monostate, bool, int64_t, uint64_t, double, Single, std::string, Bytes, Date,
                 Array, Dictionary, Uid>
        v_;
};

const char* kindName(PropertyValue::Kind k);

}  // namespace sx
