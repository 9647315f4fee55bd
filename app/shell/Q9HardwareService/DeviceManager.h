#pragma once
// The writing board's USB side: finds the board, reads its parameters,
// takes its HID interfaces for this program alone and hands its reports on.
//
// Rules:
// - Only vendor 0x256C product 0x5101 is taken; any other device that turns
//   up is refused with a warning, whatever the back end announced.
// - A device whose descriptor cannot be queried, that cannot be opened or
//   whose interfaces cannot be claimed is skipped with a warning and left to
//   the system. One board is held at a time; another is refused.
// - On arrival: open, claim, "SX_NotificationKey_ConnectQ9", then the string
//   descriptors 201, 200 and 202, in that order, each after the previous
//   answered. Reports are handed on only once 200 has answered (the board
//   is not ready before); a failed 201 or 200 leaves the board unread until
//   it is plugged in again. Dropped reports are reported.
// - A report is handed on only when it is exactly 12 bytes long; others are
//   refused with a warning before a byte is read.
// - On removal of the held board: it is closed and forgotten and
//   "SX_NotificationKey_NotConnectQ9" is posted.
// - listen() answers 0 when the listener started and every board attached
//   at that moment was taken, 1 when the back end could not start or a board
//   that was there could not be taken. The watch stays on either way, so a
//   board plugged in later is still taken.
// - Main thread only. The back end and the report sink outlive the manager.

#include "app/shell/Q9HardwareService/TabletParameters.h"
#include "platform/usb/UsbHidBoard.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace sx {

inline constexpr const char* kQ9ConnectNotification = "SX_NotificationKey_ConnectQ9";
inline constexpr const char* kQ9NotConnectNotification = "SX_NotificationKey_NotConnectQ9";

class DeviceManager {
public:
    static constexpr uint16_t kVendorID = 0x256C;
    static constexpr uint16_t kProductID = 0x5101;

    using ReportSink = std::function<void(std::span<const uint8_t>)>;
    DeviceManager(UsbHidBoardBackend& backend, ReportSink sink);
    ~DeviceManager();
    DeviceManager(const DeviceManager&) = delete;
    DeviceManager& operator=(const DeviceManager&) = delete;

    [[nodiscard]] uint8_t listen();
    // String descriptor 221 on the held board: clears the board's screen.
    // Without a board it does nothing but say so.
    void executeCode_221();

    bool listening() const { return listening_; }
    std::optional<UsbDeviceId> heldDevice() const { return held_; }
    // True once the board's parameters request answered: reports flow.
    bool readingReports() const { return ready_; }
    const std::optional<TABLET>& tblt() const { return tblt_; }

private:
    // True when the device was taken.
    bool arrived(UsbDeviceId id);
    void removed(UsbDeviceId id);
    void report(UsbDeviceId id, std::span<const uint8_t> bytes);
    void readParameters(UsbDeviceId id);

    UsbHidBoardBackend& backend_;
    ReportSink sink_;
    bool listening_ = false;
    std::optional<UsbDeviceId> held_;
    bool ready_ = false;
    // Counts reports dropped while the board was not ready; reported once
    // per connection and when it ends.
    uint64_t dropped_ = 0;
    std::optional<TABLET> tblt_;
    // Tells the answers of one connection from those of an earlier one.
    uint64_t connection_ = 0;
    // Answers that arrive after the manager is gone do nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace sx
