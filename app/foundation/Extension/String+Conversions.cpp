// The conversions of String+Additions.h: searching, HTML, file names, width,
// Chinese and kana conversion, hexadecimal data, trimming and comparison.

#include <QtGlobal>

#include <unicode/normalizer2.h>
#include <unicode/regex.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>

#include <array>
#include <memory>
#include <utility>

#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/Extension/TextUnits.h"

namespace sx {
namespace {

void replaceAll(std::string& s, std::string_view from, std::string_view to) {
    if (from.empty()) return;
    size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        pos += to.size();
    }
}

// Runs `convert` over every code unit; no value for an empty text. The
// result is the text unchanged when no unit was converted.
template <typename Convert>
std::optional<std::string> convertUnits(std::string_view text, Convert convert) {
    if (text.empty()) return std::nullopt;
    std::u16string units = text::toUtf16(text);
    bool changed = false;
    for (char16_t& c : units) changed |= convert(c);
    if (!changed) return std::string(text);
    return text::toUtf8(units);
}

// --- Chinese tables ----------------------------------------------------------

constexpr char16_t kHanFirst = 0x4E00;
constexpr char16_t kHanLast = 0x9FA5;
constexpr size_t kHanCount = kHanLast - kHanFirst + 1;  // 20,902
using HanTable = std::array<char16_t, kHanCount>;

// The tables are derived from ICU's Hans-Hant and Hant-Hans transforms, one
// character at a time, when first needed (some 40 ms each) rather than kept
// as 80 KB of generated source: ICU is linked anyway and stays the one source
// of the mapping. A character whose transform is not one BMP code unit stays
// itself, so the tables keep one unit per unit.
HanTable buildHanTable(const char* transformId) {
    HanTable table;
    for (size_t i = 0; i < kHanCount; ++i) table[i] = char16_t(kHanFirst + i);

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> transform(
        icu::Transliterator::createInstance(transformId, UTRANS_FORWARD, status));
    if (U_FAILURE(status) || !transform) {
        qWarning("Chinese transform %s is unavailable (%s)", transformId, u_errorName(status));
        return table;
    }
    for (size_t i = 0; i < kHanCount; ++i) {
        icu::UnicodeString one(static_cast<UChar>(table[i]));
        transform->transliterate(one);
        if (one.length() == 1) table[i] = char16_t(one.charAt(0));
    }
    return table;
}

const HanTable& traditionalTable() {
    static const HanTable table = buildHanTable("Hans-Hant");
    return table;
}

const HanTable& simplifiedTable() {
    static const HanTable table = buildHanTable("Hant-Hans");
    return table;
}

std::optional<std::string> convertHan(std::string_view text, const HanTable& (*table)()) {
    return convertUnits(text, [table](char16_t& c) {
        if (c < kHanFirst || c > kHanLast) return false;
        c = table()[c - kHanFirst];
        return true;  // in range counts as converted even when unchanged
    });
}

// --- Hexadecimal scanning ------------------------------------------------------

int hexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// White space and line breaks: the separators (Zs, Zl, Zp), tab to CR and NEL.
bool isUnvisible(UChar32 c) {
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85) return true;
    int8_t type = u_charType(c);
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

}  // namespace

size_t countOccurencesOf(std::string_view text, std::string_view target, unsigned options) {
    icu::UnicodeString haystack = text::toUnicode(text);
    icu::UnicodeString needle = text::toUnicode(target);
    if (!(options & kLiteralSearch)) {
        // Canonically equal texts match: "é" finds "e" with a combining acute.
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
        if (U_SUCCESS(status)) {
            haystack = nfc->normalize(haystack, status);
            needle = nfc->normalize(needle, status);
        }
    }
    if (options & kCaseInsensitiveSearch) {
        haystack.foldCase();
        needle.foldCase();
    }
    if (needle.isEmpty()) return 0;
    size_t count = 0;
    int32_t pos = 0;
    while ((pos = haystack.indexOf(needle, pos)) >= 0) {
        ++count;
        pos += needle.length();
    }
    return count;
}

std::string stringByStrippingHTMLTags(std::string_view text) {
    // Removing the leftmost tag and searching again from the start never finds
    // a tag before the removed one's place (any such tag would have been the
    // leftmost), so one pass that replaces each match in turn gives the same
    // text as the repeated search, in linear time.
    static const std::unique_ptr<icu::RegexPattern> pattern = [] {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError{};
        std::unique_ptr<icu::RegexPattern> p(
            icu::RegexPattern::compile(icu::UnicodeString(u"<[^>]+>"), 0, parseError, status));
        return U_SUCCESS(status) ? std::move(p) : nullptr;
    }();
    if (!pattern) return std::string(text);
    icu::UnicodeString u = text::toUnicode(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(u, status));
    if (U_FAILURE(status)) return std::string(text);
    icu::UnicodeString stripped = matcher->replaceAll(icu::UnicodeString(), status);
    return U_SUCCESS(status) ? text::toUtf8(stripped) : std::string(text);
}

std::string stringReplacingHtmlSpecialCharacters(std::string_view text) {
    // Applied in this order, so "&amp;lt;" becomes "&lt;" and then "<".
    static constexpr std::pair<std::string_view, std::string_view> kEntities[] = {
        {"&quot;", "\""},      {"&amp;", "&"},        {"&apos;", "'"},       {"&lt;", "<"},
        {"&gt;", ">"},         {"&nbsp;", " "},       {"&copy;", "©"},       {"&reg;", "®"},
        {"&circ;", "^"},       {"&tilde;", "~"},      {"&ndash;", "-"},      {"&mdash;", "\u2014"},
        {"&lsquo;", "\u2018"}, {"&rsquo;", "\u2019"}, {"&sbquo;", "\u201A"}, {"&ldquo;", "\u201C"},
        {"&rdquo;", "\u201D"}, {"&euro;", "€"},       {"&trade;", "™"},      {"&permil;", "‰"},
        {"&#34;", "\""},       {"&#38;", "&"},        {"&#39;", "'"},        {"&#60;", "<"},
        {"&#62;", ">"},        {"&#160;", " "},       {"&#169;", "©"},       {"&#174;", "®"},
        {"&#710;", "^"},       {"&#732;", "~"},       {"&#8211;", "-"},      {"&#8212;", "\u2014"},
        {"&#8216;", "\u2018"}, {"&#8217;", "\u2019"}, {"&#8218;", "\u201A"}, {"&#8220;", "\u201C"},
        {"&#8221;", "\u201D"}, {"&#8364;", "€"},      {"&#8482;", "™"},      {"&#8240;", "‰"},
    };
    static_assert(std::size(kEntities) == 40);
    std::string out(text);
    for (const auto& [entity, character] : kEntities) replaceAll(out, entity, character);
    return out;
}

std::string stringReplacingInvlidFileNameCharacters(std::string_view text) {
    // ASCII bytes never occur inside a multi-byte UTF-8 sequence.
    static constexpr std::string_view kInvalid = "\\:*?\"<>|/";
    std::string out(text);
    for (char& c : out) {
        if (kInvalid.find(c) != std::string_view::npos) c = '_';
    }
    return out;
}

std::optional<std::string> semiShapedStringWithOptions(std::string_view text, unsigned options) {
    return convertUnits(text, [options](char16_t& c) {
        if (c == 0x3000) {
            if (!(options & kShapeSymbols)) return false;
            c = 0x0020;
            return true;
        }
        if (c < 0xFF01 || c > 0xFF5E) return false;
        bool alphanumeric = (c >= 0xFF10 && c <= 0xFF19) || (c >= 0xFF21 && c <= 0xFF3A) ||
                            (c >= 0xFF41 && c <= 0xFF5A);
        if (!(options & (alphanumeric ? kShapeAlphanumeric : kShapeSymbols))) return false;
        c = char16_t(c - 0xFEE0);
        return true;
    });
}

std::optional<std::string> fullShapedStringWithOptions(std::string_view text, unsigned options) {
    return convertUnits(text, [options](char16_t& c) {
        if (c == 0x0020) {
            if (!(options & kShapeSymbols)) return false;
            c = 0x3000;
            return true;
        }
        if (c < 0x0021 || c > 0x007E) return false;
        bool alphanumeric =
            (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
        if (!(options & (alphanumeric ? kShapeAlphanumeric : kShapeSymbols))) return false;
        c = char16_t(c + 0xFEE0);
        return true;
    });
}

std::optional<std::string> traditionalChineseString(std::string_view text) {
    return convertHan(text, traditionalTable);
}

std::optional<std::string> simplifiedChineseString(std::string_view text) {
    return convertHan(text, simplifiedTable);
}

std::optional<std::string> hiraganaString(std::string_view text) {
    return convertUnits(text, [](char16_t& c) {
        if (c < 0x30A1 || c > 0x30F6) return false;
        c = char16_t(c - 0x60);
        return true;
    });
}

std::optional<std::string> katakanaString(std::string_view text) {
    return convertUnits(text, [](char16_t& c) {
        if (c < 0x3041 || c > 0x3096) return false;
        c = char16_t(c + 0x60);
        return true;
    });
}

Bytes hexToData(std::string_view text) {
    std::u16string units = text::toUtf16(text);
    Bytes out;
    for (size_t i = 0; i + 1 < units.size(); i += 2) {
        // Each pair is scanned like a number: leading blanks skipped, digits
        // read up to the first other character.
        size_t j = i;
        const size_t end = i + 2;
        while (j < end && isUnvisible(units[j])) ++j;
        unsigned value = 0;
        for (; j < end && hexValue(units[j]) >= 0; ++j)
            value = value * 16 + unsigned(hexValue(units[j]));
        out.push_back(uint8_t(value & 0xFF));
    }
    return out;
}

std::string stringByTrimmingUnvisibleChar(std::string_view text) {
    icu::UnicodeString u = text::toUnicode(text);
    int32_t start = 0;
    int32_t end = u.length();
    while (start < end && isUnvisible(u.char32At(start))) start = u.moveIndex32(start, 1);
    while (end > start) {
        int32_t prev = u.moveIndex32(end, -1);
        if (!isUnvisible(u.char32At(prev))) break;
        end = prev;
    }
    return text::toUtf8(icu::UnicodeString(u, start, end - start));
}

std::string stringByReplacingNewLine(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return out;
}

std::strong_ordering unicodeCompare(std::string_view a, std::string_view b) {
    icu::UnicodeString ua = text::toUnicode(a);
    icu::UnicodeString ub = text::toUnicode(b);
    int8_t order = ua.caseCompare(ub, U_FOLD_CASE_DEFAULT);
    if (order == 0) order = ua.compare(ub);
    return order < 0   ? std::strong_ordering::less
           : order > 0 ? std::strong_ordering::greater
                       : std::strong_ordering::equal;
}

}  // namespace sx
