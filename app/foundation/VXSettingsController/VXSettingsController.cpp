/*
 * Gives typed reads and writes over one SettingsDomain, opened on first use. Setters drop absent
 * values and pass the rest to registerValue (defaults) or store (saved values), which refuse empty
 * keys and nulls; getters turn an empty key away before asking the domain. The mutex guards only
 * the domain pointer: each operation takes its own shared_ptr from settings() and works on the
 * domain after the lock is released. The Shared functions at the end forward to one process-wide
 * instance.
 */
#include "app/foundation/VXSettingsController/VXSettingsController.h"

#include <utility>

#include "platform/Geometry.h"
#include "platform/SettingsDomain.h"
#include "platform/SystemPaths.h"

namespace sx {
namespace {

// Goes by the kind held, not by the content: the string "12" is no number, while a boolean is one.
bool isNumber(const PropertyValue& v) {
    switch (v.kind()) {
        case PropertyValue::Kind::Boolean:
        case PropertyValue::Kind::Integer:
        case PropertyValue::Kind::Unsigned:
        case PropertyValue::Kind::Real:
            return true;
        default:
            return false;
    }
}

// The kinds are tried in turn and the first that answers gives the text: true becomes "1", the
// integer 42 becomes "42". A value that is no number gives an empty string, so callers check the
// kind first.
std::string decimalText(const PropertyValue& number) {
    if (auto b = number.asBool()) return *b ? "1" : "0";
    if (auto i = number.asInteger()) return std::to_string(*i);
    if (auto u = number.asUnsigned()) return std::to_string(*u);
    if (auto r = number.asReal()) return formatNumber(*r);
    return {};
}

// Suite names become file names, so only the plain identifier form is taken.
bool isPlainIdentifier(const std::string& name) {
    // Refusing a leading dot rules out "." and "..", as well as hidden files. With ".plist" added,
    // a name of 200 characters makes 206, within the usual limit of 255 bytes for a file name.
    if (name.empty() || name.front() == '.' || name.size() > 200) return false;
    for (char c : name) {
        // Plain ASCII ranges keep the locale out of the decision. A slash fails here, so "a/b" is
        // refused and cannot name another folder.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

// Does no checking of its own: the name must be kBundleIdentifier or have passed
// isPlainIdentifier. The suffix is appended as text, so dots in the name survive: "a.b" becomes
// "a.b.plist".
std::filesystem::path fileForDomain(const std::string& name) {
    return SystemPaths::config() / (name + ".plist");
}

}  // namespace

// Only sets the flag; the path is worked out in settings(), so creating a controller touches no
// file.
VXSettingsController::VXSettingsController() : standardDomain_(true) {}

VXSettingsController::VXSettingsController(const std::string& suiteName) {
    // A refused name raises no error: file_ stays empty, and settings() later opens the domain
    // with that empty path.
    if (isPlainIdentifier(suiteName)) file_ = fileForDomain(suiteName);
}

// A null domain is accepted and counts as not yet set: settings() then opens one from the empty
// file_, not from the program's own file.
VXSettingsController::VXSettingsController(std::shared_ptr<SettingsDomain> domain)
    : settings_(std::move(domain)) {}

VXSettingsController& VXSettingsController::sharedInstance() {
    // A function-local static is made once, safely from any thread.
    static VXSettingsController instance;
    return instance;
}

// Code that already holds the previous domain's shared_ptr goes on using that one; only later
// calls to settings() see the new domain.
void VXSettingsController::setSharedDomainForTesting(std::shared_ptr<SettingsDomain> domain) {
    sharedInstance().setSettings(std::move(domain));
}

// The test and the opening happen under one lock, so two threads making the first call cannot each
// open a domain on the same file. Returning a shared_ptr by value keeps the domain alive for the
// caller even if setSettings replaces it meanwhile.
std::shared_ptr<SettingsDomain> VXSettingsController::settings() const {
    std::lock_guard lock(mutex_);
    // Opened on first use, so that a test can put its own domain in place
    // before the user's file is ever read.
    if (!settings_) {
        // The mutex is held during this construction and is not recursive, so nothing run from
        // here may call settings() or setSettings() on the same controller.
        settings_ = std::make_shared<SettingsDomain>(
            standardDomain_ ? fileForDomain(kBundleIdentifier) : file_);
    }
    return settings_;
}

void VXSettingsController::setSettings(std::shared_ptr<SettingsDomain> domain) {
    std::lock_guard lock(mutex_);
    // Null is allowed and makes the next settings() call open this controller's own domain again.
    settings_ = std::move(domain);
}

void VXSettingsController::registerValue(const std::string& key, PropertyValue value) {
    // A null value is ignored and does not withdraw a default registered earlier.
    if (key.empty() || value.isNull()) return;
    settings()->registerDefaults({{key, std::move(value)}});
}

void VXSettingsController::store(const std::string& key, PropertyValue value) {
    // Null does not mean remove: the value already stored stays. Removing goes through
    // removeValueWithKey.
    if (key.empty() || value.isNull()) return;
    // A failed write keeps the value in memory and the domain retries it with
    // the next write; callers of the settings have nothing to do about it.
    (void)settings()->set(key, std::move(value));
}

void VXSettingsController::setDefaultArrayValue(const std::optional<PropertyValue::Array>& value,
                                                const std::string& key) {
    // Only a missing optional is skipped; an empty array is a value and gets registered. The same
    // holds for the dictionary, data and string setters.
    if (value) registerValue(key, *value);
}

void VXSettingsController::setDefaultDictionaryValue(
    const std::optional<PropertyValue::Dictionary>& value, const std::string& key) {
    if (value) registerValue(key, *value);
}

void VXSettingsController::setDefaultDataValue(const std::optional<Bytes>& value,
                                               const std::string& key) {
    if (value) registerValue(key, *value);
}

void VXSettingsController::setDefaultStringValue(const std::optional<std::string>& value,
                                                 const std::string& key) {
    if (value) registerValue(key, *value);
}

void VXSettingsController::setDefaultDateValue(const std::optional<Date>& value,
                                               const std::string& key) {
    if (value) registerValue(key, *value);
}

void VXSettingsController::setDefaultNumberValue(const PropertyValue& value,
                                                 const std::string& key) {
    // Null, strings and containers stop here, so numberValueWithKey never has to deal with a
    // default of another kind registered through this setter.
    if (isNumber(value)) registerValue(key, value);
}

void VXSettingsController::setDefaultIntegerValue(int64_t value, const std::string& key) {
    // int64_t is long on 64-bit Linux, a type distinct from long long, so the cast settles which
    // PropertyValue constructor is meant. A registered -99 reads back exactly like a missing
    // integer.
    registerValue(key, PropertyValue(static_cast<long long>(value)));
}

void VXSettingsController::setArrayValue(const std::optional<PropertyValue::Array>& value,
                                         const std::string& key) {
    // An absent value leaves what is stored untouched; an empty array replaces it.
    if (value) store(key, *value);
}

void VXSettingsController::setDictionaryValue(const std::optional<PropertyValue::Dictionary>& value,
                                              const std::string& key) {
    if (value) store(key, *value);
}

void VXSettingsController::setDataValue(const std::optional<Bytes>& value, const std::string& key) {
    if (value) store(key, *value);
}

void VXSettingsController::setStringValue(const std::optional<std::string>& value,
                                          const std::string& key) {
    if (value) store(key, *value);
}

void VXSettingsController::setDateValue(const std::optional<Date>& value, const std::string& key) {
    if (value) store(key, *value);
}

void VXSettingsController::setNumberValue(const PropertyValue& value, const std::string& key) {
    if (isNumber(value)) store(key, value);
}

void VXSettingsController::setIntegerValue(int64_t value, const std::string& key) {
    // A stored -99 could not be told from a missing value on reading. The earlier value is kept:
    // setting 5 and then -99 leaves 5.
    if (value == kMissingInteger) return;
    store(key, PropertyValue(static_cast<long long>(value)));
}

std::optional<PropertyValue::Array> VXSettingsController::arrayValueWithKey(
    const std::string& key) const {
    if (key.empty()) return std::nullopt;
    return settings()->arrayValue(key);
}

std::optional<PropertyValue::Dictionary> VXSettingsController::dictionaryValueWithKey(
    const std::string& key) const {
    if (key.empty()) return std::nullopt;
    return settings()->dictionaryValue(key);
}

std::optional<Date> VXSettingsController::dateValueWithKey(const std::string& key) const {
    if (key.empty()) return std::nullopt;
    return settings()->dateValue(key);
}

std::optional<PropertyValue> VXSettingsController::numberValueWithKey(
    const std::string& key) const {
    if (key.empty()) return std::nullopt;
    // Fetched once, so that all the reads below question the same domain even if another thread
    // swaps it.
    auto domain = settings();
    // Returns the value in the kind it was found in, so an unsigned or real number is not squeezed
    // into an integer.
    if (auto v = domain->value(key); v && isNumber(*v)) return v;
    // The stored value is of another kind: a registered number still answers,
    // as it does for the domain's own typed reads.
    if (auto b = domain->boolValue(key)) return PropertyValue(*b);
    // The order of these reads decides the kind the caller gets, since the first one to answer
    // ends the search.
    if (auto i = domain->integerValue(key)) return PropertyValue(static_cast<long long>(*i));
    if (auto u = domain->unsignedValue(key))
        return PropertyValue(static_cast<unsigned long long>(*u));
    if (auto r = domain->realValue(key)) return PropertyValue(*r);
    return std::nullopt;
}

std::optional<std::string> VXSettingsController::stringValueWithKey(const std::string& key) const {
    if (key.empty()) return std::nullopt;
    // A string always goes first, and a number is turned into text only when the domain has no
    // string to give. With just the integer 42 under the key, the result is "42".
    if (auto s = settings()->stringValue(key)) return s;
    if (auto n = numberValueWithKey(key)) return decimalText(*n);
    return std::nullopt;
}

std::optional<Bytes> VXSettingsController::dataValueWithKey(const std::string& key) const {
    if (key.empty()) return std::nullopt;
    return settings()->dataValue(key);
}

int64_t VXSettingsController::integerValueWithKey(const std::string& key) const {
    if (key.empty()) return kMissingInteger;
    // The domain's "no value" is folded into -99 here, so callers compare with kMissingInteger
    // instead of testing an optional.
    return settings()->integerValue(key).value_or(kMissingInteger);
}

void VXSettingsController::removeValueWithKey(const std::string& key) {
    if (key.empty()) return;
    (void)settings()->remove(key);
}

PropertyValue::Dictionary VXSettingsController::allSettingsDict() const {
    return settings()->persistentValues();
}

void VXSettingsController::setAllSettingsWithDict(
    const std::optional<PropertyValue::Dictionary>& dict) {
    // Absent and empty differ: an absent dictionary changes nothing, while an empty one removes
    // every stored key.
    if (!dict) return;
    auto domain = settings();
    for (const auto& [key, value] : domain->persistentValues()) {
        // Only keys missing from the new dictionary are removed; shared keys are overwritten below
        // without a gap. With a and b stored and b and c given, a goes, b is replaced and c is
        // added. Each step is its own domain call, so another thread can see a mixture.
        if (!dict->count(key)) (void)domain->remove(key);
    }
    for (const auto& [key, value] : *dict) {
        if (!key.empty() && !value.isNull()) (void)domain->set(key, value);
    }
}

void VXSettingsController::removeAllSettings() {
    auto domain = settings();
    // The keys come from the stored values alone, so registered defaults are left in place and
    // show through afterwards.
    for (const auto& [key, value] : domain->persistentValues()) (void)domain->remove(key);
}

// Class-level forwards.

void VXSettingsController::Shared::setDefaultArrayValue(
    const std::optional<PropertyValue::Array>& value, const std::string& key) {
    // The call on the returned instance picks the outer class's member of the same name, so this
    // does not call itself. The instance is asked for each time and its domain is looked up anew,
    // so a swapped domain takes effect at once.
    sharedInstance().setDefaultArrayValue(value, key);
}
void VXSettingsController::Shared::setDefaultDictionaryValue(
    const std::optional<PropertyValue::Dictionary>& value, const std::string& key) {
    sharedInstance().setDefaultDictionaryValue(value, key);
}
void VXSettingsController::Shared::setDefaultDataValue(const std::optional<Bytes>& value,
                                                       const std::string& key) {
    sharedInstance().setDefaultDataValue(value, key);
}
void VXSettingsController::Shared::setDefaultStringValue(const std::optional<std::string>& value,
                                                         const std::string& key) {
    sharedInstance().setDefaultStringValue(value, key);
}
void VXSettingsController::Shared::setDefaultDateValue(const std::optional<Date>& value,
                                                       const std::string& key) {
    sharedInstance().setDefaultDateValue(value, key);
}
void VXSettingsController::Shared::setDefaultNumberValue(const PropertyValue& value,
                                                         const std::string& key) {
    sharedInstance().setDefaultNumberValue(value, key);
}
void VXSettingsController::Shared::setDefaultIntegerValue(int64_t value, const std::string& key) {
    sharedInstance().setDefaultIntegerValue(value, key);
}
void VXSettingsController::Shared::setArrayValue(const std::optional<PropertyValue::Array>& value,
                                                 const std::string& key) {
    sharedInstance().setArrayValue(value, key);
}
void VXSettingsController::Shared::setDictionaryValue(
    const std::optional<PropertyValue::Dictionary>& value, const std::string& key) {
    sharedInstance().setDictionaryValue(value, key);
}
void VXSettingsController::Shared::setDataValue(const std::optional<Bytes>& value,
                                                const std::string& key) {
    sharedInstance().setDataValue(value, key);
}
void VXSettingsController::Shared::setStringValue(const std::optional<std::string>& value,
                                                  const std::string& key) {
    sharedInstance().setStringValue(value, key);
}
void VXSettingsController::Shared::setDateValue(const std::optional<Date>& value,
                                                const std::string& key) {
    sharedInstance().setDateValue(value, key);
}
void VXSettingsController::Shared::setNumberValue(const PropertyValue& value,
                                                  const std::string& key) {
    sharedInstance().setNumberValue(value, key);
}
void VXSettingsController::Shared::setIntegerValue(int64_t value, const std::string& key) {
    // The -99 rule applies here too, because the instance method does the filtering.
    sharedInstance().setIntegerValue(value, key);
}
std::optional<PropertyValue::Array> VXSettingsController::Shared::arrayValueWithKey(
    const std::string& key) {
    return sharedInstance().arrayValueWithKey(key);
}
std::optional<PropertyValue::Dictionary> VXSettingsController::Shared::dictionaryValueWithKey(
    const std::string& key) {
    return sharedInstance().dictionaryValueWithKey(key);
}
std::optional<Date> VXSettingsController::Shared::dateValueWithKey(const std::string& key) {
    return sharedInstance().dateValueWithKey(key);
}
std::optional<PropertyValue> VXSettingsController::Shared::numberValueWithKey(
    const std::string& key) {
    return sharedInstance().numberValueWithKey(key);
}
std::optional<std::string> VXSettingsController::Shared::stringValueWithKey(
    const std::string& key) {
    return sharedInstance().stringValueWithKey(key);
}
std::optional<Bytes> VXSettingsController::Shared::dataValueWithKey(const std::string& key) {
    return sharedInstance().dataValueWithKey(key);
}
int64_t VXSettingsController::Shared::integerValueWithKey(const std::string& key) {
    // There is no optional to test: a caller must compare the result with kMissingInteger before
    // using it as a number.
    return sharedInstance().integerValueWithKey(key);
}
void VXSettingsController::Shared::removeValueWithKey(const std::string& key) {
    sharedInstance().removeValueWithKey(key);
}
PropertyValue::Dictionary VXSettingsController::Shared::allSettingsDict() {
    return sharedInstance().allSettingsDict();
}
void VXSettingsController::Shared::setAllSettingsWithDict(
    const std::optional<PropertyValue::Dictionary>& dict) {
    sharedInstance().setAllSettingsWithDict(dict);
}
void VXSettingsController::Shared::removeAllSettings() {
    // Clears whichever domain the shared instance uses now: after setSharedDomainForTesting that
    // is the given domain, not the user's file.
    sharedInstance().removeAllSettings();
}

}  // namespace sx
