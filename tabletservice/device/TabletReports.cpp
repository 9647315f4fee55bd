/*
 * Turns raw descriptor and report bytes into small structs, one independent decoder per layout.
 * Each decoder checks the length, and for input reports also the identifier in byte 0, before it
 * picks out fields. CheckParameters is the second step after DecodeParameters, which accepts any
 * values. HasPenElement is the exception in form: it walks a whole HID report descriptor and
 * tracks parser state as it goes.
 */
#include "tabletservice/device/TabletReports.h"

#include <vector>

namespace {

// Does no bounds check: the caller must have made sure that at + 1 is inside the span.
int32_t u16(std::span<const uint8_t> b, size_t at) {
    return int32_t(b[at] | (b[at + 1] << 8));
}

}  // namespace

std::optional<TabletParameters> DecodeParameters(std::span<const uint8_t> d) {
    if (d.size() < 12) return std::nullopt;
    // Bytes 0 and 1 are the string descriptor's own length and type, so the values start at byte
    // 2.
    return TabletParameters{u16(d, 2), u16(d, 4), u16(d, 6), u16(d, 8), u16(d, 10)};
}

std::string CheckParameters(const TabletParameters& p) {
    if (p.MaxPressure < 1) return "its highest pressure is " + std::to_string(p.MaxPressure);
    if (p.LinesPerInch < 2) return "its resolution is " + std::to_string(p.LinesPerInch) + " lpi";
    if (p.MaxWidth < 1 || p.MaxHeight < 1)
        return "its size is " + std::to_string(p.MaxWidth) + " x " + std::to_string(p.MaxHeight);
    return {};
}

bool DecodeHotCellType(std::span<const uint8_t> d, int32_t& type) {
    if (d.size() < 3) return false;
    // A non-digit still returns true and leaves the caller's value standing.
    if (d[2] >= '0' && d[2] <= '9') type = d[2] - '0';
    return true;
}

std::optional<bool> DecodeFixedLayoutModel(std::span<const uint8_t> d) {
    if (d.size() < 6) return std::nullopt;
    // Characters are 16-bit units, so the high byte of each must be zero to match.
    return u16(d, 2) == 'U' && (u16(d, 4) == '1' || u16(d, 4) == '2');
}

std::optional<SwitchLayout> DecodeSwitchLayout(std::span<const uint8_t> d) {
    if (d.size() < 6) return std::nullopt;
    const uint8_t a = d[4];
    const uint8_t b = d[5];
    SwitchLayout l;
    // For a = 0xE8 this gives dwSwitches 8, bScrollDir 1 and bScroller1 0x81; with bit 0x80 clear,
    // bScroller1 stays 0.
    l.dwSwitches = a & 0x1F;
    l.bScrollDir = (a & 0x40) ? 1 : 0;
    if (a & 0x80) l.bScroller1 = (a & 0x20) ? 0x81 : 1;
    l.b4WaySwitches = (b & 0x08) ? 1 : 0;
    if (b & 0x20) l.bScroller2 = (b & 0x10) ? 0x81 : 1;
    return l;
}

std::optional<uint8_t> DecodeOemID(std::span<const uint8_t> d) {
    if (d.size() < 3) return std::nullopt;
    return d[2];
}

bool HasPenElement(std::span<const uint8_t> r) {
    struct Globals {
        uint32_t usagePage = 0;
        uint32_t reportID = 0;
    };
    Globals globals;
    std::vector<Globals> stack;
    bool extendedDigitizerUsage = false;  // a 32-bit usage carries its own page
    size_t at = 0;
    while (at < r.size()) {
        const uint8_t prefix = r[at];
        if (prefix == 0xFE) {  // a long item: its size, its tag, its data
            if (at + 2 >= r.size()) break;
            at += 3 + size_t(r[at + 1]);
            continue;
        }
        // A size code of 3 means four data bytes; the other codes are the byte count itself.
        const size_t size = (prefix & 3) == 3 ? 4 : (prefix & 3);
        if (at + 1 + size > r.size()) break;
        uint32_t value = 0;
        for (size_t i = 0; i < size; ++i) value |= uint32_t(r[at + 1 + i]) << (8 * i);
        const int type = (prefix >> 2) & 3;
        const int tag = prefix >> 4;
        if (type == 1) {  // global
            if (tag == 0) globals.usagePage = value;
            if (tag == 8) globals.reportID = value;
            // Push and pop save and restore the globals. The depth limit keeps a hostile or broken
            // descriptor from growing the stack without end.
            if (tag == 10 && stack.size() < 64) stack.push_back(globals);
            if (tag == 11 && !stack.empty()) {
                globals = stack.back();
                stack.pop_back();
            }
        } else if (type == 2) {  // local
            if (tag == 0 && size == 4 && (value >> 16) == 0x0D) extendedDigitizerUsage = true;
        } else if (type == 0) {  // main
            const bool element = tag == 8 || tag == 9 || tag == 11;
            // The bytes 05 0D 85 07 81 02 set the usage page to 0x0D and the report to 7, then
            // declare an input, so the answer is true.
            if (element && globals.reportID == 7 &&
                (globals.usagePage == 0x0D || extendedDigitizerUsage))
                return true;
            extendedDigitizerUsage = false;  // locals end with every main item
        }
        at += 1 + size;
    }
    return false;
}

std::optional<PenReport> DecodePenReport(std::span<const uint8_t> r) {
    if (r.size() < 8 || r[0] != 7) return std::nullopt;
    // Bit 0x40 means out of range, hence the inversion: 0x01 is in range with button bit 0 set,
    // 0x41 is the same out of range.
    return PenReport{(r[1] & 0x40) ? 0 : 1, r[1] & 0x0F, u16(r, 2), u16(r, 4), u16(r, 6)};
}

std::optional<uint32_t> DecodeSwitchReport(std::span<const uint8_t> r, uint16_t vendor,
                                           uint16_t product) {
    if (r.size() < 5 || r[0] != 6) return std::nullopt;
    uint32_t word =
        uint32_t(r[1]) | (uint32_t(r[2]) << 8) | (uint32_t(r[3]) << 16) | (uint32_t(r[4]) << 24);
    if (vendor == 0x2179 && product == 0x54) {
        // Swaps bits 1-2 with bits 3-4 and keeps the rest: a word of 0x02 becomes 0x08.
        const uint32_t low = (word >> 1) & 3;
        const uint32_t high = (word >> 3) & 3;
        word = (word & ~uint32_t(0x1E)) | (high << 1) | (low << 3);
    }
    return word;
}

std::optional<MouseReport> DecodeMouseReport(std::span<const uint8_t> r) {
    if (r.size() < 5 || r[0] != 8) return std::nullopt;
    // The int8_t casts restore the sign, so 0xFF is a movement of -1.
    return MouseReport{r[1] & 0x07, int8_t(r[2]), int8_t(r[3]), int8_t(r[4])};
}
