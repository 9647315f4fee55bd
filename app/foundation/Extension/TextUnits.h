#pragma once
// Internal helpers of the text categories: the UTF-8 texts of the program
// seen as the UTF-16 code units that the character tests and code-unit
// indexes are defined on. Not part of the public interface.

#include <unicode/unistr.h>

#include <string>
#include <string_view>

namespace sx::text {

// Malformed UTF-8 reads as U+FFFD per bad sequence.
inline icu::UnicodeString toUnicode(std::string_view utf8) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

inline std::u16string toUtf16(std::string_view utf8) {
    icu::UnicodeString u = toUnicode(utf8);
    return std::u16string(u.getBuffer(), static_cast<size_t>(u.length()));
}

inline std::string toUtf8(const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}

// A lone surrogate becomes U+FFFD.
inline std::string toUtf8(std::u16string_view u16) {
    return toUtf8(icu::UnicodeString(u16.data(), static_cast<int32_t>(u16.size())));
}

}  // namespace sx::text
