#pragma once
// XML property lists: the text form in which our programs hand each other
// settings dictionaries over a message port. The reader takes outside bytes:
// it refuses input over limits.maxBytes before parsing, counts every value it
// makes against limits.maxElements and every level against limits.maxDepth,
// and builds nothing from a document it does not take whole (a bad element,
// a number out of range, data that is not base64, text after the top value).
// Entity references beyond XML's own five are refused, so that no document
// grows while it is read.
//
// The writer gives the plain layout with a DOCTYPE and version 1.0; Null and
// Uid values have no XML form and make it give nothing.

#include <optional>
#include <span>
#include <string>

#include "platform/BinaryPropertyList.h"
#include "platform/PropertyValue.h"

namespace sx {

Bytes encodeXmlPropertyList(const PropertyValue& value);

// The value the document holds; none (and *why when given) when it is not a
// property list we take.
std::optional<PropertyValue> decodeXmlPropertyList(std::span<const uint8_t> bytes,
                                                   const PropertyListLimits& limits = {},
                                                   std::string* why = nullptr);

}  // namespace sx
