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
//   proximity-out, and samples out of range post nothing more: the pen is
//   gone. A report entering range posts only the proximity; buttons already
//   down then count as pressed by the next report, which first moves the
//   pointer to the pen, so that no down is lost or lands elsewhere.
// - Reported pressure is clamped to 0..MaxPressure before the pressure table;
//   a tablet that cannot be opened for its parameter queries is not listed.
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
#include <utility>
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

    // Gates the diagnostic lines on standard output as the service's
    // "DebugLevel" says (0 none, above 0 errors, above 1 arrivals and
    // removals). Refusals are also warned about whatever the level.
    void SetDebugLevel(int32_t level) { debugLevel_ = level; }
    // Where the system's cursor is, in global display coordinates; mouse
    // reports move from there. Without one, from the tablet's last point.
    using CursorQuery = std::function<std::optional<std::pair<int32_t, int32_t>>()>;
    void SetCursorQuery(CursorQuery query) { cursorQuery_ = std::move(query); }

    int32_t EraserMode() const { return eraserMode_; }
    const TabletDisplays& Displays() const { return displays_; }
    sx::TabletEventSink& Sink() { return sink_; }

    // Input.
    void OnInputReport(CTabletDevice& tablet, std::span<const uint8_t> report);
    void PostProximity(CTabletDevice& tablet, int32_t entering);
    void PenMove(CTabletDevice& tablet, int32_t buttons, int32_t x, int32_t y, int32_t pressure);
    void PenButton(CTabletDevice& tablet, int32_t index, int32_t buttons);
    void RelativeMouse(CTabletDevice& tablet, int32_t dx, int32_t dy, int32_t wheel);
    // A keyboard event with the stored key code and character 0, at the
    // tablet's pointer location (hot-key actions).
    void PostKey(CTabletDevice& tablet, uint16_t keyCode, bool down);
    bool BuildDisplayList();
    void OnDisplaysReconfigured();

private:
    void HandlePenReport(CTabletDevice& tablet, std::span<const uint8_t> report);
    void HandleSwitchReport(CTabletDevice& tablet, std::span<const uint8_t> report);
    void HandleMouseReport(CTabletDevice& tablet, std::span<const uint8_t> report);
    void DeleteTabletDevice(std::unique_ptr<CTabletDevice> tablet);
    void OnUsbReport(sx::UsbDeviceId service, std::span<const uint8_t> report);
    struct DescriptorRead;
    DescriptorRead ReadDescriptor(CTabletDevice& tablet, uint8_t index);
    DescriptorRead ReadParametersWithStallRecovery(CTabletDevice& tablet);
    void RunHitCode(CTabletDevice& tablet, int32_t code, int32_t buttons);
    int32_t HotCellState(CTabletDevice& tablet, PenSample& sample, int32_t changed);
    void ReleaseHeldButtons(CTabletDevice& tablet, uint32_t pressedBefore);
    uint16_t PointerDeviceID(const CTabletDevice& tablet) const;
    sx::TabletPoint TabletPointOf(const CTabletDevice& tablet, int32_t buttons, int32_t x,
                                  int32_t y, int32_t pressure) const;
    void PostEvent(CTabletDevice& tablet, int32_t type, uint32_t options, sx::TabletEventData data);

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
    int32_t debugLevel_ = 0;
    CursorQuery cursorQuery_;
};
