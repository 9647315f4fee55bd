#pragma once
// The base of every cloud-board value object and its JSON rule: a value
// object's JSON keys are its field names, in both directions.
//
// Rules:
// - A subclass lists its fields in mapFields(), in declaration order, each
//   under its own name. That list is its response mapping; the request
//   mapping is the same list read the other way.
// - Text fields are optional: an absent text goes out as JSON null (which
//   the REST client strips from bodies) and stays absent when a reply lacks
//   the key or holds null. Flags go out as true or false.
// - Reading a reply checks before it takes: the reply must be one JSON object
//   of at most kMaxReplyBytes; a member of the wrong type is an error, an
//   unknown member is ignored.
// - copy() gives an independent object of the same class with every field.
// - description() never shows a secret (passwords, tokens): the classes that
//   hold one leave it out.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Error.h"

namespace sx {

// What the conversions report: 1 "Operation Failed", 2 "Parameter Invalidity".
enum RestErrorCode : int64_t {
    kRestErrorOperationFailed = 1,
    kRestErrorParameterInvalidity = 2,
    kRestErrorRestClient = 8,
};

// Visits a value object's fields in declaration order.
class VXRestFieldVisitor {
public:
    virtual ~VXRestFieldVisitor() = default;
    virtual void text(std::string_view key, std::optional<std::string>& value) = 0;
    virtual void flag(std::string_view key, bool& value) = 0;
};

class VXRestObject {
public:
    static constexpr size_t kMaxReplyBytes = 1 << 20;

    VXRestObject() = default;
    virtual ~VXRestObject() = default;

    // The class name: the domain of the errors the conversions make.
    virtual std::string className() const { return "VXRestObject"; }
    // The fields, in declaration order; the base has none.
    virtual void mapFields(VXRestFieldVisitor& visitor);
    // A new object of the receiver's class holding the same fields.
    virtual std::unique_ptr<VXRestObject> copy() const;
    // "<ClassName>{field:value, ...}" for logs; never a secret.
    virtual std::string description() const;

    // The field names of the mapping, in order.
    std::vector<std::string> mappingKeys();

    // Fills the fields from JSON text. Empty text: error 2; not JSON or not
    // an object: error 1 with the parser's reason; a member of the wrong
    // type: error 1. On error the fields keep what they held.
    [[nodiscard]] bool setJsonString(std::string_view json, Error* error = nullptr);
    // The fields as a compact JSON object text, absent texts as null.
    std::string jsonString() const;
    // How many mapped keys the last setJsonString found in the reply.
    int mappedKeyCount() const { return mappedKeyCount_; }

private:
    int mappedKeyCount_ = 0;
};

// Makes a value object of class T from a reply text; nothing with the error
// on failure. The receiver's class names the error's domain.
template <class T>
std::unique_ptr<T> restObjectWithJsonString(std::string_view json, Error* error = nullptr) {
    auto object = std::make_unique<T>();
    if (!object->setJsonString(json, error)) return nullptr;
    return object;
}

}  // namespace sx
