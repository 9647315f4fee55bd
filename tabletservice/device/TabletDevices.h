#pragma once
// The tablet device layer: the connected tablets, their USB devices, the
// decoding of their input reports into posted events, and the displays the
// tablets map onto.
//
// Rules:
// - Tablets of vendor 0x2179 (any product) and vendor 0x145F (products
//   0x212, 0x21A, 0x21B, 0x21C) whose HID report descriptor has a digitizer
//   usage page with report 7 are taken; their HID interfaces are claimed
//   from the kernel's driver, so that the pen moves only through what this
//   layer posts.
// - A tablet is listed only when its parameters passed the checks: every
//   descriptor long enough for the bytes used, MaxPressure >= 1,
//   LinesPerInch >= 2, MaxWidth and MaxHeight >= 1. A refused tablet is
//   released at once and a warning says why; no client hears of it.
// - Input reports are checked for length before a byte is read; a short
//   report is dropped with a warning (once per tablet and report id).
// - Buttons held when the pen leaves range are released before the
//   proximity-out; a report entering range with the tip down is handled again
//   as the next report, so that its down is not lost.
// - Control requests are synchronous with a time-out of one second each; they
//   happen only when a tablet arrives or a client asks for a feature report.
// - Feature reports carry at most 8 bytes; a longer request is refused.
// - Without any display the mapping is skipped (the point is used unmapped)
//   and every tablet's mapping is recomputed when displays appear.
// - Main thread only; events are posted synchronously from the report.

#include "platform/input/TabletEventSink.h"
#include "platform/usb/UsbHidBoard.h"
#include "tabletservice/device/CTabletDevice.h"
#include "tabletservice/device/TabletDeviceDelegate.h"
#include "tabletservice/device/TabletMapping.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class TabletDevices {
public:
    // The active displays in global display coordinates, main display first;
    // none when the system cannot say.
    using DisplayQuery = std::function<std::optional<std::vector<sx::DisplayBounds>>()>;

    // The back end, sink and delegate outlive the layer; no delegate means
    // the do-nothing one.
    TabletDevices(sx::UsbHidBoardBackend& usb, sx::TabletEventSink& sink, DisplayQuery displays,
                  TabletDeviceDelegate* delegate = nullptr);
    ~TabletDevices();
    TabletDevices(const TabletDevices&) = delete;
    TabletDevices& operator=(const TabletDevices&) = delete;

    // The empty device list and the display list; true when the sink can
    // post (a layer without it ignores every report).
    bool InitDevices();
    // Watches both vendors: tablets attached now are created before this
    // returns, later ones as they arrive; removals delete them. False when
    // USB cannot be watched (said in a warning).
    bool StartDeviceMatching();

    // The three creation steps; the new listed tablet, or null.
    CTabletDevice* CreateTabletDevice(sx::UsbDeviceId service);
    // The tablet was unplugged: deleted, unlisted, clients told; the eraser
    // mode is cleared when it was the last.
    void RemoveTabletDevice(sx::UsbDeviceId service);
    CTabletDevice* FindDeviceByIndex(int32_t index) const;
    CTabletDevice* FindDeviceByService(sx::UsbDeviceId service) const;
    int32_t DeviceCount() const { return int32_t(devices_.size()); }
    bool QueryTabletParameters(CTabletDevice& tablet);
    // At most 8 bytes; the buffer's size is the requested length.
    bool GetFeatureReport(CTabletDevice& tablet, uint16_t reportID, std::span<uint8_t> data);
    bool SetFeatureReport(CTabletDevice& tablet, uint16_t reportID,
                          std::span<const uint8_t, 8> data);
    void ShutdownDevices();

    int32_t EraserMode() const { return eraserMode_; }
    const TabletDisplays& Displays() const { return displays_; }
    sx::TabletEventSink& Sink() { return sink_; }

    // Input.
    void OnInputReport(CTabletDevice& tablet, std::span<const uint8_t> report);
    void PostProximity(CTabletDevice& tablet, int32_t entering);
    void PenMove(CTabletDevice& tablet, int32_t buttons, int32_t x, int32_t y, int32_t pressure);
    void PenButton(CTabletDevice& tablet, int32_t index, int32_t buttons);
    void RelativeMouse(CTabletDevice& tablet, int32_t dx, int32_t dy, int32_t wheel);
    bool BuildDisplayList();
    void OnDisplaysReconfigured();

private:
    void HandlePenReport(CTabletDevice& tablet, std::span<const uint8_t> report);
    void HandleSwitchReport(CTabletDevice& tablet, std::span<const uint8_t> report);
    void HandleMouseReport(CTabletDevice& tablet, std::span<const uint8_t> report);
    void DeleteTabletDevice(std::unique_ptr<CTabletDevice> tablet);

    sx::UsbHidBoardBackend& usb_;
    sx::TabletEventSink& sink_;
    DisplayQuery displayQuery_;
    TabletDeviceDelegate defaultDelegate_;
    TabletDeviceDelegate* delegate_;
    std::vector<std::unique_ptr<CTabletDevice>> devices_;
    TabletDisplays displays_;
    uint16_t nextDeviceID_ = 0x1100;
    int32_t eraserMode_ = 0;
    int32_t eventNumber_ = 1;
    bool initialised_ = false;
};
