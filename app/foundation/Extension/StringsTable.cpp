/*
 * Parses the text of a string table in one forward pass. The Reader keeps a single cursor, pos_,
 * which every helper moves on; read() alternates between skipping blanks and comments and taking a
 * key, an optional value and the closing semicolon. The first error ends the parse, and the
 * entries read so far are dropped. Error messages take their line number from where the cursor
 * stopped.
 */
#include "app/foundation/Extension/StringsTable.h"

#include <cstdint>

namespace sx {
namespace {

class Reader {
public:
    explicit Reader(std::string_view text) : s_(text) {
        // A leading UTF-8 byte order mark is stepped over; its bytes would otherwise be taken for
        // the start of the first key and rejected.
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    }

    // Whenever skipSpaceAndComments returns true, pos_ is inside the text, and that is what makes
    // the direct s_[pos_] accesses below valid. Keep such a call between reading a token and
    // looking at the next character.
    std::optional<StringsTable> read(std::string* error) {
        StringsTable table;
        while (skipSpaceAndComments()) {
            std::string key, value;
            if (!readString(key)) return fail(error, "a key was expected");
            if (!skipSpaceAndComments()) return fail(error, "the entry is not finished");
            if (s_[pos_] == '=') {
                ++pos_;
                if (!skipSpaceAndComments() || !readString(value)) {
                    return fail(error, "a value was expected");
                }
                if (!skipSpaceAndComments()) return fail(error, "\";\" was expected");
            } else {
                // A key without "=" must be followed directly by the semicolon: "OK"; stores OK
                // under OK, while two bare words in a row fail at the check below.
                value = key;
            }
            if (s_[pos_] != ';') return fail(error, "\";\" was expected");
            ++pos_;
            table.insert_or_assign(std::move(key), std::move(value));
        }
        // The loop ends both at the end of the text and in an unclosed comment; failed_ tells them
        // apart. Inside an entry, the entry's own message is reported instead.
        if (failed_) return fail(error, "a comment is not closed");
        return table;
    }

private:
    std::optional<StringsTable> fail(std::string* error, const char* what) {
        if (error) *error = "line " + std::to_string(line()) + ": " + what;
        return std::nullopt;
    }

    size_t line() const {
        size_t n = 1;
        for (size_t i = 0; i < pos_ && i < s_.size(); ++i) n += s_[i] == '\n';
        return n;
    }

    // False at the end of the text (or in an unclosed comment).
    bool skipSpaceAndComments() {
        while (pos_ < s_.size()) {
            char c = s_[pos_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++pos_;
            } else if (s_.substr(pos_, 2) == "//") {
                size_t nl = s_.find('\n', pos_);
                pos_ = nl == std::string_view::npos ? s_.size() : nl + 1;
            } else if (s_.substr(pos_, 2) == "/*") {
                size_t close = s_.find("*/", pos_ + 2);
                if (close == std::string_view::npos) {
                    failed_ = true;
                    pos_ = s_.size();
                    return false;
                }
                pos_ = close + 2;
            } else {
                return true;
            }
        }
        return false;
    }

    // The slash is a word character, so "a//b" is one bare word; a comment is recognized only
    // where a token could begin.
    static bool isBareChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '$' || c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
    }

    // Appends to out, which the caller passes in empty. A bare word needs at least one character,
    // whereas a quoted string may be empty and may run over several lines.
    bool readString(std::string& out) {
        if (pos_ >= s_.size()) return false;
        if (s_[pos_] != '"') {
            size_t start = pos_;
            while (pos_ < s_.size() && isBareChar(s_[pos_])) ++pos_;
            out.assign(s_.substr(start, pos_ - start));
            return pos_ > start;
        }
        ++pos_;
        while (pos_ < s_.size()) {
            char c = s_[pos_++];
            if (c == '"') return true;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (pos_ >= s_.size()) return false;
            char e = s_[pos_++];
            switch (e) {
                case 'n':
                    out.push_back('\n');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case 'U':
                case 'u':
                    if (!readUnicodeEscape(out)) return false;
                    break;
                default:
                    out.push_back(e);
                    break;  // \" \\ \' and any other character as itself
            }
        }
        return false;  // no closing quote
    }

    bool readHex4(uint32_t& v) {
        // pos_ never exceeds the size here, so the unsigned subtraction cannot wrap.
        if (s_.size() - pos_ < 4) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) {
            char c = s_[pos_++];
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= uint32_t(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    // Turns one escape, or a surrogate pair of two, into UTF-8. A low surrogate first, or a high
    // one without its partner, fails the whole table.
    bool readUnicodeEscape(std::string& out) {
        uint32_t cp = 0;
        if (!readHex4(cp)) return false;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            uint32_t low = 0;
            if (s_.substr(pos_, 2) != "\\U" && s_.substr(pos_, 2) != "\\u") return false;
            pos_ += 2;
            if (!readHex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            // For \UD83D\UDE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        // The code point's size picks one to four bytes; 0xE9 takes two, 0xC3 and 0xA9.
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
        return true;
    }

    std::string_view s_;
    size_t pos_ = 0;
    bool failed_ = false;
};

}  // namespace

std::optional<StringsTable> parseStringsTable(std::string_view text, std::string* error) {
    return Reader(text).read(error);
}

}  // namespace sx
