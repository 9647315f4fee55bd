#pragma once
// The events a tablet driver posts, as complete records, and the sink that
// takes them.
//
// Rules:
// - A record keeps every field the driver fills, so that a test can compare
//   what was posted field by field; the real sink turns it into input the
//   system sees (uinput through libevdev), a recording sink keeps it.
// - Locations are global display coordinates in pixels: origin at the
//   top-left corner of the main display, y growing downward, as the X root
//   window counts them. Tablet coordinates keep the tablet's own units.
// - Event types keep the numbers of the driver's event table (1 left down,
//   2 left up, 3 right down, 4 right up, 5 moved, 6 left dragged, 7 right
//   dragged, 10 key down, 11 key up, 22 scroll wheel, 24 tablet proximity,
//   25 other down, 26 other up, 27 other dragged).
// - post() never blocks the caller on a client or a device for longer than a
//   write to a kernel device takes; a sink that cannot deliver says so once
//   per change of its state (a warning), not once per event.
// - Main thread only.

#include <cstdint>
#include <variant>

namespace sx {

namespace TabletEventType {
inline constexpr int32_t LeftDown = 1;
inline constexpr int32_t LeftUp = 2;
inline constexpr int32_t RightDown = 3;
inline constexpr int32_t RightUp = 4;
inline constexpr int32_t Moved = 5;
inline constexpr int32_t LeftDragged = 6;
inline constexpr int32_t RightDragged = 7;
inline constexpr int32_t KeyDown = 10;
inline constexpr int32_t KeyUp = 11;
inline constexpr int32_t ScrollWheel = 22;
inline constexpr int32_t Proximity = 24;
inline constexpr int32_t OtherDown = 25;
inline constexpr int32_t OtherUp = 26;
inline constexpr int32_t OtherDragged = 27;
}  // namespace TabletEventType

// Event options: 2 sets the cursor position, 10 also posts as a device event.
namespace TabletEventOptions {
inline constexpr uint32_t SetCursorPosition = 2;
inline constexpr uint32_t SetCursorAndPostAsDevice = 10;
}  // namespace TabletEventOptions

struct TabletPoint {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    uint16_t buttons = 0;
    uint16_t pressure = 0;  // 0 to 65535
    int16_t tiltX = 0;
    int16_t tiltY = 0;
    uint16_t rotation = 0;
    int16_t tangentialPressure = 0;
    uint16_t deviceID = 0;
    int16_t vendor1 = 0;
    int16_t vendor2 = 0;
    int16_t vendor3 = 0;
    friend bool operator==(const TabletPoint&, const TabletPoint&) = default;
};

struct TabletProximityData {
    uint16_t vendorID = 0;
    uint16_t tabletID = 0;
    uint16_t pointerID = 0;
    uint16_t deviceID = 0;
    uint16_t systemTabletID = 0;
    uint16_t vendorPointerType = 0;
    uint32_t pointerSerialNumber = 0;
    uint64_t uniqueID = 0;
    uint32_t capabilityMask = 0;
    uint8_t pointerType = 0;  // 1 pen, 3 eraser
    uint8_t enterProximity = 0;
    int16_t reserved = 0;
    friend bool operator==(const TabletProximityData&, const TabletProximityData&) = default;
};

struct TabletMoveData {
    int32_t dx = 0;
    int32_t dy = 0;
    uint8_t subX = 0;  // 1/256 of a pixel
    uint8_t subY = 0;
    uint8_t subType = 0;  // 1 tablet point, 0 none
    TabletPoint point;
    friend bool operator==(const TabletMoveData&, const TabletMoveData&) = default;
};

struct TabletButtonData {
    uint8_t subX = 0;
    uint8_t subY = 0;
    int16_t eventNum = 0;
    int32_t click = 0;     // mouse reports: their button bits
    uint8_t pressure = 0;  // 0 to 255
    uint8_t buttonNumber = 0;
    uint8_t subType = 0;
    TabletPoint point;
    friend bool operator==(const TabletButtonData&, const TabletButtonData&) = default;
};

struct TabletScrollData {
    int16_t deltaAxis1 = 0;
    int16_t deltaAxis2 = 0;
    int16_t deltaAxis3 = 0;
    friend bool operator==(const TabletScrollData&, const TabletScrollData&) = default;
};

// Keys carry the stored (virtual) key code that the settings hold; the real
// sink translates it to a Linux key code.
struct TabletKeyData {
    uint16_t keyCode = 0;
    uint16_t charCode = 0;
    friend bool operator==(const TabletKeyData&, const TabletKeyData&) = default;
};

// Relative mouse moves carry no data of their own.
struct TabletNoData {
    friend bool operator==(const TabletNoData&, const TabletNoData&) = default;
};

using TabletEventData = std::variant<TabletNoData, TabletProximityData, TabletMoveData,
                                     TabletButtonData, TabletScrollData, TabletKeyData>;

struct TabletEvent {
    int32_t type = 0;
    int16_t x = 0;  // location
    int16_t y = 0;
    uint32_t options = 0;
    TabletEventData data;
    friend bool operator==(const TabletEvent&, const TabletEvent&) = default;
};

// A display in global display coordinates (see above).
struct DisplayBounds {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    friend bool operator==(const DisplayBounds&, const DisplayBounds&) = default;
};

class TabletEventSink {
public:
    virtual ~TabletEventSink() = default;
    virtual void post(const TabletEvent& event) = 0;
    // The displays changed; a sink whose devices span the displays makes them
    // again over the new union. Called before any event at the new layout.
    virtual void displaysChanged(const DisplayBounds& displayUnion) { (void)displayUnion; }
};

}  // namespace sx
