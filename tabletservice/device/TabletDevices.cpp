/*
 * Keeps the list of connected tablets in step with USB arrivals and removals, and carries out the
 * control requests that describe and configure them. An arriving device goes through
 * CreateTabletDevice, which checks its identity, opens and claims it, and reads its parameters
 * before listing it. Raw reports are matched to a listed tablet by USB id, copied into its buffer
 * and handed to OnInputReport. The list, the display data and the delegate are shared by these
 * methods without locking, on the main thread. InitDevices empties the list, so it has to run
 * before StartDeviceMatching fills it.
 */
#include "tabletservice/device/TabletDevices.h"

#include "platform/MainLoop.h"
#include "tabletservice/device/TabletReports.h"

#include <QtGlobal>

#include <algorithm>
#include <cstdio>

namespace {

constexpr uint16_t kVendorA = 0x2179;
constexpr uint16_t kVendorB = 0x145F;
constexpr uint32_t kErrorPipeStalled = 0xE000404F;
constexpr uint32_t kErrorGeneral = 0xE00002BC;
constexpr std::size_t kDescriptorLength = 40;
constexpr int kStallRetries = 10;

bool acceptedIdentity(uint16_t vendor, uint16_t product) {
    if (vendor == kVendorA) return true;
    return vendor == kVendorB &&
           (product == 0x212 || product == 0x21A || product == 0x21B || product == 0x21C);
}

}  // namespace

struct TabletDevices::DescriptorRead {
    bool ok = false;
    bool stalled = false;
    std::vector<uint8_t> bytes;  // what the device sent
    // The code printed in the diagnostic line: a stall keeps its own value, while other failed
    // requests share the general one.
    uint32_t error() const { return stalled ? kErrorPipeStalled : kErrorGeneral; }
};

// Only stores its collaborators; no device or display is touched until InitDevices and
// StartDeviceMatching. Falling back to the member delegate keeps delegate_ non-null, so the other
// methods call it without a check.
TabletDevices::TabletDevices(sx::UsbHidBoardBackend& usb, sx::TabletEventSink& sink,
                             DisplayQuery displays, TabletDeviceDelegate* delegate)
    : usb_(usb),
      sink_(sink),
      displayQuery_(std::move(displays)),
      delegate_(delegate ? delegate : &defaultDelegate_) {}

TabletDevices::~TabletDevices() {
    ShutdownDevices();
}

bool TabletDevices::InitDevices() {
    devices_.clear();
    initialised_ = true;
    // Having no display is not a failure here: the sink is still given the current union and the
    // method still returns true.
    if (!BuildDisplayList())
        qWarning("tablet service: no display is known yet; tablets map once one appears");
    const TabletRect& u = displays_.displayUnion;
    sink_.displaysChanged(sx::DisplayBounds{u.left, u.top, u.right, u.bottom});
    return true;
}

bool TabletDevices::StartDeviceMatching() {
    Q_ASSERT(sx::isMainThread());
    sx::UsbBoardEvents events;
    events.arrived = [this](sx::UsbDeviceId id) {
        // The same lookup guards the loop over started.present below, so a device reported both as
        // arrived and as present gets one tablet, not two.
        if (!FindDeviceByService(id)) CreateTabletDevice(id);
    };
    events.removed = [this](sx::UsbDeviceId id) { RemoveTabletDevice(id); };
    events.report = [this](sx::UsbDeviceId id, std::span<const uint8_t> bytes) {
        OnUsbReport(id, bytes);
    };
    // The match covers both vendors broadly; CreateTabletDevice narrows it down by product once
    // the identity has been read.
    const auto started = usb_.startMatching(
        {sx::UsbMatch{kVendorA, 0, true}, sx::UsbMatch{kVendorB, 0, true}}, std::move(events));
    if (started.failure.failed()) {
        qWarning("tablet service: tablets cannot be watched: %s", started.failure.error.c_str());
        return false;
    }
    for (const sx::UsbDeviceId id : started.present) {
        if (!FindDeviceByService(id)) CreateTabletDevice(id);
    }
    return true;
}

CTabletDevice* TabletDevices::CreateTabletDevice(sx::UsbDeviceId service) {
    Q_ASSERT(sx::isMainThread());
    auto tablet = std::make_unique<CTabletDevice>(service, nextDeviceID_, &displays_);
    // Ids step by 16, giving 0x1100, 0x1110, 0x1120 and so on. A refused device uses up its id
    // too, so the next attempt gets a different one.
    nextDeviceID_ = uint16_t(nextDeviceID_ + 16);  // also when the creation fails
    tablet->devices = this;
    // Shared exit for the refusals below. It moves the tablet away, so tablet is null afterwards
    // and the caller must return at once. The warning comes first because it still reads the
    // tablet's fields.
    const auto refuse = [&](const std::string& why) -> CTabletDevice* {
        qWarning("tablet service: USB device %u (0x%04X:0x%04X) is not used: %s", service,
                 tablet->VID, tablet->PID, why.c_str());
        DeleteTabletDevice(std::move(tablet));
        return nullptr;
    };

    // Identity.
    sx::UsbIdentity identity;
    if (const sx::UsbFailure f = usb_.query(service, identity); f.failed()) return refuse(f.error);
    tablet->VID = identity.vendor;
    tablet->PID = identity.product;
    if (debugLevel_ > 1 && (identity.vendor == kVendorA || identity.vendor == kVendorB)) {
        std::printf("device Found (vendor = 0x%04X, product = 0x%04X)\n", identity.vendor,
                    identity.product);
        std::fflush(stdout);
    }
    if (!acceptedIdentity(identity.vendor, identity.product))
        return refuse("not a tablet this service drives");

    // Open and seize. The pen element is looked for once the interfaces are
    // ours: the HID report descriptor is read through a claimed interface.
    if (const sx::UsbFailure f = usb_.open(service); f.failed()) return refuse(f.error);
    // Set before the claim, so that a refusal from here on makes DeleteTabletDevice close the
    // device. Refusals above this line leave it false and close nothing.
    tablet->opened = true;
    if (const sx::UsbFailure f = usb_.claim(service); f.failed()) return refuse(f.error);
    std::vector<std::vector<uint8_t>> reportDescriptors;
    if (const sx::UsbFailure f = usb_.hidReportDescriptors(service, reportDescriptors);
        f.failed()) {
        return refuse(f.error);
    }
    // One descriptor with a pen element is enough, whichever interface it came from. An empty list
    // of descriptors is refused as well.
    if (std::none_of(reportDescriptors.begin(), reportDescriptors.end(),
                     [](const std::vector<uint8_t>& d) { return HasPenElement(d); }))
        return refuse("it has no pen element in report 7");

    if (!QueryTabletParameters(*tablet)) return refuse("its parameters cannot be used");

    // Listing comes last, so neither clients nor FindDeviceByService see a half-read tablet. The
    // list holds pointers, so a CTabletDevice keeps its address when the vector grows or closes a
    // gap.
    devices_.push_back(std::move(tablet));
    delegate_->DevicesChanged();
    return devices_.back().get();
}

// Takes ownership, so the tablet is destroyed here whether or not it was opened. Callers take it
// out of devices_ first, or never listed it, and tell the clients themselves where that is wanted.
void TabletDevices::DeleteTabletDevice(std::unique_ptr<CTabletDevice> tablet) {
    if (!tablet) return;
    if (tablet->opened) usb_.close(tablet->ioService);
    tablet->opened = false;
    tablet.reset();
}

void TabletDevices::RemoveTabletDevice(sx::UsbDeviceId service) {
    const auto it = std::find_if(
        devices_.begin(), devices_.end(),
        [&](const std::unique_ptr<CTabletDevice>& t) { return t->ioService == service; });
    // A device that was refused on arrival was never listed, so its removal ends here and clients
    // are not notified.
    if (it == devices_.end()) return;
    if (debugLevel_ > 1) {
        std::printf("device Removed (vendor = 0x%04X, product = 0x%04X)\n", (*it)->VID, (*it)->PID);
        std::fflush(stdout);
    }
    // Ownership is moved out before the erase, since erasing first would destroy the tablet and
    // leave nothing to close. DevicesChanged follows the erase, so clients asking for the count
    // already get the reduced one.
    std::unique_ptr<CTabletDevice> tablet = std::move(*it);
    devices_.erase(it);
    DeleteTabletDevice(std::move(tablet));
    delegate_->DevicesChanged();
    if (devices_.empty()) eraserMode_ = 0;
}

CTabletDevice* TabletDevices::FindDeviceByIndex(int32_t index) const {
    // The sign is tested before the cast, as a negative index would turn into a huge size_t. An
    // index is only a position in the list: when tablet 0 is removed, the former tablet 1 answers
    // to 0.
    if (index < 0 || size_t(index) >= devices_.size()) return nullptr;
    return devices_[size_t(index)].get();
}

CTabletDevice* TabletDevices::FindDeviceByService(sx::UsbDeviceId service) const {
    for (const auto& t : devices_) {
        if (t->ioService == service) return t.get();
    }
    return nullptr;
}

TabletDevices::DescriptorRead TabletDevices::ReadDescriptor(CTabletDevice& tablet, uint8_t index) {
    DescriptorRead read;
    read.bytes.assign(kDescriptorLength, 0);
    // A standard GET_DESCRIPTOR request for a string: the high byte 3 is the descriptor type and
    // the low byte the index, so index 100 is sent as 0x0364.
    const sx::UsbControlAnswer answer =
        usb_.control(tablet.ioService, {0x80, 0x06, uint16_t(0x0300 + index), 0}, read.bytes);
    read.ok = !answer.failure.failed();
    read.stalled = answer.stalled;
    // Trims the zero-filled buffer to what arrived, so the decoders can judge the length: a
    // 12-byte answer leaves 12 bytes, not 40. A failed request leaves none.
    read.bytes.resize(read.ok ? std::min(answer.length, kDescriptorLength) : 0);
    return read;
}

TabletDevices::DescriptorRead TabletDevices::ReadParametersWithStallRecovery(
    CTabletDevice& tablet) {
    DescriptorRead read = ReadDescriptor(tablet, 100);
    // Only a stall is worth the recovery below; another kind of failure is returned as it is.
    if (read.ok || !read.stalled) return read;
    std::span<uint8_t> none;
    (void)usb_.control(tablet.ioService, {0x00, 0x01, 0, 0}, none);
    (void)usb_.control(tablet.ioService, {0x80, 0x01, 0, 0}, none);
    // Rereads until one attempt succeeds, ten times at most. Those answers are discarded, and the
    // read after the loop decides the result, so a persistent stall costs twelve reads in all.
    for (int i = 0; i < kStallRetries; ++i) {
        if (ReadDescriptor(tablet, 100).ok) break;
    }
    return ReadDescriptor(tablet, 100);
}

// Reads the descriptors one after another and fills in the tablet's fields. A failure is recorded
// in failed and the remaining queries still run, so one pass reports every problem; the result is
// true only if none was recorded.
bool TabletDevices::QueryTabletParameters(CTabletDevice& tablet) {
    bool failed = false;
    // The model code's failure prints the switch layout's line, as the
    // diagnostics have always read; the warning names the real descriptor.
    const auto unreadable = [&](int index, uint32_t error, const char* why) {
        if (debugLevel_ > 0) {
            std::printf("Unable to Get Indexed String (%d) Descriptor: error(%08x)\n",
                        index == 99 ? 109 : index, error);
            std::fflush(stdout);
        }
        qWarning("tablet service: descriptor %d of USB device %u: %s", index, tablet.ioService,
                 why);
        failed = true;
    };

    // The fields are assigned only after the request, the decoding and the value check have all
    // succeeded, so a rejected answer leaves them as they were.
    if (const DescriptorRead read = ReadParametersWithStallRecovery(tablet); !read.ok) {
        unreadable(100, read.error(), "the request failed");
    } else if (const auto p = DecodeParameters(read.bytes); !p) {
        unreadable(100, kErrorGeneral, "the answer is too short");
    } else if (const std::string why = CheckParameters(*p); !why.empty()) {
        unreadable(100, kErrorGeneral, why.c_str());
    } else {
        tablet.MaxWidth = p->MaxWidth;
        tablet.MaxHeight = p->MaxHeight;
        tablet.NumberOfButtons = p->NumberOfButtons;
        tablet.MaxPressure = p->MaxPressure;
        tablet.LinesPerInch = p->LinesPerInch;
    }

    if (const DescriptorRead read = ReadDescriptor(tablet, 110); !read.ok)
        unreadable(110, read.error(), "the request failed");
    else if (!DecodeHotCellType(read.bytes, tablet.DevHotCellType))
        unreadable(110, kErrorGeneral, "the answer is too short");

    // Stays true when descriptor 99 cannot be read or decoded, so the switch layout is still
    // queried then. Only a fixed-layout model skips it, with its switch fields zeroed instead.
    bool readSwitchLayout = true;
    if (const DescriptorRead read = ReadDescriptor(tablet, 99); !read.ok) {
        unreadable(99, read.error(), "the request failed");
    } else if (const auto fixed = DecodeFixedLayoutModel(read.bytes); !fixed) {
        unreadable(99, kErrorGeneral, "the answer is too short");
    } else if (*fixed) {
        tablet.dwSwitches = 0;
        tablet.bScroller1 = tablet.bScroller2 = tablet.bScrollDir = tablet.b4WaySwitches = 0;
        // Compares the size in thousandths of an inch: at 2000 lines per inch, 11000 by 8000 gives
        // 5500 and 4000, that is 5.5 by 4 inches. The first test prevents a division by zero when
        // descriptor 100 failed, and 1000LL makes the product 64-bit. A match overrides the type
        // read from descriptor 110.
        if (tablet.LinesPerInch > 0 && tablet.MaxWidth * 1000LL / tablet.LinesPerInch == 5500 &&
            tablet.MaxHeight * 1000LL / tablet.LinesPerInch == 4000)
            tablet.DevHotCellType = 2;
        readSwitchLayout = false;
    }
    if (readSwitchLayout) {
        if (const DescriptorRead read = ReadDescriptor(tablet, 109); !read.ok) {
            unreadable(109, read.error(), "the request failed");
        } else if (const auto layout = DecodeSwitchLayout(read.bytes); !layout) {
            unreadable(109, kErrorGeneral, "the answer is too short");
        } else {
            tablet.dwSwitches = layout->dwSwitches;
            tablet.bScroller1 = layout->bScroller1;
            tablet.bScroller2 = layout->bScroller2;
            tablet.bScrollDir = layout->bScrollDir;
            tablet.b4WaySwitches = layout->b4WaySwitches;
        }
    }

    // The OEM id is optional: a failed or undecodable answer keeps the present value and does not
    // refuse the tablet.
    if (const DescriptorRead read = ReadDescriptor(tablet, 101); read.ok) {
        if (const auto oem = DecodeOemID(read.bytes)) tablet.OemID = *oem;
    }
    // The tablet expects these two asked for; their answers mean nothing.
    (void)ReadDescriptor(tablet, 23);
    (void)ReadDescriptor(tablet, 111);

    // Has to follow the fixed-layout branch, which may have changed DevHotCellType from 1 to 2.
    if (tablet.DevHotCellType == 1) {
        tablet.ScreenMappingType = 2;
        UpdateMappingRect(tablet);
    }
    // Runs after all fields are filled, but before CreateTabletDevice lists the tablet, so a
    // delegate must use the reference it is given rather than look the tablet up.
    if (!failed) delegate_->LoadAndSaveSettings(tablet);
    return !failed;
}

bool TabletDevices::GetFeatureReport(CTabletDevice& tablet, uint16_t reportID,
                                     std::span<uint8_t> data) {
    if (data.size() > 8) {
        qWarning("tablet service: a feature report of %zu bytes was asked for; at most 8 are",
                 data.size());
        return false;
    }
    // The value's high byte 3 selects a feature report and the low byte is its id, so report 5 is
    // asked for as 0x0305.
    const sx::UsbControlAnswer answer =
        usb_.control(tablet.ioService, {0xA2, 0x01, uint16_t(0x0300 + reportID), 0}, data);
    if (answer.failure.failed()) {
        qWarning("tablet service: feature report %u of USB device %u cannot be read: %s", reportID,
                 tablet.ioService, answer.failure.error.c_str());
        return false;
    }
    return true;
}

bool TabletDevices::SetFeatureReport(CTabletDevice& tablet, uint16_t reportID,
                                     std::span<const uint8_t, 8> data) {
    // The control call takes a writable buffer, which reads fill in, so the caller's const bytes
    // are copied first. The fixed span extent makes the size 8 at compile time.
    std::array<uint8_t, 8> bytes;
    std::copy(data.begin(), data.end(), bytes.begin());
    const sx::UsbControlAnswer answer =
        usb_.control(tablet.ioService, {0x22, 0x09, uint16_t(0x0300 + reportID), 0}, bytes);
    if (answer.failure.failed()) {
        qWarning("tablet service: feature report %u of USB device %u cannot be written: %s",
                 reportID, tablet.ioService, answer.failure.error.c_str());
        return false;
    }
    return true;
}

void TabletDevices::ShutdownDevices() {
    initialised_ = false;
    // Each tablet leaves the list before it is closed, so a lookup by id no longer finds it.
    // Clients get no DevicesChanged for this.
    while (!devices_.empty()) {
        std::unique_ptr<CTabletDevice> tablet = std::move(devices_.back());
        devices_.pop_back();
        DeleteTabletDevice(std::move(tablet));
    }
    // Cleared after the tablets, because each was created with a pointer to displays_.
    displays_ = {};
}

void TabletDevices::OnUsbReport(sx::UsbDeviceId service, std::span<const uint8_t> report) {
    CTabletDevice* tablet = FindDeviceByService(service);
    if (!tablet) return;  // not listed (yet): its reports mean nothing
    // Zeroing first keeps the tail of a longer earlier report from showing behind a shorter one.
    // The copy is cut to the buffer's size, while OnInputReport still gets the report at full
    // length.
    std::fill(tablet->reportBuffer.begin(), tablet->reportBuffer.end(), 0);
    std::copy_n(report.begin(), std::min(report.size(), tablet->reportBuffer.size()),
                tablet->reportBuffer.begin());
    OnInputReport(*tablet, report);
}
