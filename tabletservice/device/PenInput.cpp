// Input reports of a tablet turned into posted events, and the displays the
// tablets map onto.

#include "tabletservice/device/TabletDevices.h"
#include "tabletservice/device/TabletReports.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

namespace Type = sx::TabletEventType;
namespace Options = sx::TabletEventOptions;

// The upper half of an edge cell's hit code; the lower 16 bits are the cell's index in that edge's
// list. 0x20003 is therefore cell 3 of Top.
constexpr int32_t kEdgeKindLeft = 0x1;
constexpr int32_t kEdgeKindTop = 0x2;
constexpr int32_t kEdgeKindRight = 0x4;
constexpr int32_t kEdgeKindBottom = 0x8;
// Added to a pen button's index, 0 to 31, so button 2 has the code 0x100002. Both button ranges
// lie above the largest edge code, 0x8FFFF, so a code belongs to one kind only.
constexpr int32_t kButtonCellCode = 0x100000;
constexpr int32_t kEraserToggleCode = 0x200000;
constexpr int32_t kRunClick = 2;

// Indexed by the old two ring bits times 4 plus the new two. The order 0, 1, 3, 2, 0 counts +1 a
// step and the reverse -1; no change, or both bits changing at once, gives 0 because no direction
// can be told.
constexpr int8_t kQuadrature[16] = {0, +1, -1, 0, -1, 0, 0, +1, +1, 0, 0, -1, 0, -1, +1, 0};

bool isButtonCellCode(int32_t code) {
    return code >= kButtonCellCode && code < kButtonCellCode + kButtonMapSize;
}
bool isEraserToggleCode(int32_t code) {
    return code >= kEraserToggleCode && code < kEraserToggleCode + kButtonMapSize;
}
// The index must be 0 to 31, as a longer shift is undefined; callers bound it first. The unsigned
// type keeps bit 31 usable.
uint32_t bit(int32_t index) {
    return uint32_t(1) << uint32_t(index);
}

int16_t toInt16(int64_t v) {
    return int16_t(std::clamp<int64_t>(v, std::numeric_limits<int16_t>::min(),
                                       std::numeric_limits<int16_t>::max()));
}

// Pressure scaled to 0..full; a tablet without a highest pressure has none.
int32_t scaledPressure(int32_t pressure, int32_t maxPressure, int32_t full) {
    if (maxPressure < 1) return 0;
    // The product is 64-bit because a pressure above 32768 times 65535 no longer fits in 32 bits.
    // Pressure 512 of 1023 on a full scale of 65535 gives 32799.
    return int32_t(std::clamp<int64_t>(int64_t(pressure) * full / maxPressure, 0, full));
}

// The pen buttons a report can carry; a device may claim more.
int32_t buttonCount(const CTabletDevice& tablet) {
    return std::clamp(tablet.NumberOfButtons, 0, kButtonMapSize);
}

// The lowest pressed button decides, so 6 (right and other) is a right drag. The eraser bit and
// higher buttons alone count as a plain move.
int32_t dragType(int32_t buttons) {
    if (buttons & 1) return Type::LeftDragged;
    if (buttons & 2) return Type::RightDragged;
    if (buttons & 4) return Type::OtherDragged;
    return Type::Moved;
}

}  // namespace

void TabletDevices::OnInputReport(CTabletDevice& tablet, std::span<const uint8_t> report) {
    if (!initialised_ || report.empty()) return;
    const uint8_t id = report[0];
    if (id != 6 && id != 7 && id != 8) return;
    const size_t needed = id == 7 ? 8 : 5;
    if (report.size() < needed) {
        // One bit per report id keeps a tablet that keeps sending short reports from filling the
        // log: each id is warned about once per record.
        if (!(tablet.shortReportsWarned & bit(id))) {
            tablet.shortReportsWarned |= bit(id);
            qWarning(
                "tablet service: report %u of USB device %u has %zu bytes, %zu needed; "
                "such reports are dropped",
                id, tablet.ioService, report.size(), needed);
        }
        return;
    }
    if (id == 6) HandleSwitchReport(tablet, report);
    if (id == 7) HandlePenReport(tablet, report);
    if (id == 8) HandleMouseReport(tablet, report);
}

// Compares the new sample with prevPenButtons for button changes and with previous for range
// changes, then takes one path: entering or leaving range, out of range, a hot cell, a plain move,
// or button events. tablet.current is set before anything is posted, because PenButton and
// PointerDeviceID read the sample from there.
void TabletDevices::HandlePenReport(CTabletDevice& tablet, std::span<const uint8_t> report) {
    const std::optional<PenReport> decoded = DecodePenReport(report);
    if (!decoded) return;
    PenSample sample{decoded->inRange, decoded->buttons, decoded->x, decoded->y, 0, 0};
    sample.pressure = ShapePressure(tablet, decoded->pressure);
    // Left-handed use turns the tablet by half a turn, so both axes are mirrored: with a MaxWidth
    // of 22000, x 0 becomes 21999. This comes before the hit test and the mapping, which both see
    // the turned position.
    if (tablet.EnableLeftHand != 0) {
        sample.x = tablet.MaxWidth - 1 - sample.x;
        sample.y = tablet.MaxHeight - 1 - sample.y;
    }
    tablet.current = sample;
    // Kept before prevPenButtons is overwritten, since ReleaseHeldButtons needs the buttons of the
    // report before this one.
    const uint32_t pressedBefore = uint32_t(tablet.prevPenButtons);
    const int32_t changed = tablet.prevPenButtons ^ sample.buttons;
    tablet.prevPenButtons = sample.buttons;

    if (sample.inRange != tablet.previous.inRange) {
        // The releases go out before the leave event, so that applications see the buttons rise
        // while the pen is still in proximity.
        if (!sample.inRange) ReleaseHeldButtons(tablet, pressedBefore);
        PostProximity(tablet, sample.inRange);
        tablet.previous = sample;
        // Buttons already down when the pen comes into range count as
        // pressed by the next report, which also moves the pointer there.
        tablet.prevPenButtons = 0;
        tablet.enteredWithoutMove = sample.inRange;
        return;
    }
    // Out of range the coordinates mean nothing: the pen is gone until it
    // comes back.
    if (!sample.inRange) {
        (void)HotCellState(tablet, sample, changed);
        tablet.previous = sample;
        return;
    }

    const int32_t code = HotCellState(tablet, sample, changed);
    sample.hitCode = code;
    tablet.current = sample;
    if (isButtonCellCode(code)) {
        tablet.previous = sample;
        RunHitCode(tablet, code, sample.buttons);
        return;
    }
    // A hot cell takes the report only while no button is held, so a drag begun on the drawing
    // area goes on as a drag when it crosses a cell. A code of -1 also ends here: RunHitCode
    // ignores it, and the pointer stays still while the pen is over the cell.
    if (tablet.heldButtons == 0 && code != 0) {
        tablet.previous = sample;
        RunHitCode(tablet, code, sample.buttons);
        return;
    }
    tablet.heldButtons = sample.buttons;
    if (changed == 0) {
        PenMove(tablet, sample.buttons, sample.x, sample.y, sample.pressure);
        return;
    }
    tablet.previous = sample;
    // The move leaves out the buttons that just changed. A first press of the tip is thus posted
    // as a move to the pen's place followed by a button down, and not as a drag from the old
    // position.
    if (tablet.enteredWithoutMove)
        PenMove(tablet, sample.buttons & ~changed, sample.x, sample.y, sample.pressure);
    // Stored again because PenMove has overwritten previous.buttons with the reduced mask; without
    // this the newly pressed buttons would be missing from it.
    tablet.previous = sample;
    for (int32_t i = 0; i < buttonCount(tablet); ++i) {
        if (uint32_t(changed) & bit(i)) PenButton(tablet, i, sample.buttons);
    }
}

// Returns 0 when the pen is over no cell, a code when a cell is to run now, and -1 when the pen is
// over a cell that does not fire. Hovering over cell 0x20003 sets the latch to -1, tip down
// latches 0x20003, and tip up returns 0x20003. Lifting over a different cell than the latched one
// fires nothing.
int32_t TabletDevices::HotCellState(CTabletDevice& tablet, PenSample& sample, int32_t changed) {
    if (!sample.inRange) {
        tablet.latchedCell = -1;
        return 0;
    }
    const int32_t code = delegate_->HitTest(tablet, sample, changed);
    if (isButtonCellCode(code)) return code;
    if (isEraserToggleCode(code))
        return (uint32_t(sample.buttons) & bit(code - kEraserToggleCode)) ? -1 : code;
    if (code == 0) {
        // 0 differs from -1 here: it stops a tip that went down outside the cells from latching
        // one it slides onto. The latch is armed again only once the tip is up over a cell or the
        // pen is out of range.
        tablet.latchedCell = 0;
        return 0;
    }
    const bool tipDown = sample.buttons & 1;
    if (!tipDown && tablet.latchedCell == code) {
        tablet.latchedCell = -1;
        return code;  // the cell fires on release where the tip went down
    }
    if (tipDown && tablet.latchedCell == -1)
        tablet.latchedCell = code;
    else if (!tipDown)
        tablet.latchedCell = -1;
    return -1;
}

void TabletDevices::RunHitCode(CTabletDevice& tablet, int32_t code, int32_t buttons) {
    if (isButtonCellCode(code)) {
        const int32_t index = code - kButtonCellCode;
        delegate_->RunCellInList(tablet.Buttons, index, (uint32_t(buttons) & bit(index)) ? 1 : 0);
        return;
    }
    if (isEraserToggleCode(code)) {
        // Both events take their pointer type and device identifier from eraserMode_, so the leave
        // must go out before the switch and the enter after it. With DeviceID 10 and the tip end
        // in use, the pen leaves as 11 and returns as 13.
        PostProximity(tablet, 0);
        eraserMode_ = eraserMode_ ? 0 : 1;
        delegate_->EraserModeChanged();
        PostProximity(tablet, 1);
        return;
    }
    // Drops the -1 of a cell that does not fire and whatever lies outside the edge codes, before
    // the code is split into kind and index.
    if (code <= 0 || code >= 0x100000) return;
    const int32_t index = code & 0xFFFF;
    switch (code >> 16) {
        case kEdgeKindLeft:
            delegate_->RunCellInList(tablet.Left, index, kRunClick);
            break;
        case kEdgeKindTop:
            delegate_->RunCellInList(tablet.Top, index, kRunClick);
            break;
        case kEdgeKindRight:
            delegate_->RunCellInList(tablet.Right, index, kRunClick);
            break;
        case kEdgeKindBottom:
            delegate_->RunCellInList(tablet.Bottom, index, kRunClick);
            break;
        default:
            break;
    }
}

// Every button still down when the pen leaves is let go, so that no
// application is left with a button held that nobody will release.
void TabletDevices::ReleaseHeldButtons(CTabletDevice& tablet, uint32_t pressedBefore) {
    // Each bit is cleared before PenButton is called, as PenButton reads a clear bit as a release.
    // For held buttons 3 the calls get 2 for button 0, then 0 for button 1.
    uint32_t held = uint32_t(tablet.heldButtons);
    for (int32_t i = 0; i < buttonCount(tablet); ++i) {
        if (held & bit(i)) {
            held &= ~bit(i);
            PenButton(tablet, i, int32_t(held));
        } else if ((pressedBefore & bit(i)) && i > 0 && tablet.ButtonMap[size_t(i)] == 8) {
            delegate_->RunCellInList(tablet.Buttons, i, 0);
        }
    }
    tablet.heldButtons = 0;
}

uint16_t TabletDevices::PointerDeviceID(const CTabletDevice& tablet) const {
    const bool eraser = eraserMode_ || (tablet.current.buttons & 8);
    return uint16_t(tablet.DeviceID + (eraser ? 3 : 1));
}

sx::TabletPoint TabletDevices::TabletPointOf(const CTabletDevice& tablet, int32_t buttons,
                                             int32_t x, int32_t y, int32_t pressure) const {
    sx::TabletPoint point;
    point.x = x;
    point.y = y;
    point.buttons = uint16_t(buttons);
    point.pressure = uint16_t(scaledPressure(pressure, tablet.MaxPressure, 65535));
    point.deviceID = PointerDeviceID(tablet);
    return point;
}

// The event's position is taken from pointerLocation, so a caller that moves the pointer must
// store the new position before it posts.
void TabletDevices::PostEvent(CTabletDevice& tablet, int32_t type, uint32_t options,
                              sx::TabletEventData data) {
    sink_.post(sx::TabletEvent{type, tablet.pointerLocation[0], tablet.pointerLocation[1], options,
                               std::move(data)});
}

void TabletDevices::PostProximity(CTabletDevice& tablet, int32_t entering) {
    const bool eraser = eraserMode_ || (tablet.current.buttons & 8);
    sx::TabletProximityData data;
    data.vendorID = tablet.VID;
    data.tabletID = tablet.PID;
    data.pointerID = 0;
    data.deviceID = PointerDeviceID(tablet);
    data.systemTabletID = tablet.DeviceID;
    data.vendorPointerType = 0x802;
    // The same 1 and 3 that PointerDeviceID adds to DeviceID, so the serial number and the device
    // identifier name the same end of the pen.
    data.pointerSerialNumber = eraser ? 3 : 1;
    data.uniqueID = 0;
    data.capabilityMask = 0x447;
    data.pointerType = eraser ? 3 : 1;
    data.enterProximity = entering ? 1 : 0;
    PostEvent(tablet, Type::Proximity, 0, data);
}

// Clamps the pen to the active area, scales it linearly into mappingRect and posts a move or drag
// there. With an active width of 22000 mapped to 0..1920, x 5000 gives 436.36: pixel 436 and a
// subpixel of 93.
void TabletDevices::PenMove(CTabletDevice& tablet, int32_t buttons, int32_t x, int32_t y,
                            int32_t pressure) {
    tablet.previous.buttons = buttons;
    tablet.previous.x = x;
    tablet.previous.y = y;
    tablet.previous.pressure = pressure;
    tablet.enteredWithoutMove = 0;

    int32_t cx = x;
    int32_t cy = y;
    const TabletRect& a = tablet.ActiveRect;
    ClampToRect(a, cx, cy);
    int64_t screenX = cx;
    int64_t screenY = cy;
    uint8_t subX = 0;
    uint8_t subY = 0;
    // The guard for the divisions below. With an empty active area the clamped tablet position
    // itself is used as the pixel position, with no fraction.
    if (a.width() > 0 && a.height() > 0) {
        const TabletRect& m = tablet.mappingRect;
        const double exactX = m.left + double(m.right - m.left) * (cx - a.left) / a.width();
        const double exactY = m.top + double(m.bottom - m.top) * (cy - a.top) / a.height();
        // Rounded down, not toward zero, so that the fraction stays in 0..255
        // on displays left of or above the main one.
        screenX = int64_t(std::floor(exactX));
        screenY = int64_t(std::floor(exactY));
        // An exactX of -0.25 gives pixel -1 and a fraction of 0.75, stored as 192. Rounding toward
        // zero would give pixel 0 and a negative fraction.
        subX = uint8_t(std::clamp((exactX - double(screenX)) * 256.0, 0.0, 255.0));
        subY = uint8_t(std::clamp((exactY - double(screenY)) * 256.0, 0.0, 255.0));
    }
    tablet.subPixel[0] = subX;
    tablet.subPixel[1] = subY;
    const int16_t sx16 = toInt16(screenX);
    const int16_t sy16 = toInt16(screenY);

    const int32_t type = dragType(buttons);
    sx::TabletMoveData data;
    // The deltas need the old pointerLocation and PostEvent needs the new one, so it is replaced
    // between the two.
    data.dx = sx16 - tablet.pointerLocation[0];
    data.dy = sy16 - tablet.pointerLocation[1];
    tablet.pointerLocation[0] = sx16;
    tablet.pointerLocation[1] = sy16;
    if (type == Type::Moved || type == Type::LeftDragged) {
        data.subX = subX;
        data.subY = subY;
    }
    data.subType = 1;
    // The point carries the unclamped tablet position, so it can lie outside the active area while
    // the pointer stays at the edge.
    data.point = TabletPointOf(tablet, buttons, x, y, pressure);
    PostEvent(tablet, type, Options::SetCursorPosition, data);
}

// The button's ButtonMap entry picks the events: 1 and 2 left, 3 and 4 right, 5 and 6 other, with
// the even ones double clicks. A double click posts down, up, down on the press and its last up on
// the release, so holding the pen button keeps the second click held. Other entries post nothing.
// The buttons argument only tells press from release; the posted point comes from tablet.current.
void TabletDevices::PenButton(CTabletDevice& tablet, int32_t index, int32_t buttons) {
    if (index < 0 || index >= kButtonMapSize) return;
    const bool pressed = uint32_t(buttons) & bit(index);
    std::vector<int32_t> types;
    switch (tablet.ButtonMap[size_t(index)]) {
        case 1:
            types = pressed ? std::vector{Type::LeftDown} : std::vector{Type::LeftUp};
            break;
        case 2:
            types = pressed ? std::vector{Type::LeftDown, Type::LeftUp, Type::LeftDown}
                            : std::vector{Type::LeftUp};
            break;
        case 3:
            types = pressed ? std::vector{Type::RightDown} : std::vector{Type::RightUp};
            break;
        case 4:
            types = pressed ? std::vector{Type::RightDown, Type::RightUp, Type::RightDown}
                            : std::vector{Type::RightUp};
            break;
        case 5:
            types = pressed ? std::vector{Type::OtherDown} : std::vector{Type::OtherUp};
            break;
        case 6:
            types = pressed ? std::vector{Type::OtherDown, Type::OtherUp, Type::OtherDown}
                            : std::vector{Type::OtherUp};
            break;
        default:
            return;
    }
    const PenSample& s = tablet.current;
    for (const int32_t type : types) {
        sx::TabletButtonData data;
        data.subX = tablet.subPixel[0];
        data.subY = tablet.subPixel[1];
        // Each event takes its own number, so a double-click press uses three in a row. Only the
        // low 16 bits are sent, as a signed value: 32767 is followed by -32768.
        data.eventNum = int16_t(uint16_t(eventNumber_ & 0xFFFF));
        ++eventNumber_;
        data.click = 0;
        data.pressure = uint8_t(scaledPressure(s.pressure, tablet.MaxPressure, 255));
        data.buttonNumber = (type == Type::OtherDown || type == Type::OtherUp) ? 2 : 0;
        data.subType = 1;
        data.point = TabletPointOf(tablet, s.buttons, s.x, s.y, s.pressure);
        PostEvent(tablet, type, 0, data);
    }
}

// Runs cells only for bits that differ from the last word. Bits 0 to 23 are the switches, 24 to 27
// the four-way switch, 28 and 29 the second ring and 30 and 31 the first. The rings use Scroller
// cells 0 to 3.
void TabletDevices::HandleSwitchReport(CTabletDevice& tablet, std::span<const uint8_t> report) {
    const std::optional<uint32_t> decoded = DecodeSwitchReport(report, tablet.VID, tablet.PID);
    if (!decoded) return;
    const uint32_t word = *decoded;
    const uint32_t before = uint32_t(tablet.prevSwitchBits);
    const uint32_t changed = before ^ word;

    const auto ring = [&](uint8_t present, int shift, int32_t forward, int32_t backward) {
        if (!present || !(changed & (uint32_t(3) << shift))) return;
        // A ring that is present as two buttons runs a cell when its bit becomes set; the release
        // runs nothing.
        if (present & 0x80) {
            const uint32_t newlySet = changed & word;
            if (newlySet & (uint32_t(2) << shift))
                delegate_->RunCellInList(tablet.Scroller, forward, kRunClick);
            if (newlySet & (uint32_t(1) << shift))
                delegate_->RunCellInList(tablet.Scroller, backward, kRunClick);
            return;
        }
        int32_t step = kQuadrature[((before >> shift) & 3) * 4 + ((word >> shift) & 3)];
        if (tablet.bScrollDir) step = -step;
        tablet.ringAccumulator += step;
        // A cell runs after two steps in one direction: ring bits going 0, 1, 3 add up to 2 and
        // run the forward cell once. A ring trembling between two positions adds +1 and -1 and
        // runs nothing.
        if (tablet.ringAccumulator >= 2) {
            delegate_->RunCellInList(tablet.Scroller, forward, kRunClick);
            tablet.ringAccumulator = 0;
        } else if (tablet.ringAccumulator <= -2) {
            delegate_->RunCellInList(tablet.Scroller, backward, kRunClick);
            tablet.ringAccumulator = 0;
        }
    };
    ring(tablet.bScroller1, 30, 0, 1);
    ring(tablet.bScroller2, 28, 2, 3);

    // The four-way switch presses and releases Scroller cells 4 to 7, which
    // the default layout keeps beyond the ring cells.
    if (tablet.b4WaySwitches) {
        for (int32_t k = 0; k < 4; ++k) {
            if (changed & bit(24 + k))
                delegate_->RunCellInList(tablet.Scroller, 4 + k, (word & bit(24 + k)) ? 1 : 0);
        }
    }
    // The limit of 24 keeps a device that claims more switches from having its four-way and ring
    // bits read as switches.
    const int32_t switches = std::clamp(tablet.dwSwitches, 0, 24);
    for (int32_t i = 0; i < switches; ++i) {
        if (changed & bit(i)) delegate_->RunCellInList(tablet.Switches, i, (word & bit(i)) ? 1 : 0);
    }
    tablet.prevSwitchBits = int32_t(word);
}

void TabletDevices::HandleMouseReport(CTabletDevice& tablet, std::span<const uint8_t> report) {
    const std::optional<MouseReport> decoded = DecodeMouseReport(report);
    if (!decoded) return;
    // The motion goes first, while previous.buttons still holds the old state. A press in the same
    // report is then posted at the new position, and the motion leading to it is not a drag.
    RelativeMouse(tablet, decoded->dx, decoded->dy, decoded->wheel);
    if (decoded->buttons == tablet.previous.buttons) return;
    const uint32_t changed = uint32_t(decoded->buttons ^ tablet.previous.buttons);
    tablet.previous.buttons = decoded->buttons;
    static constexpr int32_t kDown[3] = {Type::LeftDown, Type::RightDown, Type::OtherDown};
    static constexpr int32_t kUp[3] = {Type::LeftUp, Type::RightUp, Type::OtherUp};
    // The limit of 3 is the length of kDown and kUp; changes of higher buttons post nothing.
    for (int32_t i = 0; i < std::min(buttonCount(tablet), 3); ++i) {
        if (!(changed & bit(i))) continue;
        sx::TabletButtonData data;
        data.click = decoded->buttons;
        const bool down = uint32_t(decoded->buttons) & bit(i);
        PostEvent(tablet, down ? kDown[i] : kUp[i], Options::SetCursorAndPostAsDevice, data);
    }
}

// Speeds up larger steps. Horizontally 1 to 6 stay as they are, 7 to 12 grow by half, cut toward
// zero (7 becomes 10, -7 becomes -10), and from 13 on they triple (13 becomes 39). Vertically,
// steps above 6 triple at once.
void TabletDevices::RelativeMouse(CTabletDevice& tablet, int32_t dx, int32_t dy, int32_t wheel) {
    if (dx == 0 && dy == 0 && wheel == 0) return;
    const int32_t ax = std::abs(dx);
    if (ax >= 7 && ax <= 12)
        dx = int32_t(dx * 1.5);
    else if (ax > 12)
        dx *= 3;
    if (std::abs(dy) > 6) dy *= 3;

    int32_t cursorX = tablet.pointerLocation[0];
    int32_t cursorY = tablet.pointerLocation[1];
    // A relative step has to start where the cursor is now, which another pointing device may have
    // changed since the last event. Without an answer the last posted position serves.
    if (cursorQuery_) {
        if (const auto at = cursorQuery_()) {
            cursorX = at->first;
            cursorY = at->second;
        }
    }
    tablet.pointerLocation[0] = toInt16(int64_t(cursorX) + dx);
    tablet.pointerLocation[1] = toInt16(int64_t(cursorY) + dy);
    // A report with the wheel alone posts no move, yet pointerLocation was refreshed above, so the
    // scroll event lands at the cursor.
    if (dx != 0 || dy != 0) {
        PostEvent(tablet, dragType(tablet.previous.buttons), Options::SetCursorAndPostAsDevice,
                  sx::TabletNoData{});
    }
    if (wheel != 0) {
        sx::TabletScrollData data;
        data.deltaAxis1 = toInt16(wheel);
        PostEvent(tablet, Type::ScrollWheel, Options::SetCursorAndPostAsDevice, data);
    }
}

void TabletDevices::PostKey(CTabletDevice& tablet, uint16_t keyCode, bool down) {
    PostEvent(tablet, down ? Type::KeyDown : Type::KeyUp, 0, sx::TabletKeyData{keyCode, 0});
}

bool TabletDevices::BuildDisplayList() {
    const std::optional<std::vector<sx::DisplayBounds>> displays =
        displayQuery_ ? displayQuery_() : std::nullopt;
    // The old list is left untouched when there is no query, no answer or an empty one, so callers
    // can go on with the last known displays.
    if (!displays || displays->empty()) return false;
    displays_.bounds.clear();
    // Starting from the origin costs nothing, as the main display has its corner there. A main
    // display of 1920 by 1080 with one of 1280 by 1024 to its left gives -1280, 0, 1920, 1080.
    TabletRect all;  // the empty rectangle at the origin
    for (const sx::DisplayBounds& d : *displays) {
        const TabletRect r{d.left, d.top, d.right, d.bottom};
        displays_.bounds.push_back(r);
        all.left = std::min(all.left, r.left);
        all.top = std::min(all.top, r.top);
        all.right = std::max(all.right, r.right);
        all.bottom = std::max(all.bottom, r.bottom);
    }
    displays_.displayUnion = all;
    return true;
}

// Passes a display change on in order: the list, the sink, each tablet's mapping, then the
// delegate, which is told when the mappings are already new. After a failed read the same steps
// run with the old union.
void TabletDevices::OnDisplaysReconfigured() {
    if (!BuildDisplayList()) {
        qWarning(
            "tablet service: the displays changed but cannot be read; the tablets keep their "
            "mapping");
    }
    const TabletRect& u = displays_.displayUnion;
    sink_.displaysChanged(sx::DisplayBounds{u.left, u.top, u.right, u.bottom});
    for (const auto& tablet : devices_) {
        UpdateMappingRect(*tablet);
        // Only a tablet still waiting for a display is fitted; an active area already settled is
        // not refitted here when displays change.
        if (tablet->fitPending) FitActiveArea(*tablet);
    }
    delegate_->DisplaysChanged();
}
