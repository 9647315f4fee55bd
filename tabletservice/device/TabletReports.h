#pragma once
// The byte layouts a tablet sends: its parameter string descriptors, its HID
// report descriptor and its input reports.
//
// Rules:
// - Every decoder checks the length it was given before it reads a byte, and
//   says "no" for input too short for the bytes it uses; none of them trusts
//   a length byte inside the data over the length actually received.
// - Multi-byte values are little-endian.
// - Pure functions: no state, no allocation beyond their result. They are
//   what the fuzz target drives.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// Descriptor 100.
struct TabletParameters {
    int32_t MaxWidth = 0;
    int32_t MaxHeight = 0;
    int32_t NumberOfButtons = 0;
    int32_t MaxPressure = 0;
    int32_t LinesPerInch = 0;
    friend bool operator==(const TabletParameters&, const TabletParameters&) = default;
};
std::optional<TabletParameters> DecodeParameters(std::span<const uint8_t> descriptor);
// Why the parameters cannot be used (every value is a divisor somewhere):
// MaxPressure >= 1, LinesPerInch >= 2, MaxWidth and MaxHeight >= 1; empty
// when they can.
std::string CheckParameters(const TabletParameters& parameters);

// Descriptor 110: false when too short; a digit sets `type`, any other byte
// leaves it.
bool DecodeHotCellType(std::span<const uint8_t> descriptor, int32_t& type);

// Descriptor 99: whether the model code is "U1" or "U2" (a fixed layout);
// none when too short.
std::optional<bool> DecodeFixedLayoutModel(std::span<const uint8_t> descriptor);

// Descriptor 109.
struct SwitchLayout {
    int32_t dwSwitches = 0;
    uint8_t bScroller1 = 0;
    uint8_t bScroller2 = 0;
    uint8_t bScrollDir = 0;
    uint8_t b4WaySwitches = 0;
    friend bool operator==(const SwitchLayout&, const SwitchLayout&) = default;
};
std::optional<SwitchLayout> DecodeSwitchLayout(std::span<const uint8_t> descriptor);

// Descriptor 101.
std::optional<uint8_t> DecodeOemID(std::span<const uint8_t> descriptor);

// Whether a HID report descriptor has an input, output or feature element
// on the digitizer usage page (0x0D) in report 7. A truncated item ends the
// walk with what was found before it.
bool HasPenElement(std::span<const uint8_t> reportDescriptor);

// Input reports; byte 0 is the report identifier.
struct PenReport {
    int32_t inRange = 0;
    int32_t buttons = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t pressure = 0;
    friend bool operator==(const PenReport&, const PenReport&) = default;
};
std::optional<PenReport> DecodePenReport(std::span<const uint8_t> report);

// The switch word, rearranged for the tablet (vendor 0x2179, product 0x54)
// whose switches 1-2 and 3-4 are wired the other way round.
std::optional<uint32_t> DecodeSwitchReport(std::span<const uint8_t> report, uint16_t vendor,
                                           uint16_t product);

struct MouseReport {
    int32_t buttons = 0;
    int32_t dx = 0;
    int32_t dy = 0;
    int32_t wheel = 0;
    friend bool operator==(const MouseReport&, const MouseReport&) = default;
};
std::optional<MouseReport> DecodeMouseReport(std::span<const uint8_t> report);
