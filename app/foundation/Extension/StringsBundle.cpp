/*
 * Looks up translated texts in a folder of string tables. The constructor lists the language
 * folders and fixes one localization; localizedString then walks up to three candidate files and
 * takes the first that holds the key. Each file is loaded through tableAt, which parses it on
 * first request and keeps the result in a cache shared by all callers under a mutex. Names coming
 * from callers are checked before they are joined to the root.
 */
#include "app/foundation/Extension/StringsBundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QtGlobal>

#include <algorithm>

#include "app/foundation/Extension/UserDefaults+PreferredLanguages.h"

// Registers the compiled-in tables; outside any namespace as Qt requires.
static void initStringResources() {
    Q_INIT_RESOURCE(sx_strings);
}

namespace sx {
namespace {

// Upper bound on a table file, 16 * 1048576 = 16777216 bytes; a file of exactly that size is still
// read.
constexpr qint64 kMaxTableBytes = qint64{16} << 20;

std::string normalizedTag(std::string tag) {
    std::replace(tag.begin(), tag.end(), '_', '-');
    return tag;
}

// Both sides are normalized first, so "zh_tw" and "zh-TW" count as the same tag.
bool sameTag(const std::string& a, const std::string& b) {
    return QString::fromStdString(normalizedTag(a))
               .compare(QString::fromStdString(normalizedTag(b)), Qt::CaseInsensitive) == 0;
}

// "zh-TW" -> {"zh-TW", "zh-Hant", "zh"}; "en-US" -> {"en-US", "en"}.
std::vector<std::string> candidatesFor(const std::string& preferred) {
    std::vector<std::string> out{preferred};
    QLocale locale(QString::fromStdString(normalizedTag(preferred)));
    if (locale.language() != QLocale::C && locale.language() != QLocale::AnyLanguage) {
        std::string language = QLocale::languageToCode(locale.language()).toStdString();
        if (locale.script() != QLocale::AnyScript) {
            out.push_back(language + "-" + QLocale::scriptToCode(locale.script()).toStdString());
        }
        out.push_back(language);
    } else {
        // Without a language known to QLocale, the part before the first hyphen serves as the
        // language; a tag with no hyphen is kept whole, because substr accepts npos as a length.
        std::string tag = normalizedTag(preferred);
        out.push_back(tag.substr(0, tag.find('-')));
    }
    return out;
}

// The user's order outranks how exact a match is: with folders "de" and "en" and preferences
// "fr-FR", "de-AT", nothing fits French, then "de-AT" falls back to "de" and wins. The folder's
// own spelling is returned, not the candidate's, since paths are built from it.
std::string chooseLocalization(const std::vector<std::string>& available,
                               const std::vector<std::string>& preferred) {
    for (const auto& p : preferred) {
        for (const auto& candidate : candidatesFor(p)) {
            for (const auto& a : available) {
                if (sameTag(a, candidate)) return a;
            }
        }
    }
    for (const auto& a : available) {
        if (a == StringsBundle::kDevelopmentLanguage) return a;
    }
    // Without an English folder the first one in name order is taken; no folders at all gives an
    // empty localization.
    return available.empty() ? std::string() : available.front();
}

}  // namespace

bool isPlainResourceName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

StringsBundle::StringsBundle(QString root, const std::vector<std::string>& preferredLanguages)
    : root_(std::move(root)) {
    std::vector<std::string> available;
    const QStringList folders = QDir(root_).entryList(
        {QStringLiteral("*.lproj")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& folder : folders) {
        // Cuts the six characters of ".lproj", so "en.lproj" becomes "en".
        available.push_back(folder.chopped(6).toStdString());
    }
    localization_ = chooseLocalization(available, preferredLanguages);
}

const StringsBundle& StringsBundle::mainBundle() {
    // The static is initialized once, even with concurrent first calls. The resources must be
    // registered before the constructor runs, because it lists the folders under the root straight
    // away.
    static const StringsBundle bundle = [] {
        initStringResources();
        return StringsBundle(QStringLiteral(":/strings"), systemPreferredLanguages());
    }();
    return bundle;
}

std::optional<QString> StringsBundle::pathForResource(std::string_view name,
                                                      std::string_view type) const {
    std::string file(name);
    if (!type.empty()) file += "." + std::string(type);
    // Both forms need the check: an empty name with type "txt" would pass as ".txt", while a slash
    // inside the type shows up only in the joined name.
    if (!isPlainResourceName(name) || !isPlainResourceName(file)) return std::nullopt;
    QString path = root_ + QLatin1Char('/') + QString::fromStdString(file);
    if (!QFileInfo::exists(path)) return std::nullopt;
    return path;
}

// The lock is held through reading and parsing, so two threads never parse the same path twice.
// The returned reference outlives the lock because map nodes do not move on insertion and no entry
// is erased or changed afterwards.
const StringsTable& StringsBundle::tableAt(const QString& path) const {
    std::lock_guard lock(mutex_);
    auto it = tables_.find(path);
    if (it != tables_.end()) return it->second;

    StringsTable table;
    QFile file(path);
    // A missing file is normal, as lookups probe paths that may not exist, so it gives an empty
    // table without a warning.
    if (file.exists()) {
        if (file.size() > kMaxTableBytes || !file.open(QIODevice::ReadOnly)) {
            qWarning("String table %s cannot be read", qPrintable(path));
        } else {
            QByteArray bytes = file.readAll();
            std::string error;
            auto parsed = parseStringsTable(
                std::string_view(bytes.constData(), size_t(bytes.size())), &error);
            if (parsed) {
                table = std::move(*parsed);
            } else {
                qWarning("String table %s is malformed (%s)", qPrintable(path), error.c_str());
            }
        }
    }
    // Failures are cached as empty tables too: the warning appears once per path, and the file is
    // not tried again.
    return tables_.emplace(path, std::move(table)).first->second;
}

std::string StringsBundle::localizedString(std::string_view key, std::string_view table) const {
    std::string name = table.empty() ? std::string(kDefaultTable) : std::string(table);
    if (!isPlainResourceName(name)) return std::string(key);
    const QString file = QString::fromStdString(name) + QStringLiteral(".strings");

    std::vector<QString> paths;
    if (!localization_.empty()) {
        paths.push_back(root_ + QLatin1Char('/') + QString::fromStdString(localization_) +
                        QStringLiteral(".lproj/") + file);
    }
    paths.push_back(root_ + QLatin1Char('/') + file);
    // With English chosen, its table is already first in the list.
    if (localization_ != kDevelopmentLanguage) {
        paths.push_back(root_ + QLatin1Char('/') + QLatin1String(kDevelopmentLanguage) +
                        QStringLiteral(".lproj/") + file);
    }
    for (const QString& path : paths) {
        const StringsTable& t = tableAt(path);
        auto it = t.find(key);
        // An entry with an empty value still counts as found and ends the search.
        if (it != t.end()) return it->second;
    }
    return std::string(key);
}

}  // namespace sx
