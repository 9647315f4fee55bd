#pragma once
// Interface colours written as "#" and six hexadecimal digits.

#include <QColor>

#include <optional>
#include <string>
#include <string_view>

namespace sx {

// An opaque colour from "#rrggbb" (either case). Every "#" in the text is
// dropped and the rest read as one number up to the first character that is
// not a hexadecimal digit: "#" alone is black, "#FFF" is 0x000FFF, "#12#34"
// is 0x001234, of eight digits the top two are ignored, and a number past 32
// bits reads as white. No colour for a text that does not begin with "#".
std::optional<QColor> colorWithHexString(std::string_view text);

// "#rrggbb" in lower case; alpha is not written. No text for an invalid colour.
std::optional<std::string> hexString(const QColor& color);

// The same from components 0 to 1 (clamped): each is multiplied by just
// under 256 and truncated, so 0.5 gives "7f" and 1 gives "ff". No text when
// a component is not a number.
std::optional<std::string> hexString(double red, double green, double blue);

}  // namespace sx
