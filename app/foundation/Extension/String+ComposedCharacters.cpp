// Indexing by composed character sequences (ICU's extended grapheme
// clusters), with code-unit ranges in UTF-16 units.

#include <QDebug>

#include <unicode/brkiter.h>

#include <memory>
#include <vector>

#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/Extension/TextUnits.h"

namespace sx {
namespace {

// The code-unit range of every sequence, in order.
std::vector<TextRange> sequences(const icu::UnicodeString& u) {
    std::vector<TextRange> out;
    if (u.isEmpty()) return out;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !it) {
        // Without break rules every code unit stands alone.
        for (int32_t i = 0; i < u.length(); ++i) out.push_back({size_t(i), 1});
        return out;
    }
    it->setText(u);
    int32_t start = it->first();
    // Each range starts where the previous one ended, so the ranges cover the text without gaps,
    // and utf8RangeFromUTF32Range relies on that. An "e" with a combining acute followed by "a"
    // gives {0, 2} and {2, 1}.
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
        out.push_back({size_t(start), size_t(end - start)});
    }
    return out;
}

std::vector<TextRange> sequences(std::string_view text) {
    return sequences(text::toUnicode(text));
}

std::string rangeText(const TextRange& r) {
    return "{" + std::to_string(r.location) + ", " + std::to_string(r.length) + "}";
}

bool contains(const TextRange& r, size_t index) {
    return index >= r.location && index < r.end();
}

}  // namespace

// Each call splits the whole text again, as do the functions below, so calling them in a loop over
// the indexes costs quadratic time.
size_t characterCount(std::string_view text) {
    return sequences(text).size();
}

std::optional<TextRange> rangeOfStringAtUTF32Index(std::string_view text, size_t index) {
    std::vector<TextRange> all = sequences(text);
    if (index >= all.size()) return std::nullopt;
    return all[index];
}

std::optional<TextRange> utf8RangeFromUTF32Range(std::string_view text, TextRange range) {
    std::vector<TextRange> all = sequences(text);
    // Subtracting after the first test has passed keeps the unsigned arithmetic from wrapping,
    // even for huge lengths. An empty range just behind the last sequence is accepted.
    if (range.location > all.size() || range.length > all.size() - range.location)
        return std::nullopt;
    size_t start = 0;
    if (range.location > 0) {
        // The start is the end of the sequence before. In "a😀b" the range {1, 1} starts at 1, its
        // last sequence ends at 3, and the result is {1, 2}.
        const TextRange& before = all[range.location - 1];
        start = before.end();
        qDebug().noquote() << QString::fromStdString("utf8Location:" + std::to_string(start) +
                                                     " tempRange:" + rangeText(before));
    }
    // An empty range has no last sequence; without this return, {0, 0} would index before the
    // first element.
    if (range.length == 0) return TextRange{start, 0};
    const TextRange& last = all[range.location + range.length - 1];
    qDebug().noquote() << QString::fromStdString(
        "utf8Length:" + std::to_string(last.end() - start) + " tempRange:" + rangeText(last));
    return TextRange{start, last.end() - start};
}

std::string substringWithUTF32Range(std::string_view text, TextRange range) {
    auto units = utf8RangeFromUTF32Range(text, range);
    // A range outside the text and an empty range both give an empty text, so callers cannot tell
    // them apart.
    if (!units) return {};
    icu::UnicodeString u = text::toUnicode(text);
    return text::toUtf8(icu::UnicodeString(u, int32_t(units->location), int32_t(units->length)));
}

std::optional<size_t> utf32IndexFromUTF8Index(std::string_view text, size_t codeUnitIndex) {
    icu::UnicodeString u = text::toUnicode(text);
    std::optional<size_t> result;
    size_t counter = 0;
    // The counter holds the index given to the current sequence. In "😀a" the emoji raises it from
    // 0 to 1, so code unit 2 gives 1.
    for (const TextRange& r : sequences(u)) {
        bool thai = false;
        for (size_t i = r.location; i < r.end() && !thai; ++i) {
            thai = isThaiCharacter(char16_t(u.charAt(int32_t(i))));
        }
        if (thai) {
            // Thai advances by code units: a consonant with one vowel sign adds 2, so a Latin
            // letter after it at the start of a text gets index 2.
            counter += r.length;
            if (contains(r, codeUnitIndex)) result = codeUnitIndex;
        } else {
            if (contains(r, codeUnitIndex)) result = counter;
            ++counter;
        }
    }
    return result;
}

std::optional<std::string> swapedStringFromIndex(std::string_view text, size_t from, size_t to) {
    icu::UnicodeString u = text::toUnicode(text);
    std::vector<TextRange> all = sequences(u);
    if (from >= all.size() || to >= all.size()) return std::nullopt;
    icu::UnicodeString out;
    for (size_t i = 0; i < all.size(); ++i) {
        // The ranges stay in place and just their sources are exchanged, so sequences of unequal
        // length need no shifting: "a😀b" with 0 and 2 gives "b😀a". Equal indexes reproduce the
        // text.
        size_t source = i == from ? to : i == to ? from : i;
        out.append(u, int32_t(all[source].location), int32_t(all[source].length));
    }
    return text::toUtf8(out);
}

}  // namespace sx
