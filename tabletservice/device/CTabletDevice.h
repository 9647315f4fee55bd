#pragma once
// One connected pen tablet of the service: its USB device, its last input
// report, the parameters the tablet reported, its rectangles, pen-button
// functions, seven hot-cell lists, screen mapping and pressure table.
//
// Rules:
// - Records are made and destroyed only by TabletDevices; a record is in the
//   device list only when identity, opening and the parameter query all
//   succeeded.
// - Tablet rectangles are in tablet units with y growing downward (Top is
//   the edge away from the user); the mapping rectangle and the displays are
//   in global display coordinates (origin at the top-left corner of the main
//   display, y growing downward), so that a tablet's Top maps onto a
//   display's top.
// - The seven hot-cell lists exist from construction to destruction; their
//   cells are filled by the default layout and the settings.
// - The pressure table, when there is one, has exactly MaxPressure + 1
//   entries; tableDirty says it must be rebuilt from the control points
//   before its next use.
// - Parameters come from the device: until the query succeeded they are 0,
//   and every division by them is guarded where it is made.
// - Main thread only.

#include "platform/usb/UsbHidBoard.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CHotCell;
class TabletDevices;
struct TabletDisplays;

using HotCellList = std::vector<std::unique_ptr<CHotCell>>;

struct TabletRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
    friend bool operator==(const TabletRect&, const TabletRect&) = default;
};

// One pen sample: all fields signed 32-bit as the report handler keeps them.
struct PenSample {
    int32_t inRange = 0;
    int32_t buttons = 0;  // bit 0 tip, bit 3 eraser end
    int32_t x = 0;
    int32_t y = 0;
    int32_t pressure = 0;
    int32_t hitCode = 0;
    friend bool operator==(const PenSample&, const PenSample&) = default;
};

struct ControlPoint {
    int32_t x = 0;  // input pressure
    int32_t y = 0;  // output pressure
    friend bool operator==(const ControlPoint&, const ControlPoint&) = default;
};

inline constexpr int kMaxControlPoints = 12;
inline constexpr int kReportBufferSize = 16;
inline constexpr int kButtonMapSize = 32;

struct CTabletDevice {
    // Takes the event device identifier and the service's display list,
    // which outlives the record; makes the seven empty hot-cell lists.
    CTabletDevice(sx::UsbDeviceId service, uint16_t deviceID, const TabletDisplays* displays);
    ~CTabletDevice();
    CTabletDevice(const CTabletDevice&) = delete;
    CTabletDevice& operator=(const CTabletDevice&) = delete;

    sx::UsbDeviceId ioService = 0;  // also "ioService" in messages
    bool opened = false;            // claimed and reading input reports
    std::array<uint8_t, kReportBufferSize> reportBuffer{};

    // Pen input state.
    int16_t pointerLocation[2] = {0, 0};  // last posted position, pixels
    int32_t prevPenButtons = 0;
    PenSample current;
    PenSample previous;       // its buttons also hold the mouse buttons of report 8
    int32_t latchedCell = 0;  // -1 none
    int32_t heldButtons = 0;
    uint16_t DeviceID = 0;
    uint8_t subPixel[2] = {0, 0};  // 1/256 of a pixel

    uint16_t VID = 0;
    uint16_t PID = 0;
    int32_t Constructed = 0;

    // Parameters of descriptor 100.
    int32_t MaxWidth = 0;
    int32_t MaxHeight = 0;
    int32_t NumberOfButtons = 0;
    int32_t MaxPressure = 0;
    int32_t LinesPerInch = 0;

    int32_t DevHotCellType = 0;
    int32_t dwSwitches = 0;
    uint8_t bScroller1 = 0;  // 0 absent, 1 present, 0x81 present as two buttons
    uint8_t bScroller2 = 0;
    uint8_t bScrollDir = 0;
    uint8_t b4WaySwitches = 0;
    uint8_t OemID = 0;

    std::array<uint8_t, kButtonMapSize> ButtonMap{};  // index 0 the tip

    TabletRect AvalibleRect{0, 0, 22000, 16000};
    TabletRect ActiveRect{0, 0, 22000, 16000};
    int32_t ClipType = 0xF;
    int32_t LinesofClipping = 0;
    int32_t Inflate = 0;
    int32_t cellCounts[4] = {0, 0, 0, 0};

    HotCellList Top;
    HotCellList Left;
    HotCellList Right;
    HotCellList Bottom;
    int32_t prevSwitchBits = 0;
    int32_t ringAccumulator = 0;
    HotCellList Switches;
    HotCellList Scroller;
    HotCellList Buttons;

    int32_t ScreenMappingType = 0;
    TabletRect ScreenMappingRect;
    int32_t EnableLeftHand = 0;
    TabletRect mappingRect;  // in global display coordinates

    int32_t NumberOfControlPoints = 0;
    std::array<ControlPoint, kMaxControlPoints> ControlPoints{};
    int32_t tableDirty = 0;
    std::vector<uint16_t> pressureTable;  // empty: none

    // 1 while the active area waits for a display to be fitted to (settings
    // validated with no display known); FitActiveArea clears it.
    int32_t fitPending = 0;
    // 1 from entering range until the first pointer move: a button pressed
    // before that is posted after a move to where the pen is.
    int32_t enteredWithoutMove = 0;
    // Report ids (below 32) whose short reports were already warned about.
    uint32_t shortReportsWarned = 0;

    // The service's display list (never null after construction) and the
    // device layer that posts this tablet's events; both outlive the record.
    const TabletDisplays* displays = nullptr;
    TabletDevices* devices = nullptr;
};
