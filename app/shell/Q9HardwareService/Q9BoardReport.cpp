/*
 * Turns raw bytes into a pen or a key report: length first, then identifier, then the status byte,
 * which picks the variant. Coordinates and pressure are not checked against the board's extent.
 */
#include "app/shell/Q9HardwareService/Q9BoardReport.h"

#include <QtGlobal>

namespace sx {

namespace {

// The caller keeps at + 1 inside the span. Bytes 0x10 0xA4 give 0xA410, which is 42000.
uint16_t u16(std::span<const uint8_t> b, std::size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// Each byte is widened before its shift, so a top byte of 0x80 or more never reaches a sign bit.
uint32_t u32(std::span<const uint8_t> b, std::size_t at) {
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

bool knownPenStatus(uint8_t s) {
    return s == 0x00 || (s >= 0x80 && s <= 0x85);
}

}  // namespace

std::optional<Q9BoardReport> Q9BoardReport::decode(std::span<const uint8_t> bytes) {
    if (bytes.size() != kQ9ReportLength) {
        qWarning("Q9 board: report of %zu bytes ignored (expected %zu)", bytes.size(),
                 kQ9ReportLength);
        return std::nullopt;
    }
    if (bytes[0] != kQ9ReportId) {
        qWarning("Q9 board: report with identifier %u ignored", unsigned(bytes[0]));
        return std::nullopt;
    }
    const uint8_t status = bytes[1];
    // Tested before the pen states, because knownPenStatus() would refuse 0xE0.
    if (status == kQ9KeyStatus) return Q9BoardReport{Q9KeyReport{u32(bytes, 4)}};
    if (!knownPenStatus(status)) {
        qWarning("Non-standard protocol.");
        return std::nullopt;
    }
    return Q9BoardReport{
        Q9PenReport{static_cast<Q9PenStatus>(status), u16(bytes, 2), u16(bytes, 4), u16(bytes, 6)}};
}

bool q9TipDown(Q9PenStatus status) {
    return status == Q9PenStatus::TipDown || status == Q9PenStatus::Barrel1TipDown ||
           status == Q9PenStatus::Barrel2TipDown;
}

bool q9InRange(Q9PenStatus status) {
    return status != Q9PenStatus::OutOfRange;
}

}  // namespace sx
