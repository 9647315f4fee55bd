/*
 * Reads the system's language tags and edits the stored language list through the
 * UserDefaultsAccess the caller passes, calling synchronize after each change.
 */
#include "app/foundation/Extension/UserDefaults+PreferredLanguages.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>

namespace sx {

std::vector<std::string> systemPreferredLanguages() {
    std::vector<std::string> out;
    for (const QString& tag : QLocale::system().uiLanguages()) out.push_back(tag.toStdString());
    return out;
}

void setAppLanguage(UserDefaultsAccess& defaults, std::string_view code) {
    PropertyValue::Array list;
    if (auto stored = defaults.objectForKey(kAppleLanguagesKey)) {
        if (const auto* array = stored->asArray()) list = *array;
    }
    const PropertyValue entry{std::string(code)};
    // std::remove keeps the other entries in order and drops duplicates of the code as well: "fr"
    // on [en, fr, de] leaves [en, de], and the insert below gives [fr, en, de].
    auto removed = std::remove(list.begin(), list.end(), entry);
    if (removed == list.end()) {
        list.clear();
    } else {
        list.erase(removed, list.end());
    }
    list.insert(list.begin(), entry);
    defaults.setObject(kAppleLanguagesKey, PropertyValue(std::move(list)));
    defaults.synchronize();
}

void fixPrefferedLanguagesWithDefaultLanguage(UserDefaultsAccess& defaults, std::string_view code,
                                              const std::vector<std::string>& preferred) {
    // Without the stored list the system's own choice shows through.
    defaults.removeObjectForKey(kAppleLanguagesKey);
    defaults.synchronize();
    if (preferred.size() <= 2) return;

    std::vector<std::string> list = preferred;
    auto it = std::find(list.begin(), list.end(), code);
    // A code already at index 0 or 1 stays put. With [en, fr, de, ja], "ja" at index 3 trades
    // places with "fr" and gives [en, ja, de, fr].
    if (it != list.end() && it - list.begin() >= 2) std::iter_swap(it, list.begin() + 1);

    PropertyValue::Array stored;
    for (auto& language : list) stored.emplace_back(std::move(language));
    defaults.setObject(kAppleLanguagesKey, PropertyValue(std::move(stored)));
    defaults.synchronize();
}

}  // namespace sx
