#pragma once
// A USB HID board read through its usb device node: arrivals and removals of
// one vendor and product, the string descriptors it answers, and the input
// reports of its HID interfaces, taken from the kernel's HID driver for this
// program alone.
//
// Rules:
// - Every callback (arrival, removal, report, descriptor answer) runs on the
//   main thread, on a later turn of the main loop than the call that caused
//   it. A back end never blocks the main thread on the device: opening and
//   claiming are quick requests to the kernel, descriptor requests and
//   interrupt reads are asynchronous, and the real back end waits for the
//   device on a thread of its own.
// - A device is named by a UsbDeviceId that stays the same while it is
//   attached; a device unplugged and plugged in again may get another one.
// - start() announces the devices attached now in its answer and every later
//   one through `arrived`; a device may be announced twice when it arrives
//   while start() runs, so the receiver ignores an id it already holds.
// - A failure is answered with a text that says what failed and why; nothing
//   fails silently. Calls with an id that is not open fail or do nothing.
// - claim() detaches the kernel's driver from each HID interface, claims it
//   and starts reading its interrupt-IN endpoint; close() releases the
//   interfaces (the kernel's driver takes them back) and closes the node.
// - Main thread only, except where a method says otherwise.
// - control() and hidReportDescriptors() are the exceptions to "never
//   blocks": they wait for the device, at most one second a request, for a
//   caller (the tablet service) that reads a few descriptors when a device
//   arrives and has nothing else to do meanwhile. A stalled request says so
//   apart from other failures, so that the caller can recover the pipe.
// - Back ends that cannot do a call answer it with a failure saying so.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace sx {

using UsbDeviceId = uint32_t;

// The answer of a call that can fail: empty when it succeeded.
struct UsbFailure {
    std::string error;
    bool failed() const { return !error.empty(); }
};

struct UsbIdentity {
    uint16_t vendor = 0;
    uint16_t product = 0;
};

struct UsbBoardEvents {
    std::function<void(UsbDeviceId)> arrived;
    std::function<void(UsbDeviceId)> removed;
    // One interrupt-IN transfer as the device sent it; the bytes live until
    // the call returns.
    std::function<void(UsbDeviceId, std::span<const uint8_t>)> report;
};

// A standard GET_DESCRIPTOR request for a string descriptor: language
// 0x0409, up to this many bytes, into a zeroed buffer.
inline constexpr std::size_t kUsbStringDescriptorLength = 256;

// Which devices to watch: a vendor and a product, or every product of the
// vendor.
struct UsbMatch {
    uint16_t vendor = 0;
    uint16_t product = 0;
    bool anyProduct = false;
};

// The setup of a control request, as on the wire; the data's size is its
// length, and its direction follows bit 7 of the request type.
struct UsbControlSetup {
    uint8_t requestType = 0;
    uint8_t request = 0;
    uint16_t value = 0;
    uint16_t index = 0;
};

struct UsbControlAnswer {
    UsbFailure failure;
    bool stalled = false;    // the device stalled the request's pipe
    std::size_t length = 0;  // bytes transferred
};

class UsbHidBoardBackend {
public:
    virtual ~UsbHidBoardBackend() = default;

    struct Started {
        UsbFailure failure;
        std::vector<UsbDeviceId> present;
    };
    // Starts watching for devices of this vendor and product. Called once.
    [[nodiscard]] virtual Started start(uint16_t vendor, uint16_t product,
                                        UsbBoardEvents events) = 0;

    // Starts watching for devices of any of these matches (instead of
    // start(); one of the two, once).
    [[nodiscard]] virtual Started startMatching(std::vector<UsbMatch> matches,
                                                UsbBoardEvents events) {
        (void)matches;
        (void)events;
        return {{"this USB back end cannot watch several devices"}, {}};
    }

    // Reads the device's descriptor.
    [[nodiscard]] virtual UsbFailure query(UsbDeviceId id, UsbIdentity& identity) = 0;
    [[nodiscard]] virtual UsbFailure open(UsbDeviceId id) = 0;
    [[nodiscard]] virtual UsbFailure claim(UsbDeviceId id) = 0;

    // The answer holds the bytes the device sent (at most
    // kUsbStringDescriptorLength), or the failure.
    using DescriptorAnswer = std::function<void(UsbFailure, std::vector<uint8_t>)>;
    virtual void requestStringDescriptor(UsbDeviceId id, uint8_t index,
                                         DescriptorAnswer answer) = 0;

    // A control request on an open device, waiting for its answer.
    [[nodiscard]] virtual UsbControlAnswer control(UsbDeviceId id, UsbControlSetup setup,
                                                   std::span<uint8_t> data) {
        (void)id;
        (void)setup;
        (void)data;
        return {{"this USB back end cannot send control requests"}, false, 0};
    }

    // The HID report descriptor of each HID interface of a claimed device,
    // in interface order, as the device sent it.
    [[nodiscard]] virtual UsbFailure hidReportDescriptors(UsbDeviceId id,
                                                          std::vector<std::vector<uint8_t>>& out) {
        (void)id;
        out.clear();
        return {"this USB back end cannot read HID report descriptors"};
    }

    virtual void close(UsbDeviceId id) = 0;
};

// libusb: its event handling runs on a thread of its own from start() to the
// back end's destruction.
std::unique_ptr<UsbHidBoardBackend> makeLibusbHidBoardBackend();

}  // namespace sx
