// Localization, identifiers, plain texts, character classes and text tests.
// The conversions and the composed-character operations live in
// String+Conversions.cpp and String+ComposedCharacters.cpp.

#include "app/foundation/Extension/String+Additions.h"

#include <QUuid>

#include <unicode/regex.h>

#include <array>
#include <charconv>
#include <map>
#include <memory>
#include <mutex>

#include "app/foundation/Extension/StringsBundle.h"
#include "app/foundation/Extension/TextUnits.h"

namespace sx {
namespace {

// --- Localization ----------------------------------------------------------

std::mutex gLanguageMutex;
// Empty means the main bundle. Any other value has passed isPlainResourceName, since
// setUserDefinedLanguage is the one writer.
std::string gUserDefinedLanguage;  // guarded by gLanguageMutex
// Bundles opened on language folders, kept for the life of the process so
// that their tables are read once.
std::map<std::string, std::unique_ptr<StringsBundle>>& languageBundles() {
    // The map has no lock of its own: userDefinedBundle reads and fills it while holding
    // gLanguageMutex.
    static std::map<std::string, std::unique_ptr<StringsBundle>> bundles;
    return bundles;
}

// The bundle of the user-defined language, or null for the main bundle.
const StringsBundle* userDefinedBundle() {
    // The lock covers the name, the search and the insertion. The returned pointer stays good
    // after the lock is released, because entries are not erased and a growing map does not move
    // the bundles that its unique_ptrs own.
    std::lock_guard lock(gLanguageMutex);
    if (gUserDefinedLanguage.empty()) return nullptr;
    auto& bundles = languageBundles();
    auto it = bundles.find(gUserDefinedLanguage);
    if (it == bundles.end()) {
        // A language without a folder is stored as null as well, so its folder is looked for once
        // and later lookups go straight to the main bundle. A folder that appears afterwards is
        // not noticed.
        std::unique_ptr<StringsBundle> bundle;
        if (auto path =
                StringsBundle::mainBundle().pathForResource(gUserDefinedLanguage, "lproj")) {
            bundle = std::make_unique<StringsBundle>(*path, std::vector<std::string>{});
        }
        it = bundles.emplace(gUserDefinedLanguage, std::move(bundle)).first;
    }
    return it->second.get();
}

// The user-defined bundle, when there is one, gives the whole answer: a key it lacks is not looked
// up again in the main bundle here.
std::string lookUp(std::string_view key, std::string_view table) {
    if (const StringsBundle* bundle = userDefinedBundle()) {
        return bundle->localizedString(key, table);
    }
    return StringsBundle::mainBundle().localizedString(key, table);
}

// --- Plain texts -------------------------------------------------------------

// "%f": six decimals, always with a point whatever the process locale says.
std::string fixed6(double v) {
    // The longest finite double needs 317 characters here: a sign, 309 digits, the point and six
    // decimals. The buffer therefore has room for every value.
    std::array<char, 400> buf{};
    auto [end, ec] =
        std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, 6);
    if (ec != std::errc()) return "nan";
    return std::string(buf.data(), end);
}

bool isLowerHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// --- Tests on a text ---------------------------------------------------------

template <typename Pred>
bool anyUnit(std::string_view text, Pred pred) {
    // The test sees single UTF-16 units, so a character above U+FFFF reaches it as two surrogate
    // halves. The scan stops at the first hit, and an empty text gives false.
    icu::UnicodeString u = text::toUnicode(text);
    for (int32_t i = 0; i < u.length(); ++i) {
        if (pred(char16_t(u.charAt(i)))) return true;
    }
    return false;
}

// A compiled pattern shared by all threads (matchers are made per call);
// null when the pattern does not compile.
using PatternPtr = std::unique_ptr<icu::RegexPattern>;
PatternPtr compile(const char16_t* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    PatternPtr p(icu::RegexPattern::compile(icu::UnicodeString(pattern), 0, parseError, status));
    return U_SUCCESS(status) ? std::move(p) : nullptr;
}

// The URL pattern nests quantifiers, so a long text that almost matches could
// keep the matcher busy for a very long time; such a text is not a URL.
constexpr int32_t kMatchTimeLimit = 200;

// A null pattern, an ICU error and an expired time limit all end as "no match". The matcher refers
// to the text instead of copying it, so the UnicodeString must be declared before the matcher and
// stay unchanged while it is used.
bool matchesWhole(const icu::RegexPattern* pattern, std::string_view text) {
    if (!pattern) return false;
    icu::UnicodeString u = text::toUnicode(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(u, status));
    if (U_FAILURE(status)) return false;
    // ICU counts this limit in steps of its match engine, so the real time varies with the
    // machine. When it expires, the status turns into a failure and the last line gives false.
    matcher->setTimeLimit(kMatchTimeLimit, status);
    bool matched = matcher->matches(status);
    return U_SUCCESS(status) && matched;
}

}  // namespace

// --- Localization ----------------------------------------------------------

std::string localized(std::string_view key) {
    return lookUp(key, {});
}

std::string stringWithArguments(std::string format, const std::vector<std::string>& arguments) {
    size_t at = 0;
    for (const auto& argument : arguments) {
        // The search resumes behind the inserted argument, so a placeholder inside an argument is
        // not filled: "%@-%@" with "%@" and "b" gives "%@-b".
        at = format.find("%@", at);
        // Arguments left over when no placeholder remains are dropped.
        if (at == std::string::npos) break;
        format.replace(at, 2, argument);
        at += argument.size();
    }
    return format;
}

std::string localizedFromTable(std::string_view key, std::string_view table) {
    return lookUp(key, table);
}

std::string localizedFromTable(std::string_view key, std::string_view table,
                               const StringsBundle& bundle) {
    return bundle.localizedString(key, table);
}

void setUserDefinedLanguage(std::string_view language) {
    std::lock_guard lock(gLanguageMutex);
    // A rejected name is stored as empty, so it also clears the language set before. Bundles
    // already opened stay cached and are used again if their language returns.
    gUserDefinedLanguage = isPlainResourceName(language) ? std::string(language) : std::string();
}

// --- Identifiers and plain texts -------------------------------------------

std::string GUID() {
    QUuid uuid = QUuid::createUuid();
    if (uuid.isNull()) return {};
    std::string text = uuid.toString(QUuid::WithoutBraces).toLower().toStdString();
    // Checking the finished text ties GUID to isStrictGuid: whatever is returned here passes that
    // test, or is empty.
    return isStrictGuid(text) ? text : std::string();
}

bool isStrictGuid(std::string_view text) {
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
        // The four hyphen places accept nothing but a hyphen, and the other 32 nothing but a
        // lower-case digit, so an upper-case GUID fails here although isGUID takes it.
        if (hyphenPlace ? text[i] != '-' : !isLowerHex(text[i])) return false;
    }
    return true;
}

std::string stringWithInteger(int64_t value) {
    return std::to_string(value);
}

std::string stringWithPoint(Point p) {
    return "(x:" + fixed6(p.x) + " y:" + fixed6(p.y) + ")";
}

std::string stringWithRect(const Rect& r) {
    return "(x:" + fixed6(r.origin.x) + " y:" + fixed6(r.origin.y) + " w:" + fixed6(r.size.width) +
           " h:" + fixed6(r.size.height) + ")";
}

std::string stringWithSize(Size s) {
    return "(w:" + fixed6(s.width) + " h:" + fixed6(s.height) + ")";
}

std::string stringWithData(const Bytes& data) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(data.size() * 2);
    for (uint8_t b : data) {
        // High half first: 0x3C gives '3' and then 'C', which keeps the leading zero of small
        // bytes.
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0xF]);
    }
    return out;
}

// --- Character classes -------------------------------------------------------

namespace {
struct UnitRange {
    char16_t first, last;
};

// The array reference lets the compiler deduce the number of ranges, so a table can grow without a
// separate count. Both ends of a range belong to it.
template <size_t N>
bool inAny(char16_t c, const UnitRange (&ranges)[N]) {
    for (const auto& r : ranges) {
        if (c >= r.first && c <= r.last) return true;
    }
    return false;
}
}  // namespace

bool isAlphabetCharacter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'1' && c <= u'9');
}

// The class is wider than ideographs: it takes in kana and Hangul, so purely Japanese or Korean
// text passes isCJK too. Ideographs above U+FFFF arrive as surrogates, which no range holds.
bool isCJKCharacter(char16_t c) {
    static constexpr UnitRange kRanges[] = {
        {0x1100, 0x11FF}, {0x3040, 0x318F}, {0x31F0, 0x31FF}, {0x3400, 0x4DB5},
        {0x4E00, 0x9FBB}, {0xAC00, 0xD7AF}, {0xF900, 0xFA2D}, {0xFA30, 0xFA6A},
        {0xFA70, 0xFAD9}, {0xFF66, 0xFF9D}, {0xFFA1, 0xFFDC},
    };
    return inAny(c, kRanges);
}

bool isThaiCharacter(char16_t c) {
    return c >= 0x0E00 && c <= 0x0E7F;
}

// Each range lies inside one of isCJKCharacter, so a text with hasKorean also has isCJK.
// Half-width Hangul from U+FFA1 counts there but not here.
bool isKoreanCharacter(char16_t c) {
    static constexpr UnitRange kRanges[] = {{0x1100, 0x11FF}, {0x3130, 0x318F}, {0xAC00, 0xD7AF}};
    return inAny(c, kRanges);
}

bool isInvalidCharacter(char16_t c) {
    return c == 0xFFFF;
}

// The gaps between the ranges leave out digits and letters, both ASCII and full width: U+FF10 to
// U+FF19 fall between the fifth-last and fourth-last ranges. The ASCII blank is a symbol here; the
// ideographic blank U+3000 is not.
bool isSymbolCharacter(char16_t c) {
    static constexpr UnitRange kRanges[] = {
        {0x0020, 0x002F}, {0x003A, 0x0040}, {0x005B, 0x0060}, {0x007B, 0x007E},
        {0x3001, 0x301F}, {0xFE10, 0xFE19}, {0xFE30, 0xFE6B}, {0xFF01, 0xFF0F},
        {0xFF1A, 0xFF20}, {0xFF3B, 0xFF40}, {0xFF5B, 0xFF65}, {0xFFE9, 0xFFEE},
    };
    return inAny(c, kRanges);
}

// --- Tests on a text ---------------------------------------------------------

bool isCJK(std::string_view text) {
    return anyUnit(text, isCJKCharacter);
}
bool isThai(std::string_view text) {
    return anyUnit(text, isThaiCharacter);
}
bool hasKorean(std::string_view text) {
    return anyUnit(text, isKoreanCharacter);
}

// Kanji alone do not count, nor does half-width katakana, which lies at U+FF66 and above.
bool hasJapanese(std::string_view text) {
    return anyUnit(text, [](char16_t c) { return c >= 0x3040 && c <= 0x30FF; });
}

bool hasInvalidCharacter(std::string_view text) {
    return anyUnit(text, isInvalidCharacter);
}

bool isEmail(std::string_view text) {
    static const PatternPtr pattern = compile(u"[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{1,23}");
    return matchesWhole(pattern.get(), text);
}

bool isGUID(std::string_view text) {
    static const PatternPtr pattern = compile(
        u"^(\\{){0,1}[0-9a-fA-F]{8}\\-[0-9a-fA-F]{4}\\-[0-9a-fA-F]{4}\\-[0-9a-fA-F]{4}\\-"
        u"[0-9a-fA-F]{12}(\\}){0,1}$");
    return matchesWhole(pattern.get(), text);
}

bool isURL(std::string_view text) {
    static const PatternPtr pattern = compile(
        u"(http|https)://((\\w)*|([0-9]*)|([-|_])*)+([\\.|/]((\\w)*|([0-9]*)|([-|_])*))+"
        u"(:[0-9]+)?(/|/([\\w#!:\\.\\?\\+=&%@!\\-\\/\\(\\)]+))?");
    return matchesWhole(pattern.get(), text);
}

}  // namespace sx
