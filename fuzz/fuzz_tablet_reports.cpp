// Bytes a pen tablet sends: its parameter descriptors, its HID report
// descriptor and its input reports. No decoder may read past what it was
// given, and the reports of a tablet whose parameters passed the checks must
// never post a pointer outside 16 bits or a pressure table out of range.
//
// Input: byte 0 picks what the rest is. 0: a parameter descriptor, then the
// tablet's reports, each preceded by its length byte; 1: a HID report
// descriptor; 2: a pressure curve (count byte, then points of two 16-bit
// values) for a tablet of MaxPressure 1023; 3..: descriptors 110, 99, 109,
// 101.

#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "tabletservice/device/TabletDevices.h"
#include "tabletservice/device/TabletReports.h"

namespace {

class NoUsb final : public sx::UsbHidBoardBackend {
public:
    Started start(uint16_t, uint16_t, sx::UsbBoardEvents) override { return {}; }
    sx::UsbFailure query(sx::UsbDeviceId, sx::UsbIdentity&) override { return {"none"}; }
    sx::UsbFailure open(sx::UsbDeviceId) override { return {"none"}; }
    sx::UsbFailure claim(sx::UsbDeviceId) override { return {"none"}; }
    void requestStringDescriptor(sx::UsbDeviceId, uint8_t, DescriptorAnswer) override {}
    void close(sx::UsbDeviceId) override {}
};

class CountingSink final : public sx::TabletEventSink {
public:
    void post(const sx::TabletEvent& event) override {
        if (const auto* move = std::get_if<sx::TabletMoveData>(&event.data)) {
            if (move->point.buttons > 0xF) std::abort();
        }
        ++count;
    }
    size_t count = 0;
};

void reports(std::span<const uint8_t> in) {
    if (in.empty()) return;
    const size_t n = std::min<size_t>(in[0], in.size() - 1);
    const auto parameters = DecodeParameters(in.subspan(1, n));
    if (!parameters || !CheckParameters(*parameters).empty()) return;
    in = in.subspan(1 + n);

    NoUsb usb;
    CountingSink sink;
    TabletDevices layer(usb, sink, [] {
        return std::make_optional(std::vector{sx::DisplayBounds{0, 0, 1920, 1080}});
    });
    layer.InitDevices();
    CTabletDevice tablet(1, 0x1100, &layer.Displays());
    tablet.MaxWidth = parameters->MaxWidth;
    tablet.MaxHeight = parameters->MaxHeight;
    tablet.NumberOfButtons = parameters->NumberOfButtons;
    tablet.MaxPressure = parameters->MaxPressure;
    tablet.LinesPerInch = parameters->LinesPerInch;
    tablet.ButtonMap = {1, 2, 5, 7, 8, 4, 3, 6};
    tablet.dwSwitches = 31;
    tablet.bScroller1 = 1;
    tablet.bScroller2 = 0x81;
    tablet.b4WaySwitches = 1;
    tablet.EnableLeftHand = in.size() % 2;
    tablet.NumberOfControlPoints = 2;
    tablet.ControlPoints[1] = {parameters->MaxPressure, parameters->MaxPressure};
    RebuildPressureTable(tablet);
    UpdateMappingRect(tablet);
    while (!in.empty()) {
        const size_t length = std::min<size_t>(in[0], in.size() - 1);
        // A copy of exactly the report's bytes, so that reading past it is
        // seen by the address sanitizer.
        const std::vector<uint8_t> report(in.begin() + 1, in.begin() + 1 + long(length));
        layer.OnInputReport(tablet, report);
        in = in.subspan(1 + length);
    }
}

void curve(std::span<const uint8_t> in) {
    if (in.empty()) return;
    CTabletDevice tablet(1, 0x1100, nullptr);
    tablet.MaxPressure = 1023;
    tablet.NumberOfControlPoints = in[0] % (kMaxControlPoints + 1);
    in = in.subspan(1);
    int32_t lastX = 0;
    for (int i = 0; i < tablet.NumberOfControlPoints && in.size() >= 4; ++i) {
        // Inputs never decrease: settings validation refuses curves that do.
        lastX += in[0] | (in[1] << 8);
        tablet.ControlPoints[size_t(i)] = {lastX, int16_t(in[2] | (in[3] << 8))};
        in = in.subspan(4);
    }
    RebuildPressureTable(tablet);
    if (tablet.pressureTable.size() != 1024) std::abort();
    for (const uint16_t v : tablet.pressureTable) {
        if (v > 1023) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // Each decoder gets a copy of exactly its bytes.
    const std::vector<uint8_t> rest(data + 1, data + size);
    switch (data[0] % 7) {
        case 0:
            reports(rest);
            break;
        case 1:
            (void)HasPenElement(rest);
            break;
        case 2:
            curve(rest);
            break;
        case 3: {
            int32_t type = 0;
            (void)DecodeHotCellType(rest, type);
            if (type < 0 || type > 9) std::abort();
            break;
        }
        case 4:
            (void)DecodeFixedLayoutModel(rest);
            break;
        case 5:
            (void)DecodeSwitchLayout(rest);
            break;
        default:
            (void)DecodeOemID(rest);
            break;
    }
    return 0;
}
