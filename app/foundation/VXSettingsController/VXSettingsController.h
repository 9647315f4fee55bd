#pragma once
// Typed access to the program's settings domain, with the two rules the whole
// program relies on: registering a default never stores anything, and every
// write reaches the settings file before the call returns.
//
// An empty key stores nothing and reads as absent. The integer operations
// treat -99 as "missing": an absent integer reads -99 and writing -99 does
// nothing. A stored value of another kind than the read asks for reads as
// absent (a registered default of the right kind answers instead), so a
// hand-edited file never hands a caller a value of the wrong type; the one
// conversion is that a string read takes a number as its decimal text.
//
// Any thread may call these; the domain serialises its own writes.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/PropertyValue.h"

namespace sx {

class SettingsDomain;

class VXSettingsController {
public:
    static constexpr const char* kBundleIdentifier = "com.vantorix.Scribbix";
    static constexpr int64_t kMissingInteger = -99;

    // The program's own domain: $XDG_CONFIG_HOME/com.vantorix.Scribbix.plist,
    // opened on first use.
    VXSettingsController();
    // The domain of a named suite, kept beside the program's own. A name that
    // is not a plain identifier ("a.b-c_1") gets a memory-only domain, so it
    // can never point outside the settings folder.
    explicit VXSettingsController(const std::string& suiteName);
    // Works on the given domain.
    explicit VXSettingsController(std::shared_ptr<SettingsDomain> domain);
    VXSettingsController(const VXSettingsController&) = delete;
    VXSettingsController& operator=(const VXSettingsController&) = delete;

    // The one instance that every class-level call addresses.
    static VXSettingsController& sharedInstance();
    // Points the shared instance at `domain` (a memory-only domain in tests);
    // null goes back to the program's own file.
    static void setSharedDomainForTesting(std::shared_ptr<SettingsDomain> domain);

    // The domain in use; never null.
    std::shared_ptr<SettingsDomain> settings() const;
    void setSettings(std::shared_ptr<SettingsDomain> domain);

    // Registered defaults: kept in memory only; registering a key again
    // replaces its default. Nothing happens for an absent value or empty key.
    void setDefaultArrayValue(const std::optional<PropertyValue::Array>& value,
                              const std::string& key);
    void setDefaultDictionaryValue(const std::optional<PropertyValue::Dictionary>& value,
                                   const std::string& key);
    void setDefaultDataValue(const std::optional<Bytes>& value, const std::string& key);
    void setDefaultStringValue(const std::optional<std::string>& value, const std::string& key);
    void setDefaultDateValue(const std::optional<Date>& value, const std::string& key);
    // A number is a boolean, integer, unsigned or real value; anything else
    // counts as absent.
    void setDefaultNumberValue(const PropertyValue& value, const std::string& key);
    // Any value, -99 included, can be registered.
    void setDefaultIntegerValue(int64_t value, const std::string& key);

    // Stored values, written to the file at once.
    void setArrayValue(const std::optional<PropertyValue::Array>& value, const std::string& key);
    void setDictionaryValue(const std::optional<PropertyValue::Dictionary>& value,
                            const std::string& key);
    void setDataValue(const std::optional<Bytes>& value, const std::string& key);
    void setStringValue(const std::optional<std::string>& value, const std::string& key);
    void setDateValue(const std::optional<Date>& value, const std::string& key);
    void setNumberValue(const PropertyValue& value, const std::string& key);
    // Nothing happens for -99.
    void setIntegerValue(int64_t value, const std::string& key);

    std::optional<PropertyValue::Array> arrayValueWithKey(const std::string& key) const;
    std::optional<PropertyValue::Dictionary> dictionaryValueWithKey(const std::string& key) const;
    std::optional<Date> dateValueWithKey(const std::string& key) const;
    // A boolean, integer, unsigned or real value.
    std::optional<PropertyValue> numberValueWithKey(const std::string& key) const;
    // A string, or a number as its decimal text (a boolean as "1" or "0").
    std::optional<std::string> stringValueWithKey(const std::string& key) const;
    std::optional<Bytes> dataValueWithKey(const std::string& key) const;
    // -99 when nothing is stored or registered.
    int64_t integerValueWithKey(const std::string& key) const;

    // Removes the stored value, so that the registered default shows again.
    void removeValueWithKey(const std::string& key);

    // The whole stored domain (registered defaults not included).
    PropertyValue::Dictionary allSettingsDict() const;
    // Replaces the whole stored domain; nothing happens for an absent one.
    void setAllSettingsWithDict(const std::optional<PropertyValue::Dictionary>& dict);
    void removeAllSettings();

    // The class-level operations: each forwards to sharedInstance(). A class
    // made of class methods, such as PreferenceController, derives from this
    // to call them by their plain names.
    struct Shared {
        static void setDefaultArrayValue(const std::optional<PropertyValue::Array>& value,
                                         const std::string& key);
        static void setDefaultDictionaryValue(const std::optional<PropertyValue::Dictionary>& value,
                                              const std::string& key);
        static void setDefaultDataValue(const std::optional<Bytes>& value, const std::string& key);
        static void setDefaultStringValue(const std::optional<std::string>& value,
                                          const std::string& key);
        static void setDefaultDateValue(const std::optional<Date>& value, const std::string& key);
        static void setDefaultNumberValue(const PropertyValue& value, const std::string& key);
        static void setDefaultIntegerValue(int64_t value, const std::string& key);

        static void setArrayValue(const std::optional<PropertyValue::Array>& value,
                                  const std::string& key);
        static void setDictionaryValue(const std::optional<PropertyValue::Dictionary>& value,
                                       const std::string& key);
        static void setDataValue(const std::optional<Bytes>& value, const std::string& key);
        static void setStringValue(const std::optional<std::string>& value, const std::string& key);
        static void setDateValue(const std::optional<Date>& value, const std::string& key);
        static void setNumberValue(const PropertyValue& value, const std::string& key);
        static void setIntegerValue(int64_t value, const std::string& key);

        static std::optional<PropertyValue::Array> arrayValueWithKey(const std::string& key);
        static std::optional<PropertyValue::Dictionary> dictionaryValueWithKey(
            const std::string& key);
        static std::optional<Date> dateValueWithKey(const std::string& key);
        static std::optional<PropertyValue> numberValueWithKey(const std::string& key);
        static std::optional<std::string> stringValueWithKey(const std::string& key);
        static std::optional<Bytes> dataValueWithKey(const std::string& key);
        static int64_t integerValueWithKey(const std::string& key);

        static void removeValueWithKey(const std::string& key);

        static PropertyValue::Dictionary allSettingsDict();
        static void setAllSettingsWithDict(const std::optional<PropertyValue::Dictionary>& dict);
        static void removeAllSettings();
    };

private:
    void registerValue(const std::string& key, PropertyValue value);
    void store(const std::string& key, PropertyValue value);

    // Where the domain is opened from when none is set; empty for memory only.
    std::filesystem::path file_;
    bool standardDomain_ = false;
    mutable std::mutex mutex_;
    mutable std::shared_ptr<SettingsDomain> settings_;
};

}  // namespace sx
