#include "app/foundation/Extension/Color+HexString.h"

#include <QRgba64>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace sx {
namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Reads like a hexadecimal number scanner: leading blanks skipped, an
// optional "0x", digits up to the first other character; a value too large
// for 32 bits saturates. No digit gives 0.
uint32_t scanHex(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && isBlank(s[i])) ++i;
    if (s.size() - i > 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') &&
        hexDigit(s[i + 2]) >= 0) {
        i += 2;
    }
    uint64_t value = 0;
    for (; i < s.size() && hexDigit(s[i]) >= 0; ++i) {
        value = std::min<uint64_t>(value * 16 + uint64_t(hexDigit(s[i])), 0xFFFFFFFFull + 1);
    }
    return value > 0xFFFFFFFFull ? std::numeric_limits<uint32_t>::max() : uint32_t(value);
}

}  // namespace

std::optional<QColor> colorWithHexString(std::string_view text) {
    if (text.empty() || text.front() != '#') return std::nullopt;
    std::string digits;
    for (char c : text) {
        if (c != '#') digits.push_back(c);
    }
    uint32_t value = scanHex(digits);
    return QColor(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
}

std::optional<std::string> hexString(const QColor& color) {
    if (!color.isValid()) return std::nullopt;
    // The 16-bit components, so that a colour read from "#rrggbb" writes back
    // exactly.
    QRgba64 c = color.toRgb().rgba64();
    return hexString(c.red() / 65535.0, c.green() / 65535.0, c.blue() / 65535.0);
}

std::optional<std::string> hexString(double red, double green, double blue) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out = "#";
    for (double v : {red, green, blue}) {
        if (std::isnan(v)) return std::nullopt;
        int byte = int(std::clamp(v, 0.0, 1.0) * 255.99998474121094);
        out.push_back(kDigits[byte >> 4]);
        out.push_back(kDigits[byte & 0xF]);
    }
    return out;
}

}  // namespace sx
