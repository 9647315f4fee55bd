/*
 * Converts value objects to and from JSON text by walking their fields with small visitors. Each
 * conversion hands a visitor to the virtual mapFields(), so the field list a subclass writes once
 * drives its key list, its JSON output, its log text and its reading. Reading makes two passes
 * over one parsed document, first checking and then writing, while the other visitors make one
 * pass and only collect.
 */
#include "app/cloudboard/VXRestClient/VXRestObject.h"

#include <nlohmann/json.hpp>

#include "app/foundation/Extension/Error+Scribbix.h"

namespace sx {

namespace {

using Json = nlohmann::ordered_json;

class KeyCollector : public VXRestFieldVisitor {
public:
    std::vector<std::string> keys;
    void text(std::string_view key, std::optional<std::string>&) override {
        keys.emplace_back(key);
    }
    void flag(std::string_view key, bool&) override { keys.emplace_back(key); }
};

class JsonWriter : public VXRestFieldVisitor {
public:
    Json object = Json::object();
    void text(std::string_view key, std::optional<std::string>& value) override {
        // An absent text still gets its key, with null as the value, so the output holds every
        // mapped field.
        object[std::string(key)] = value ? Json(*value) : Json(nullptr);
    }
    void flag(std::string_view key, bool& value) override { object[std::string(key)] = value; }
};

// Checks every mapped member before anything is written, so that a reply
// with one bad member leaves the object as it was.
class JsonChecker : public VXRestFieldVisitor {
public:
    explicit JsonChecker(const Json& object) : object_(object) {}
    std::string badKey;
    int found = 0;
    void text(std::string_view key, std::optional<std::string>&) override {
        check(key, [](const Json& v) { return v.is_string() || v.is_null(); });
    }
    void flag(std::string_view key, bool&) override {
        check(key, [](const Json& v) { return v.is_boolean() || v.is_null(); });
    }

private:
    template <class Test>
    void check(std::string_view key, Test test) {
        auto it = object_.find(std::string(key));
        if (it == object_.end()) return;
        // Counted before the type test, so a member holding null counts as found too.
        ++found;
        // Keeps the first bad key in mapping order, which is the one the error text names.
        if (!test(*it) && badKey.empty()) badKey = key;
    }
    // Only a reference, so the parsed document must outlive the visitor.
    const Json& object_;
};

class JsonReader : public VXRestFieldVisitor {
public:
    explicit JsonReader(const Json& object) : object_(object) {}
    void text(std::string_view key, std::optional<std::string>& value) override {
        auto it = object_.find(std::string(key));
        if (it == object_.end()) return;
        // After the checker has passed, anything but a string here is null, which clears the text;
        // a missing key returned above and leaves it alone.
        if (it->is_string())
            value = it->get<std::string>();
        else
            value.reset();
    }
    void flag(std::string_view key, bool& value) override {
        auto it = object_.find(std::string(key));
        // A bool has no absent state, so null passes the check but leaves the flag as it was,
        // unlike a text.
        if (it != object_.end() && it->is_boolean()) value = it->get<bool>();
    }

private:
    const Json& object_;
};

class DescriptionWriter : public VXRestFieldVisitor {
public:
    std::string text_;
    void text(std::string_view key, std::optional<std::string>& value) override {
        add(key, value ? *value : std::string("(null)"));
    }
    void flag(std::string_view key, bool& value) override { add(key, value ? "1" : "0"); }

private:
    void add(std::string_view key, const std::string& value) {
        // Separates from the second field on: an absent text "a" and a true flag "b" give
        // "a:(null), b:1".
        if (!text_.empty()) text_ += ", ";
        text_ += std::string(key) + ":" + value;
    }
};

}  // namespace

void VXRestObject::mapFields(VXRestFieldVisitor&) {}

// The base has no fields to carry over. A subclass that inherits this would get back a plain
// VXRestObject, so it needs its own override.
std::unique_ptr<VXRestObject> VXRestObject::copy() const {
    return std::make_unique<VXRestObject>();
}

std::string VXRestObject::description() const {
    DescriptionWriter writer;
    // mapFields() is non-const because readers write through it; the cast holds only while this
    // visitor leaves the values untouched.
    const_cast<VXRestObject*>(this)->mapFields(writer);
    return className() + "{" + writer.text_ + "}";
}

std::vector<std::string> VXRestObject::mappingKeys() {
    KeyCollector collector;
    mapFields(collector);
    return collector.keys;
}

bool VXRestObject::setJsonString(std::string_view json, Error* error) {
    if (json.empty()) {
        setError(error, errorWithDomain(className(), kRestErrorParameterInvalidity, __LINE__,
                                        "Parameter Invalidity"));
        return false;
    }
    // Tested before parsing, so an oversized text costs no parse; exactly 1048576 bytes still
    // pass.
    if (json.size() > kMaxReplyBytes) {
        setError(error, errorWithDomain(className(), kRestErrorOperationFailed, __LINE__,
                                        "Operation Failed"));
        return false;
    }
    // The last argument turns exceptions off: malformed text yields a discarded value, tested
    // below.
    Json parsed = Json::parse(json.begin(), json.end(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        setError(error, errorWithDomain(className(), kRestErrorOperationFailed, __LINE__,
                                        parsed.is_discarded() ? "The reply is not JSON"
                                                              : "The reply is not a JSON object"));
        return false;
    }
    JsonChecker checker(parsed);
    mapFields(checker);
    if (!checker.badKey.empty()) {
        setError(error,
                 errorWithDomain(className(), kRestErrorOperationFailed, __LINE__,
                                 "The reply's \"" + checker.badKey + "\" has the wrong type"));
        return false;
    }
    JsonReader reader(parsed);
    mapFields(reader);
    // Set only on success, so after a failed call the count still describes the last reply that
    // was taken.
    mappedKeyCount_ = checker.found;
    return true;
}

std::string VXRestObject::jsonString() const {
    JsonWriter writer;
    const_cast<VXRestObject*>(this)->mapFields(writer);
    return writer.object.dump();
}

}  // namespace sx
