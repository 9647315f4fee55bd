#pragma once
// Text operations used across the program: localized texts, identifiers, and a
// small text library (script tests, entity replacement, width, Chinese and
// kana conversion, indexing by composed characters).
//
// Texts are UTF-8. Wherever an operation speaks of a code unit, a code-unit
// index or a code-unit range, it means the UTF-16 code units of the text:
// the character tests and the composed-character indexes are defined on
// them, so "aé😀" has 4 code units (the emoji takes two).

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Geometry.h"
#include "platform/PropertyValue.h"

namespace sx {

class StringsBundle;

// --- Localization ----------------------------------------------------------

// The translation of `key` from the default table ("Localizable") of the
// program's strings; the key itself when no table has it.
std::string localized(std::string_view key);

// The same from the named table (e.g. "VXCameraView").
std::string localizedFromTable(std::string_view key, std::string_view table);

// The same from the given bundle, ignoring the user-defined language.
std::string localizedFromTable(std::string_view key, std::string_view table,
                               const StringsBundle& bundle);

// Names a language folder of the program's strings ("fr" for "fr.lproj") that
// every later lookup uses instead of the automatic choice. Empty restores the
// automatic choice. A name that is not a plain folder name is ignored by the
// lookups.
void setUserDefinedLanguage(std::string_view language);

// A message made from a format: each "%@" takes the next argument, in
// order, as plain text (a "%@" inside an argument stays as it is); "%@"s
// beyond the arguments stay too.
std::string stringWithArguments(std::string format, const std::vector<std::string>& arguments);

// --- Identifiers and plain texts -------------------------------------------

// A new random UUID as 36 lower-case characters (8-4-4-4-12 hexadecimal
// digits); empty when none can be made.
std::string GUID();

// True only for exactly what GUID() makes: 36 characters, lower-case
// hexadecimal digits and hyphens at positions 8, 13, 18 and 23. File names
// built from identifiers accept nothing else.
bool isStrictGuid(std::string_view text);

std::string stringWithInteger(int64_t value);   // "-12"
std::string stringWithPoint(Point p);           // "(x:1.000000 y:2.000000)"
std::string stringWithRect(const Rect& r);      // "(x:%f y:%f w:%f h:%f)"
std::string stringWithSize(Size s);             // "(w:%f h:%f)"
std::string stringWithData(const Bytes& data);  // "0AFF", upper case, no separators

// --- Character classes (one UTF-16 code unit) -------------------------------

bool isAlphabetCharacter(char16_t c);  // A-Z, a-z, 1-9 (not 0)
bool isCJKCharacter(char16_t c);
bool isThaiCharacter(char16_t c);
bool isKoreanCharacter(char16_t c);
bool isInvalidCharacter(char16_t c);  // U+FFFF
bool isSymbolCharacter(char16_t c);

// --- Tests on a text (all false for an empty text) --------------------------

bool isCJK(std::string_view text);
bool isThai(std::string_view text);
bool hasKorean(std::string_view text);
bool hasJapanese(std::string_view text);  // kana U+3040-U+30FF
bool hasInvalidCharacter(std::string_view text);

// Whole-text regular-expression tests.
bool isEmail(std::string_view text);
bool isGUID(std::string_view text);  // any case, optional braces
bool isURL(std::string_view text);

// --- Conversions -------------------------------------------------------------

// Compare options, with the values the stored options of the program use.
enum StringCompareOptions : unsigned {
    kCaseInsensitiveSearch = 1,
    kLiteralSearch = 2,  // compare code units; otherwise canonically equal forms match
};

// Non-overlapping occurrences of `target`; 0 for an empty target.
size_t countOccurencesOf(std::string_view text, std::string_view target, unsigned options);

// Removes every "<...>" tag (regular expression "<[^>]+>").
std::string stringByStrippingHTMLTags(std::string_view text);

// The 40 HTML entity replacements, one after the other in a fixed order.
std::string stringReplacingHtmlSpecialCharacters(std::string_view text);

// Each of \ : * ? " < > | / becomes "_".
std::string stringReplacingInvlidFileNameCharacters(std::string_view text);

// Option bits of the width conversions.
enum ShapeOptions : unsigned {
    kShapeAlphanumeric = 1,  // digits and Latin letters
    kShapeSymbols = 2,       // other printable ASCII and the blank
};

// Full width to half width and back; no value for an empty text.
std::optional<std::string> semiShapedStringWithOptions(std::string_view text, unsigned options);
std::optional<std::string> fullShapedStringWithOptions(std::string_view text, unsigned options);

// Simplified to traditional Chinese and back, one character at a time over
// U+4E00-U+9FA5; no value for an empty text.
std::optional<std::string> traditionalChineseString(std::string_view text);
std::optional<std::string> simplifiedChineseString(std::string_view text);

// Katakana U+30A1-U+30F6 to hiragana and hiragana U+3041-U+3096 to katakana;
// no value for an empty text.
std::optional<std::string> hiraganaString(std::string_view text);
std::optional<std::string> katakanaString(std::string_view text);

// Bytes from pairs of hexadecimal digits ("0a1" gives 0x0A; an odd last
// character is ignored). Each pair is read like a number: a leading blank
// is skipped and reading stops at the first character that is not a
// hexadecimal digit, so " a" gives 0x0A, "a " 0x0A and "g1" 0.
Bytes hexToData(std::string_view text);

// White space and line breaks removed at both ends.
std::string stringByTrimmingUnvisibleChar(std::string_view text);

// Every CR and every LF becomes one blank (so CR LF becomes two).
std::string stringByReplacingNewLine(std::string_view text);

// Case-insensitive code-unit order; texts that differ only in case are
// ordered case-sensitively, so only identical texts are equal.
std::strong_ordering unicodeCompare(std::string_view a, std::string_view b);

// --- Composed characters ------------------------------------------------------
// A "UTF32 index" counts composed character sequences (what the user sees as
// one character: a letter with its combining marks, an emoji sequence); a
// "UTF8 index" or range counts UTF-16 code units (see the top of this file).

struct TextRange {
    size_t location = 0;
    size_t length = 0;
    size_t end() const { return location + length; }
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

size_t characterCount(std::string_view text);

// The code-unit range of the sequence at `index`; none past the end.
std::optional<TextRange> rangeOfStringAtUTF32Index(std::string_view text, size_t index);

// The code-unit range covering the sequences of `range`; none when the range
// does not lie within characterCount(text).
std::optional<TextRange> utf8RangeFromUTF32Range(std::string_view text, TextRange range);

// The text of those sequences; empty when the range does not lie within the text.
std::string substringWithUTF32Range(std::string_view text, TextRange range);

// The index of the sequence holding the code unit at `codeUnitIndex`; none
// when no sequence holds it. A sequence with Thai in it counts one per code
// unit, and an index inside it is given back unchanged.
std::optional<size_t> utf32IndexFromUTF8Index(std::string_view text, size_t codeUnitIndex);

// The text with the sequences at the two indexes exchanged; none when either
// index is not below characterCount(text).
std::optional<std::string> swapedStringFromIndex(std::string_view text, size_t from, size_t to);

}  // namespace sx
