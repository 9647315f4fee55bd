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
//
// Writes can fail (a read-only folder, a full disk, a value too large for
// the file). Setters say so in their result; the value then stays in memory,
// unless the file could never hold it. Callers need not act on the result:
// the delegate hears of every problem once, so that the user can be told.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Error.h"
#include "platform/PropertyValue.h"

namespace sx {

class SettingsDomain;

// Told when the settings cannot be kept as the user expects. Each method does
// nothing unless overridden, and runs on the thread that met the problem.
class VXSettingsControllerDelegate {
public:
    virtual ~VXSettingsControllerDelegate() = default;
    // Saving failed; changes stay in memory and the next change tries again.
    // Once per change of state, not once per write.
    virtual void settingsCannotBeSaved(const Error& error) { (void)error; }
    // Saving works again after failing.
    virtual void settingsSavedAgain() {}
    // A value the settings file cannot hold was refused and not kept.
    virtual void settingRefused(const Error& error) { (void)error; }
    // The settings file found at start could not be used (damaged,
    // unreadable, not a file): it was kept aside when that was possible, and
    // the settings start from their defaults.
    virtual void settingsFileUnusable(const Error& error) { (void)error; }
};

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
    ~VXSettingsController();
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

    // Who hears of the settings' problems (not owned; null for nobody). A
    // problem met before a delegate was set (an unusable file found at the
    // first read) reaches the delegate when it is set.
    void setDelegate(VXSettingsControllerDelegate* delegate);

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
    bool setArrayValue(const std::optional<PropertyValue::Array>& value, const std::string& key);
    bool setDictionaryValue(const std::optional<PropertyValue::Dictionary>& value,
                            const std::string& key);
    bool setDataValue(const std::optional<Bytes>& value, const std::string& key);
    bool setStringValue(const std::optional<std::string>& value, const std::string& key);
    bool setDateValue(const std::optional<Date>& value, const std::string& key);
    bool setNumberValue(const PropertyValue& value, const std::string& key);
    // Nothing happens for -99.
    bool setIntegerValue(int64_t value, const std::string& key);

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
    bool removeValueWithKey(const std::string& key);

    // The whole stored domain (registered defaults not included).
    PropertyValue::Dictionary allSettingsDict() const;
    // Replaces the whole stored domain; nothing happens for an absent one.
    bool setAllSettingsWithDict(const std::optional<PropertyValue::Dictionary>& dict);
    bool removeAllSettings();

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

        static bool setArrayValue(const std::optional<PropertyValue::Array>& value,
                                  const std::string& key);
        static bool setDictionaryValue(const std::optional<PropertyValue::Dictionary>& value,
                                       const std::string& key);
        static bool setDataValue(const std::optional<Bytes>& value, const std::string& key);
        static bool setStringValue(const std::optional<std::string>& value, const std::string& key);
        static bool setDateValue(const std::optional<Date>& value, const std::string& key);
        static bool setNumberValue(const PropertyValue& value, const std::string& key);
        static bool setIntegerValue(int64_t value, const std::string& key);

        static std::optional<PropertyValue::Array> arrayValueWithKey(const std::string& key);
        static std::optional<PropertyValue::Dictionary> dictionaryValueWithKey(
            const std::string& key);
        static std::optional<Date> dateValueWithKey(const std::string& key);
        static std::optional<PropertyValue> numberValueWithKey(const std::string& key);
        static std::optional<std::string> stringValueWithKey(const std::string& key);
        static std::optional<Bytes> dataValueWithKey(const std::string& key);
        static int64_t integerValueWithKey(const std::string& key);

        static bool removeValueWithKey(const std::string& key);

        static PropertyValue::Dictionary allSettingsDict();
        static bool setAllSettingsWithDict(const std::optional<PropertyValue::Dictionary>& dict);
        static bool removeAllSettings();
    };

private:
    void registerValue(const std::string& key, PropertyValue value);
    bool store(const std::string& key, PropertyValue value);
    // Listens to the domain's problems and reports its load error.
    void watch(const std::shared_ptr<SettingsDomain>& domain) const;

    // Where the domain is opened from when none is set; empty for memory only.
    std::filesystem::path file_;
    bool standardDomain_ = false;
    mutable std::mutex mutex_;
    mutable std::shared_ptr<SettingsDomain> settings_;
    // The delegate, shared with the observers the domains hold, which may
    // outlive this controller.
    struct DelegateSlot;
    std::shared_ptr<DelegateSlot> delegateSlot_;
};

}  // namespace sx
