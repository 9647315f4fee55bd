#pragma once
// A USB back end that plays pen tablets as a test describes them: identity,
// HID report descriptors, the string descriptors the tablet answers (with
// stalls and failures), feature reports, and input reports.
//
// Arrivals, removals and input reports reach the receiver on a later turn of
// the main loop, as with the real back end; control requests are answered at
// once, as the real back end's synchronous ones are. Input reports reach the
// receiver only while their device is claimed and not closed.

#include "platform/usb/UsbHidBoard.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace sx::test {

struct FakeTablet {
    UsbIdentity identity{0x2179, 0x0055};
    std::vector<std::vector<uint8_t>> reportDescriptors;
    // What each string descriptor answers, whole (length and type bytes
    // first); an index without an entry answers two bytes.
    std::map<uint8_t, std::vector<uint8_t>> strings;
    std::set<uint8_t> failing;      // string descriptors whose reads fail
    std::map<uint8_t, int> stalls;  // reads that stall before one answers
    bool failOpen = false;
    bool failClaim = false;
    bool failFeatureReports = false;
    std::map<uint16_t, std::vector<uint8_t>> featureReports;

    // A tablet of these parameters with report 7 on the digitizer page, a
    // plain model code and no switches.
    static FakeTablet make(int width = 22000, int height = 16000, int buttons = 3,
                           int maxPressure = 1023, int linesPerInch = 2540);
    static std::vector<uint8_t> stringDescriptor(std::vector<uint8_t> payload);
    static std::vector<uint8_t> parameters(int width, int height, int buttons, int maxPressure,
                                           int linesPerInch);
    // A HID report descriptor with one input element of the usage page in
    // the report.
    static std::vector<uint8_t> reportDescriptor(uint8_t usagePage, uint8_t reportID);
};

class FakeUsbTablet final : public UsbHidBoardBackend {
public:
    void attach(UsbDeviceId id, FakeTablet tablet = FakeTablet::make());
    void detach(UsbDeviceId id);
    FakeTablet& tablet(UsbDeviceId id) { return attached_.at(id); }
    void sendReport(UsbDeviceId id, std::vector<uint8_t> bytes);

    // Control requests in order: "get <index>", "clear <type hex>",
    // "getreport <id> <length>", "setreport <id> <hex bytes>".
    std::vector<std::string> controls(UsbDeviceId id) const;
    bool isClaimed(UsbDeviceId id) const { return claimed_.count(id) > 0; }
    bool isOpen(UsbDeviceId id) const { return opened_.count(id) > 0; }
    const std::vector<UsbMatch>& matches() const { return matches_; }

    Started start(uint16_t vendor, uint16_t product, UsbBoardEvents events) override;
    Started startMatching(std::vector<UsbMatch> matches, UsbBoardEvents events) override;
    UsbFailure query(UsbDeviceId id, UsbIdentity& identity) override;
    UsbFailure open(UsbDeviceId id) override;
    UsbFailure claim(UsbDeviceId id) override;
    void requestStringDescriptor(UsbDeviceId id, uint8_t index, DescriptorAnswer answer) override;
    UsbControlAnswer control(UsbDeviceId id, UsbControlSetup setup,
                             std::span<uint8_t> data) override;
    UsbFailure hidReportDescriptors(UsbDeviceId id,
                                    std::vector<std::vector<uint8_t>>& out) override;
    void close(UsbDeviceId id) override;

private:
    void later(std::function<void()> fn);
    bool matched(const FakeTablet& t) const;

    bool started_ = false;
    std::vector<UsbMatch> matches_;
    UsbBoardEvents events_;
    std::map<UsbDeviceId, FakeTablet> attached_;
    std::set<UsbDeviceId> opened_;
    std::set<UsbDeviceId> claimed_;
    std::vector<std::pair<UsbDeviceId, std::string>> controls_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace sx::test
