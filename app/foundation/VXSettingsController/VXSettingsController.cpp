#include "app/foundation/VXSettingsController/VXSettingsController.h"

#include <optional>
#include <utility>

#include "platform/Geometry.h"
#include "platform/SettingsDomain.h"
#include "platform/SystemPaths.h"

namespace sx {
namespace {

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

std::string decimalText(const PropertyValue& number) {
    if (auto b = number.asBool()) return *b ? "1" : "0";
    if (auto i = number.asInteger()) return std::to_string(*i);
    if (auto u = number.asUnsigned()) return std::to_string(*u);
    if (auto r = number.asReal()) return formatNumber(*r);
    return {};
}

// Suite names become file names, so only the plain identifier form is taken.
bool isPlainIdentifier(const std::string& name) {
    if (name.empty() || name.front() == '.' || name.size() > 200) return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

std::filesystem::path fileForDomain(const std::string& name) {
    return SystemPaths::config() / (name + ".plist");
}

}  // namespace

VXSettingsController::VXSettingsController()
    : standardDomain_(true), delegateSlot_(std::make_shared<DelegateSlot>()) {}

VXSettingsController::VXSettingsController(const std::string& suiteName)
    : delegateSlot_(std::make_shared<DelegateSlot>()) {
    if (isPlainIdentifier(suiteName)) file_ = fileForDomain(suiteName);
}

VXSettingsController::VXSettingsController(std::shared_ptr<SettingsDomain> domain)
    : settings_(std::move(domain)), delegateSlot_(std::make_shared<DelegateSlot>()) {
    if (settings_) watch(settings_);
}

VXSettingsController::~VXSettingsController() {
    setDelegate(nullptr);
}

VXSettingsController& VXSettingsController::sharedInstance() {
    // A function-local static is made once, safely from any thread.
    static VXSettingsController instance;
    return instance;
}

void VXSettingsController::setSharedDomainForTesting(std::shared_ptr<SettingsDomain> domain) {
    sharedInstance().setSettings(std::move(domain));
}

std::shared_ptr<SettingsDomain> VXSettingsController::settings() const {
    std::lock_guard lock(mutex_);
    // Opened on first use, so that a test can put its own domain in place
    // before the user's file is ever read.
    if (!settings_) {
        settings_ = std::make_shared<SettingsDomain>(
            standardDomain_ ? fileForDomain(kBundleIdentifier) : file_);
        watch(settings_);
    }
    return settings_;
}

void VXSettingsController::setSettings(std::shared_ptr<SettingsDomain> domain) {
    std::lock_guard lock(mutex_);
    settings_ = std::move(domain);
    if (settings_) watch(settings_);
}

struct VXSettingsController::DelegateSlot {
    std::mutex mutex;
    VXSettingsControllerDelegate* delegate = nullptr;  // not owned
    std::optional<Error> unreportedLoadError;          // met before a delegate was set

    VXSettingsControllerDelegate* current() {
        std::lock_guard lock(mutex);
        return delegate;
    }
};

void VXSettingsController::setDelegate(VXSettingsControllerDelegate* delegate) {
    std::optional<Error> pending;
    {
        std::lock_guard lock(delegateSlot_->mutex);
        delegateSlot_->delegate = delegate;
        if (delegate) pending = std::exchange(delegateSlot_->unreportedLoadError, std::nullopt);
    }
    if (pending) delegate->settingsFileUnusable(*pending);
}

void VXSettingsController::watch(const std::shared_ptr<SettingsDomain>& domain) const {
    std::shared_ptr<DelegateSlot> slot = delegateSlot_;
    if (auto loadError = domain->loadError()) {
        VXSettingsControllerDelegate* delegate;
        {
            std::lock_guard lock(slot->mutex);
            delegate = slot->delegate;
            if (!delegate) slot->unreportedLoadError = *loadError;
        }
        if (delegate) delegate->settingsFileUnusable(*loadError);
    }
    domain->setObserver([slot](const SettingsDomain::Event& event) {
        VXSettingsControllerDelegate* delegate = slot->current();
        if (!delegate) return;
        using Kind = SettingsDomain::Event::Kind;
        switch (event.kind) {
            case Kind::WriteFailed:
                delegate->settingsCannotBeSaved(event.error.value_or(Error()));
                break;
            case Kind::WritesRecovered:
                delegate->settingsSavedAgain();
                break;
            case Kind::ValueRefused:
                delegate->settingRefused(event.error.value_or(Error()));
                break;
        }
    });
}

void VXSettingsController::registerValue(const std::string& key, PropertyValue value) {
    if (key.empty() || value.isNull()) return;
    settings()->registerDefaults({{key, std::move(value)}});
}

bool VXSettingsController::store(const std::string& key, PropertyValue value) {
    if (key.empty() || value.isNull()) return true;
    // A failed write keeps the value in memory and the domain retries it with
    // the next write; the delegate has heard of the failure.
    return settings()->set(key, std::move(value));
}

void VXSettingsController::setDefaultArrayValue(const std::optional<PropertyValue::Array>& value,
                                                const std::string& key) {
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
    if (isNumber(value)) registerValue(key, value);
}

void VXSettingsController::setDefaultIntegerValue(int64_t value, const std::string& key) {
    registerValue(key, PropertyValue(static_cast<long long>(value)));
}

bool VXSettingsController::setArrayValue(const std::optional<PropertyValue::Array>& value,
                                         const std::string& key) {
    return !value || store(key, *value);
}

bool VXSettingsController::setDictionaryValue(const std::optional<PropertyValue::Dictionary>& value,
                                              const std::string& key) {
    return !value || store(key, *value);
}

bool VXSettingsController::setDataValue(const std::optional<Bytes>& value, const std::string& key) {
    return !value || store(key, *value);
}

bool VXSettingsController::setStringValue(const std::optional<std::string>& value,
                                          const std::string& key) {
    return !value || store(key, *value);
}

bool VXSettingsController::setDateValue(const std::optional<Date>& value, const std::string& key) {
    return !value || store(key, *value);
}

bool VXSettingsController::setNumberValue(const PropertyValue& value, const std::string& key) {
    return !isNumber(value) || store(key, value);
}

bool VXSettingsController::setIntegerValue(int64_t value, const std::string& key) {
    if (value == kMissingInteger) return true;
    return store(key, PropertyValue(static_cast<long long>(value)));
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
    auto domain = settings();
    if (auto v = domain->value(key); v && isNumber(*v)) return v;
    // The stored value is of another kind: a registered number still answers,
    // as it does for the domain's own typed reads.
    if (auto b = domain->boolValue(key)) return PropertyValue(*b);
    if (auto i = domain->integerValue(key)) return PropertyValue(static_cast<long long>(*i));
    if (auto u = domain->unsignedValue(key))
        return PropertyValue(static_cast<unsigned long long>(*u));
    if (auto r = domain->realValue(key)) return PropertyValue(*r);
    return std::nullopt;
}

std::optional<std::string> VXSettingsController::stringValueWithKey(const std::string& key) const {
    if (key.empty()) return std::nullopt;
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
    return settings()->integerValue(key).value_or(kMissingInteger);
}

bool VXSettingsController::removeValueWithKey(const std::string& key) {
    if (key.empty()) return true;
    return settings()->remove(key);
}

PropertyValue::Dictionary VXSettingsController::allSettingsDict() const {
    return settings()->persistentValues();
}

bool VXSettingsController::setAllSettingsWithDict(
    const std::optional<PropertyValue::Dictionary>& dict) {
    if (!dict) return true;
    auto domain = settings();
    bool saved = true;
    for (const auto& [key, value] : domain->persistentValues()) {
        if (!dict->count(key)) saved = domain->remove(key) && saved;
    }
    for (const auto& [key, value] : *dict) {
        if (!key.empty() && !value.isNull()) saved = domain->set(key, value) && saved;
    }
    return saved;
}

bool VXSettingsController::removeAllSettings() {
    auto domain = settings();
    bool saved = true;
    for (const auto& [key, value] : domain->persistentValues()) {
        saved = domain->remove(key) && saved;
    }
    return saved;
}

// Class-level forwards.

void VXSettingsController::Shared::setDefaultArrayValue(
    const std::optional<PropertyValue::Array>& value, const std::string& key) {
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
bool VXSettingsController::Shared::setArrayValue(const std::optional<PropertyValue::Array>& value,
                                                 const std::string& key) {
    return sharedInstance().setArrayValue(value, key);
}
bool VXSettingsController::Shared::setDictionaryValue(
    const std::optional<PropertyValue::Dictionary>& value, const std::string& key) {
    return sharedInstance().setDictionaryValue(value, key);
}
bool VXSettingsController::Shared::setDataValue(const std::optional<Bytes>& value,
                                                const std::string& key) {
    return sharedInstance().setDataValue(value, key);
}
bool VXSettingsController::Shared::setStringValue(const std::optional<std::string>& value,
                                                  const std::string& key) {
    return sharedInstance().setStringValue(value, key);
}
bool VXSettingsController::Shared::setDateValue(const std::optional<Date>& value,
                                                const std::string& key) {
    return sharedInstance().setDateValue(value, key);
}
bool VXSettingsController::Shared::setNumberValue(const PropertyValue& value,
                                                  const std::string& key) {
    return sharedInstance().setNumberValue(value, key);
}
bool VXSettingsController::Shared::setIntegerValue(int64_t value, const std::string& key) {
    return sharedInstance().setIntegerValue(value, key);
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
    return sharedInstance().integerValueWithKey(key);
}
bool VXSettingsController::Shared::removeValueWithKey(const std::string& key) {
    return sharedInstance().removeValueWithKey(key);
}
PropertyValue::Dictionary VXSettingsController::Shared::allSettingsDict() {
    return sharedInstance().allSettingsDict();
}
bool VXSettingsController::Shared::setAllSettingsWithDict(
    const std::optional<PropertyValue::Dictionary>& dict) {
    return sharedInstance().setAllSettingsWithDict(dict);
}
bool VXSettingsController::Shared::removeAllSettings() {
    return sharedInstance().removeAllSettings();
}

}  // namespace sx
