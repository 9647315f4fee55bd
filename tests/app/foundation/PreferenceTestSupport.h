/*
 * Turns a PropertyValue into text by switching on its kind, reading it through the matching
 * accessor and recursing into arrays, so that a failed GoogleTest comparison shows the value and
 * not its raw bytes.
 */
#pragma once
// Shared by the preference store's tests: readable property values in
// failure messages.

#include <ostream>

#include "platform/Geometry.h"
#include "platform/PropertyValue.h"

namespace sx {

// GoogleTest finds this by argument-dependent lookup, so it belongs in the namespace of
// PropertyValue.
inline void PrintTo(const PropertyValue& v, std::ostream* os) {
    switch (v.kind()) {
        case PropertyValue::Kind::Null:
            *os << "<absent>";
            return;
        case PropertyValue::Kind::Boolean:
            *os << (*v.asBool() ? "true" : "false");
            return;
        case PropertyValue::Kind::Integer:
            *os << "int " << *v.asInteger();
            return;
        case PropertyValue::Kind::Unsigned:
            *os << "unsigned " << *v.asUnsigned();
            return;
        case PropertyValue::Kind::Real:
            *os << "real " << formatNumber(*v.asReal());
            return;
        case PropertyValue::Kind::String:
            *os << '"' << *v.asString() << '"';
            return;
        case PropertyValue::Kind::Data:
            *os << "data of " << v.asData()->size() << " bytes";
            return;
        case PropertyValue::Kind::Array: {
            *os << '[';
            // Empty before the first element only: integers 1 and 2 print as [int 1, int 2], an
            // empty array as [].
            const char* sep = "";
            for (const auto& e : *v.asArray()) {
                *os << sep;
                PrintTo(e, os);
                sep = ", ";
            }
            *os << ']';
            return;
        }
        // A kind without a case above prints its name alone.
        default:
            *os << kindName(v.kind());
            return;
    }
}

}  // namespace sx
