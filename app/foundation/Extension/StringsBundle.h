#pragma once
// A folder of string tables in the classic localization layout:
//     <root>/<language>.lproj/<table>.strings
// The program's own tables are compiled in as the Qt resource folder
// ":/strings" (the main bundle); a bundle may also be opened on one language
// folder, whose tables then lie directly in it.
//
// The bundle picks its language once, when it is made: the first of the
// preferred languages that it has a folder for (an exact match first, then
// the language with its script, then the language alone), else English.
// Tables are read on first use and kept; lookups are safe from any thread.

#include <QString>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/foundation/Extension/StringsTable.h"

namespace sx {

class StringsBundle {
public:
    static constexpr const char* kDevelopmentLanguage = "en";
    static constexpr const char* kDefaultTable = "Localizable";

    StringsBundle(QString root, const std::vector<std::string>& preferredLanguages);
    StringsBundle(const StringsBundle&) = delete;
    StringsBundle& operator=(const StringsBundle&) = delete;

    // The program's compiled-in tables, with the system's preferred languages.
    static const StringsBundle& mainBundle();

    const QString& root() const { return root_; }

    // The chosen language folder's name without ".lproj"; empty when the
    // bundle has no language folders.
    const std::string& localization() const { return localization_; }

    // "<root>/<name>.<type>" when it exists; none for names that are not a
    // plain file name (empty, "..", or holding "/").
    std::optional<QString> pathForResource(std::string_view name, std::string_view type) const;

    // The translation of `key` from `table` (empty: the default table): the
    // chosen language's table, then a table beside the language folders,
    // then the English table; the key itself when none has it.
    std::string localizedString(std::string_view key, std::string_view table) const;

private:
    const StringsTable& tableAt(const QString& path) const;

    QString root_;
    std::string localization_;
    mutable std::mutex mutex_;
    mutable std::map<QString, StringsTable> tables_;
};

// True for a name that may be joined to a folder as one path component.
bool isPlainResourceName(std::string_view name);

}  // namespace sx
