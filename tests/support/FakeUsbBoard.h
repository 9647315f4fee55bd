#pragma once
// A USB HID board back end that plays what a test tells it: devices that
// arrive and go, descriptor answers, faults, and input reports, each
// delivered on a later turn of the main loop as the real back end does.
//
// Devices attached before start() are in its answer; later ones arrive
// through `arrived`. Reports reach the receiver only while their device is
// claimed and not closed, as with a real board. A recorded sequence of
// reports is text, one report a line, bytes in hexadecimal separated by
// spaces; empty lines and lines starting with '#' are skipped.

#include "platform/usb/UsbHidBoard.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace sx::test {

struct FakeUsbFaults {
    bool query = false;  // its descriptor cannot be read
    bool open = false;
    bool claim = false;
    std::set<uint8_t> descriptors;  // string descriptors that fail
};

class FakeUsbBoard final : public UsbHidBoardBackend {
public:
    static constexpr UsbIdentity kBoard{0x256C, 0x5101};

    using Faults = FakeUsbFaults;

    // Answers `start` with this failure.
    void failStart(std::string error) { startFailure_ = std::move(error); }

    void attach(UsbDeviceId id, UsbIdentity identity = kBoard, Faults faults = {});
    void detach(UsbDeviceId id);
    // The bytes string descriptor `index` answers with (zero-filled 256
    // bytes when none is set).
    void setDescriptor(uint8_t index, std::vector<uint8_t> bytes);

    // While held, descriptor answers wait; letting go delivers the waiting
    // ones in order.
    void holdAnswers(bool hold);

    void sendReport(UsbDeviceId id, std::vector<uint8_t> bytes);
    void sendReports(UsbDeviceId id, const std::vector<std::vector<uint8_t>>& reports);
    static std::vector<std::vector<uint8_t>> parseRecording(std::string_view text);

    // What the receiver was asked to do, in order: "query 1", "open 1",
    // "claim 1", "descriptor 1 200", "close 1".
    const std::vector<std::string>& calls() const { return calls_; }
    std::vector<uint8_t> descriptorRequests() const;
    bool isClaimed(UsbDeviceId id) const { return claimed_.count(id) > 0; }
    bool isOpen(UsbDeviceId id) const { return opened_.count(id) > 0; }
    // Reports handed to the main loop and not yet delivered.
    std::size_t pendingReports() const { return pending_; }

    Started start(uint16_t vendor, uint16_t product, UsbBoardEvents events) override;
    UsbFailure query(UsbDeviceId id, UsbIdentity& identity) override;
    UsbFailure open(UsbDeviceId id) override;
    UsbFailure claim(UsbDeviceId id) override;
    void requestStringDescriptor(UsbDeviceId id, uint8_t index, DescriptorAnswer answer) override;
    void close(UsbDeviceId id) override;

private:
    struct Device {
        UsbIdentity identity;
        Faults faults;
    };
    void later(std::function<void()> fn);

    std::string startFailure_;
    bool started_ = false;
    UsbBoardEvents events_;
    std::map<UsbDeviceId, Device> attached_;
    std::set<UsbDeviceId> opened_;
    std::set<UsbDeviceId> claimed_;
    std::map<uint8_t, std::vector<uint8_t>> descriptors_;
    std::vector<std::string> calls_;
    std::size_t pending_ = 0;
    bool holdAnswers_ = false;
    std::vector<std::function<void()>> heldAnswers_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace sx::test
