/*
 * Decodes the board's string descriptors into parameters and text. Both parsers start with
 * claimedBytes(), which checks the header and cuts the span to the claimed length, so the offsets
 * read afterwards stay inside what arrived. A refusal is logged where it is found and passed up as
 * an empty optional.
 */
#include "app/shell/Q9HardwareService/TabletParameters.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>

namespace sx {

namespace {

constexpr uint8_t kStringDescriptorType = 3;
// The last byte read is the key count at offset 13, hence 14.
constexpr std::size_t kParametersLength = 14;
constexpr std::size_t kTextCharacters = 34;

// The bytes both sent and claimed, or nothing (with the warning) when the
// header is not that of a string descriptor of at least `least` bytes.
std::optional<std::span<const uint8_t>> claimedBytes(std::span<const uint8_t> descriptor,
                                                     std::size_t least, const char* what) {
    // Comes first because the checks below read bytes 0 and 1.
    if (descriptor.size() < 2) {
        qWarning("writing board: the %s descriptor is refused: %zu bytes, too short for a header",
                 what, descriptor.size());
        return std::nullopt;
    }
    const std::size_t claimed = descriptor[0];
    if (descriptor[1] != kStringDescriptorType) {
        qWarning("writing board: the %s descriptor is refused: type %u, not a string", what,
                 unsigned(descriptor[1]));
        return std::nullopt;
    }
    if (claimed > descriptor.size()) {
        qWarning("writing board: the %s descriptor is refused: it claims %zu bytes, %zu arrived",
                 what, claimed, descriptor.size());
        return std::nullopt;
    }
    // Both callers ask for at least 2, so a claim of 0 or 1 ends here and the result includes the
    // whole header.
    if (claimed < least) {
        qWarning("writing board: the %s descriptor is refused: %zu bytes, at least %zu needed",
                 what, claimed, least);
        return std::nullopt;
    }
    // Bytes past the claim are cut off: 18 arrived with a claim of 14 gives 14.
    return descriptor.first(claimed);
}

uint32_t littleEndian(std::span<const uint8_t> bytes) {
    uint32_t value = 0;
    // Goes from the last byte to the first, so 0x10 0xA4 0x00 builds 0, 0xA4, then 0xA410, or
    // 42000. Up to four bytes fit the result.
    for (std::size_t i = bytes.size(); i-- > 0;) value = (value << 8) | bytes[i];
    return value;
}

}  // namespace

std::optional<TABLET> parseTabletDescriptor(std::span<const uint8_t> descriptor) {
    const auto bytes = claimedBytes(descriptor, kParametersLength, "parameters");
    if (!bytes) return std::nullopt;
    TABLET tablet;
    tablet.hid_maxX = littleEndian(bytes->subspan(2, 3));
    tablet.hid_maxY = littleEndian(bytes->subspan(5, 3));
    tablet.hid_maxPressure = littleEndian(bytes->subspan(8, 2));
    tablet.hid_PenButtonNum = (*bytes)[12];
    tablet.hid_HotKeyNum = (*bytes)[13];
    // A zero button or key count is accepted; only the extents and the pressure range must be
    // nonzero.
    if (tablet.hid_maxX == 0 || tablet.hid_maxY == 0 || tablet.hid_maxPressure == 0) {
        qWarning("writing board: the parameters descriptor is refused: an extent of 0 (%s)",
                 describeTablet(tablet).c_str());
        return std::nullopt;
    }
    return tablet;
}

std::optional<std::string> parseTabletText(std::span<const uint8_t> descriptor) {
    const auto bytes = claimedBytes(descriptor, 2, "text");
    if (!bytes) return std::nullopt;
    if (bytes->size() % 2 != 0) {
        qWarning("writing board: the text descriptor is refused: %zu bytes, not whole characters",
                 bytes->size());
        return std::nullopt;
    }
    std::u16string text;
    // A claim of 2 skips the loop and gives an empty string, which is not a refusal. Text past 34
    // units is cut without a warning, and NULs are trimmed only from the end, so one in the middle
    // stays.
    for (std::size_t i = 2; i + 1 < bytes->size() && text.size() < kTextCharacters; i += 2)
        text.push_back(char16_t((*bytes)[i] | ((*bytes)[i + 1] << 8)));
    while (!text.empty() && text.back() == u'\0') text.pop_back();
    return QString::fromStdU16String(text).toStdString();
}

std::string describeTablet(const TABLET& tablet) {
    char line[160];
    // The extents are whole numbers of at most 24 bits when parsed, so the casts to long lose
    // nothing.
    std::snprintf(line, sizeof line, "maxX:%ld,maxY:%ld,maxPressure:%ld,penButton:%d,hotKey:%d",
                  long(tablet.hid_maxX), long(tablet.hid_maxY), long(tablet.hid_maxPressure),
                  tablet.hid_PenButtonNum, tablet.hid_HotKeyNum);
    return line;
}

}  // namespace sx
