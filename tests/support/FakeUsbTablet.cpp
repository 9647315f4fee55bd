/*
 * Plays tablets whose behaviour lies in a FakeTablet value, which the test fills in before
 * attaching or alters in place afterwards. The receiver starts with a list of matches, opens and
 * claims a device, then reads it through control(), which answers synchronously and changes the
 * tablet's remaining stalls and stored feature reports as it goes. Arrivals, removals and input
 * reports are queued on the main loop instead. Only devices that fit the matches are announced,
 * though others can still be queried or opened by id.
 */
#include "tests/support/FakeUsbTablet.h"

#include "platform/MainLoop.h"

#include <algorithm>
#include <cstdio>

namespace sx::test {

std::vector<uint8_t> FakeTablet::stringDescriptor(std::vector<uint8_t> payload) {
    // The first byte counts itself and the type byte: the payload {'0', 0} becomes {4, 3, '0', 0}.
    // It is a single byte, so a payload may have at most 253 bytes before the length wraps.
    std::vector<uint8_t> bytes{uint8_t(payload.size() + 2), 3};
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

std::vector<uint8_t> FakeTablet::parameters(int width, int height, int buttons, int maxPressure,
                                            int linesPerInch) {
    std::vector<uint8_t> payload;
    for (const int v : {width, height, buttons, maxPressure, linesPerInch}) {
        // Low byte first, 16 bits a value: 22000 is 0x55F0 and goes out as F0 55. The five values
        // make 10 payload bytes, 12 with the header; bits above the sixteenth are lost.
        payload.push_back(uint8_t(v & 0xFF));
        payload.push_back(uint8_t((v >> 8) & 0xFF));
    }
    return stringDescriptor(payload);
}

std::vector<uint8_t> FakeTablet::reportDescriptor(uint8_t usagePage, uint8_t reportID) {
    return {0x05, usagePage,  // usage page
            0x09, 0x02,       // usage (pen)
            0xA1, 0x01,       // collection (application)
            0x85, reportID,   // report id
            0x09, 0x42,       // usage (tip switch)
            0x15, 0x00,      0x25, 0x01, 0x75, 0x01, 0x95, 0x01, 0x81, 0x02,  // input
            0xC0};
}

FakeTablet FakeTablet::make(int width, int height, int buttons, int maxPressure, int linesPerInch) {
    FakeTablet t;
    t.reportDescriptors = {reportDescriptor(0x0D, 7)};
    t.strings[100] = parameters(width, height, buttons, maxPressure, linesPerInch);
    t.strings[110] = stringDescriptor({'0', 0});
    t.strings[99] = stringDescriptor({'T', 0, '5', 0});
    t.strings[109] = stringDescriptor({0, 0, 0, 0});
    t.strings[101] = stringDescriptor({0x21, 0});
    return t;
}

void FakeUsbTablet::later(std::function<void()> fn) {
    runLater([alive = std::weak_ptr(alive_), fn = std::move(fn)] {
        // As the closure owns no strong reference to alive_, callbacks that outlive the back end
        // do nothing.
        if (alive.lock()) fn();
    });
}

bool FakeUsbTablet::matched(const FakeTablet& t) const {
    return std::any_of(matches_.begin(), matches_.end(), [&](const UsbMatch& m) {
        // With anyProduct set, the vendor alone decides and the product of the match is ignored.
        return m.vendor == t.identity.vendor && (m.anyProduct || m.product == t.identity.product);
    });
}

void FakeUsbTablet::attach(UsbDeviceId id, FakeTablet tablet) {
    attached_[id] = std::move(tablet);
    // A tablet that fits no match is stored without an event, as startMatching() also leaves such
    // tablets out of its list.
    if (started_ && matched(attached_[id]))
        later([this, id] {
            if (events_.arrived) events_.arrived(id);
        });
}

void FakeUsbTablet::detach(UsbDeviceId id) {
    attached_.erase(id);
    opened_.erase(id);
    claimed_.erase(id);
    if (started_)
        later([this, id] {
            if (events_.removed) events_.removed(id);
        });
}

void FakeUsbTablet::sendReport(UsbDeviceId id, std::vector<uint8_t> bytes) {
    later([this, id, bytes = std::move(bytes)] {
        // Checked on delivery, so closing or detaching the device drops reports that are still
        // queued.
        if (claimed_.count(id) && events_.report) events_.report(id, bytes);
    });
}

std::vector<std::string> FakeUsbTablet::controls(UsbDeviceId id) const {
    std::vector<std::string> out;
    // The log is not cleared on close or detach, so a test can still read the requests of a tablet
    // that is gone.
    for (const auto& [device, text] : controls_) {
        if (device == id) out.push_back(text);
    }
    return out;
}

UsbHidBoardBackend::Started FakeUsbTablet::start(uint16_t vendor, uint16_t product,
                                                 UsbBoardEvents events) {
    return startMatching({UsbMatch{vendor, product, false}}, std::move(events));
}

UsbHidBoardBackend::Started FakeUsbTablet::startMatching(std::vector<UsbMatch> matches,
                                                         UsbBoardEvents events) {
    Started started;
    // started_ is never reset, so a second start is refused and the first matches and events stay
    // in force.
    if (started_) {
        started.failure.error = "already started";
        return started;
    }
    started_ = true;
    matches_ = std::move(matches);
    events_ = std::move(events);
    for (const auto& [id, t] : attached_) {
        if (matched(t)) started.present.push_back(id);
    }
    return started;
}

UsbFailure FakeUsbTablet::query(UsbDeviceId id, UsbIdentity& identity) {
    const auto it = attached_.find(id);
    if (it == attached_.end()) return {"the device is no longer attached"};
    identity = it->second.identity;
    return {};
}

UsbFailure FakeUsbTablet::open(UsbDeviceId id) {
    const auto it = attached_.find(id);
    if (it == attached_.end()) return {"the device is no longer attached"};
    if (it->second.failOpen) return {"the device node cannot be opened (fake)"};
    opened_.insert(id);
    return {};
}

UsbFailure FakeUsbTablet::claim(UsbDeviceId id) {
    const auto it = attached_.find(id);
    if (it == attached_.end() || !opened_.count(id)) return {"the device is not open"};
    if (it->second.failClaim) return {"interface 0 cannot be claimed (fake)"};
    claimed_.insert(id);
    return {};
}

void FakeUsbTablet::requestStringDescriptor(UsbDeviceId, uint8_t, DescriptorAnswer answer) {
    // String descriptors are read through control() here; this path reports failure on a later
    // turn whatever the index.
    later([answer = std::move(answer)] { answer({"not played by the fake tablet"}, {}); });
}

// Each request is recognised by its setup fields and logged before any fault is applied, so failed
// attempts show up in controls() too. Replies are cut to the size of data, and the count returned
// is what was really copied.
UsbControlAnswer FakeUsbTablet::control(UsbDeviceId id, UsbControlSetup setup,
                                        std::span<uint8_t> data) {
    const auto it = attached_.find(id);
    if (it == attached_.end() || !opened_.count(id)) return {{"the device is not open"}, false, 0};
    FakeTablet& t = it->second;
    char text[96];
    // The high byte of value selects string descriptors and the low byte is the index: 0x0364 is
    // logged as "get 100".
    if (setup.requestType == 0x80 && setup.request == 0x06 && (setup.value >> 8) == 3) {
        const uint8_t index = uint8_t(setup.value & 0xFF);
        std::snprintf(text, sizeof text, "get %u", index);
        controls_.emplace_back(id, text);
        // Tested before the stalls, so a failing index does not use them up.
        if (t.failing.count(index)) return {{"the request failed (fake)"}, false, 0};
        // Indexing adds a zero for an index without an entry, meaning no stall. With 2 set, two
        // reads come back with the stalled flag true and the third answers.
        if (int& stalls = t.stalls[index]; stalls > 0) {
            --stalls;
            return {{"the pipe stalled (fake)"}, true, 0};
        }
        const auto found = t.strings.find(index);
        const std::vector<uint8_t> bytes =
            found != t.strings.end() ? found->second : std::vector<uint8_t>{2, 3};
        // A caller may pass a two-byte buffer to read only the length and type bytes first.
        const std::size_t n = std::min(bytes.size(), data.size());
        std::copy_n(bytes.begin(), n, data.begin());
        return {{}, false, n};
    }
    // Clearing is logged and succeeds but leaves the stall counts alone; only reads lower them.
    if (setup.request == 0x01 && (setup.requestType == 0x00 || setup.requestType == 0x80)) {
        std::snprintf(text, sizeof text, "clear %02x", setup.requestType);
        controls_.emplace_back(id, text);
        return {{}, false, 0};
    }
    if (setup.requestType == 0xA2 && setup.request == 0x01) {
        std::snprintf(text, sizeof text, "getreport %u %zu", setup.value & 0xFF, data.size());
        controls_.emplace_back(id, text);
        if (t.failFeatureReports) return {{"the request failed (fake)"}, false, 0};
        // A report that was never set is created empty, so reading it succeeds with zero bytes.
        const std::vector<uint8_t>& bytes = t.featureReports[uint16_t(setup.value & 0xFF)];
        const std::size_t n = std::min(bytes.size(), data.size());
        std::copy_n(bytes.begin(), n, data.begin());
        return {{}, false, n};
    }
    if (setup.requestType == 0x22 && setup.request == 0x09) {
        // Report 2 with the bytes 02 00 is logged as "setreport 2 02 00". The line grows in a
        // string because text has room for only a short piece.
        std::string line = "setreport " + std::to_string(setup.value & 0xFF);
        for (const uint8_t b : data) {
            std::snprintf(text, sizeof text, " %02x", b);
            line += text;
        }
        controls_.emplace_back(id, line);
        if (t.failFeatureReports) return {{"the request failed (fake)"}, false, 0};
        // Replaces the whole stored report, so the next getreport returns exactly these bytes. A
        // failed write is logged but leaves the old content.
        t.featureReports[uint16_t(setup.value & 0xFF)].assign(data.begin(), data.end());
        return {{}, false, data.size()};
    }
    controls_.emplace_back(id, "unknown");
    return {{"the fake tablet does not answer this request"}, false, 0};
}

UsbFailure FakeUsbTablet::hidReportDescriptors(UsbDeviceId id,
                                               std::vector<std::vector<uint8_t>>& out) {
    // Cleared first, so a failure never leaves the caller with descriptors of an earlier device.
    out.clear();
    const auto it = attached_.find(id);
    if (it == attached_.end() || !claimed_.count(id)) return {"the device is not claimed"};
    out = it->second.reportDescriptors;
    return {};
}

void FakeUsbTablet::close(UsbDeviceId id) {
    // The tablet keeps its remaining stalls and feature reports, so reopening carries on from
    // there.
    opened_.erase(id);
    claimed_.erase(id);
}

}  // namespace sx::test
