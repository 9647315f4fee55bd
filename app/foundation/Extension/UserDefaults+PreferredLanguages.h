#pragma once
// The program's language list in the user defaults ("AppleLanguages"): move
// a language to the front, or rebuild the list from the system's preferred
// languages with a default language second.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PropertyValue.h"

namespace sx {

inline constexpr const char* kAppleLanguagesKey = "AppleLanguages";

// What these operations need of a user-defaults domain; the program passes
// its standard domain, tests a map.
class UserDefaultsAccess {
public:
    virtual ~UserDefaultsAccess() = default;
    virtual std::optional<PropertyValue> objectForKey(const std::string& key) const = 0;
    virtual void setObject(const std::string& key, const PropertyValue& value) = 0;
    virtual void removeObjectForKey(const std::string& key) = 0;
    virtual bool synchronize() = 0;
};

// The user's preferred interface languages, most preferred first
// (BCP 47 tags such as "en-US").
std::vector<std::string> systemPreferredLanguages();

// Puts `code` at the front of "AppleLanguages": moved there when the list
// holds it, otherwise the list becomes just `code`.
void setAppLanguage(UserDefaultsAccess& defaults, std::string_view code);

// Removes "AppleLanguages"; then, when the preferred languages are more than
// two and hold `code` at position 2 or later, exchanges it with the entry at
// position 1 and stores the list (a list of more than two is stored even
// when it does not hold `code`).
void fixPrefferedLanguagesWithDefaultLanguage(
    UserDefaultsAccess& defaults, std::string_view code,
    const std::vector<std::string>& preferred = systemPreferredLanguages());

}  // namespace sx
