#pragma once
// The writing board's HID input report: 12 bytes, little-endian.
//
// Rules:
// - decode() checks the length before it reads a byte; a report of any
//   other length, another identifier or an unknown status is refused with a
//   warning naming why, and yields nothing.
// - Board units: x 0..42000 across, y 0..29600 down from the top edge,
//   pressure 0..8191. Values are passed on as the board sent them.
// - Pure code: no state, any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <variant>

namespace sx {

// Byte 1 of a pen report.
enum class Q9PenStatus : uint8_t {
    OutOfRange = 0x00,
    Hover = 0x80,
    TipDown = 0x81,
    Barrel1 = 0x82,
    Barrel1TipDown = 0x83,
    Barrel2 = 0x84,
    Barrel2TipDown = 0x85,
};

// The mask of a key report; 0 when no key is held.
enum Q9BoardKey : uint32_t {
    Q9BoardKeyA = 0x100,
    Q9BoardKeyB = 0x200,
    Q9BoardKeyClear = 0x1000,
};

inline constexpr std::size_t kQ9ReportLength = 12;
inline constexpr uint8_t kQ9ReportId = 8;
inline constexpr uint8_t kQ9KeyStatus = 0xE0;
inline constexpr double kQ9MaxX = 42000;
inline constexpr double kQ9MaxY = 29600;
inline constexpr double kQ9MaxPressure = 8191;

struct Q9PenReport {
    Q9PenStatus status = Q9PenStatus::OutOfRange;
    uint16_t x = 0;
    uint16_t y = 0;
    uint16_t pressure = 0;
    friend bool operator==(const Q9PenReport&, const Q9PenReport&) = default;
};

struct Q9KeyReport {
    uint32_t mask = 0;
    friend bool operator==(const Q9KeyReport&, const Q9KeyReport&) = default;
};

struct Q9BoardReport {
    std::variant<Q9PenReport, Q9KeyReport> content;

    static std::optional<Q9BoardReport> decode(std::span<const uint8_t> bytes);
};

// The tip touches the board in these states, whatever the barrel buttons do.
bool q9TipDown(Q9PenStatus status);
// The pen is near enough for the board to report where it is.
bool q9InRange(Q9PenStatus status);

}  // namespace sx
