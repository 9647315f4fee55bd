#pragma once
// The writing board's parameters and texts, as its string descriptors give
// them.
//
// Rules:
// - A descriptor is what the device sent: byte 0 its length, byte 1 its type
//   (3, a string). The parsers read only bytes that were both sent and lie
//   within the length the descriptor claims; anything shorter, of another
//   type or with impossible values is refused with a warning naming why,
//   and yields nothing.
// - The parameters are logged, not used: the mapping works with the board's
//   fixed extent (Q9BoardReport.h).
// - Pure code: no state, any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace sx {

// Descriptor 200: bytes 2-4 maxX and 5-7 maxY (24-bit, least significant
// byte first), 8-9 maxPressure, 12 the pen's buttons, 13 the board's keys.
struct TABLET {
    double hid_maxX = 0;
    double hid_maxY = 0;
    double hid_maxPressure = 0;
    int32_t hid_PenButtonNum = 0;
    int32_t hid_HotKeyNum = 0;
    friend bool operator==(const TABLET&, const TABLET&) = default;
};

inline constexpr uint8_t kQ9ParametersDescriptor = 200;
inline constexpr uint8_t kQ9WakeDescriptor = 201;
inline constexpr uint8_t kQ9TextDescriptor = 202;
inline constexpr uint8_t kQ9ClearDescriptor = 221;

std::optional<TABLET> parseTabletDescriptor(std::span<const uint8_t> descriptor);

// Descriptor 202: up to 34 UTF-16 characters from byte 2, trailing NULs
// dropped, as UTF-8.
std::optional<std::string> parseTabletText(std::span<const uint8_t> descriptor);

// The log line of the parameters.
std::string describeTablet(const TABLET& tablet);

}  // namespace sx
