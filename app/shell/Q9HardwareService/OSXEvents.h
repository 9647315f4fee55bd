#pragma once
// The writing board's synthesized pointer events and the sink they go to.
//
// Rules:
// - An event is a complete record: every field the board's events carry is
//   kept, so that a test sink can assert it and a real sink can choose what
//   its back end is able to express.
// - Locations are in screen space (origin at the primary screen's
//   bottom-left corner, y up). A sink that talks to the window system
//   converts; nothing else does.
// - A press is posted with its own location: a sink must put the pointer
//   there before it presses, so the stroke starts where the pen landed.
// - post() runs on the main thread and reports its own failures with a
//   warning; the caller has nothing to undo.

#include "platform/Geometry.h"

#include <cstdint>
#include <optional>

namespace sx {

enum class Q9EventType : uint32_t {
    LeftMouseDown = 1,
    LeftMouseUp = 2,
    MouseMoved = 5,
    LeftMouseDragged = 6,
};

// Set on moved and dragged events only.
struct Q9TabletPoint {
    int64_t pointX = 0;  // the mapped point, truncated
    int64_t pointY = 0;
    int64_t pointZ = 0;
    int64_t deviceId = 1095;
    double rotation = 0;
    double tangentialPressure = 0;
    int64_t buttons = 0;  // 1 while the pen presses at all
    float pressure = 0;   // 0..1
    int64_t vendor1 = 42000;
    int64_t vendor2 = 29600;
    friend bool operator==(const Q9TabletPoint&, const Q9TabletPoint&) = default;
};

struct Q9MouseEvent {
    Q9EventType type = Q9EventType::MouseMoved;
    Point location;
    uint32_t button = 0;
    int64_t mouseEventNumber = 0;  // pairs a down with its up; 0 on moves
    int64_t clickState = 0;
    double pressure = 0;  // 0..1
    int64_t subtype = 0;  // 1: tablet point
    int64_t deltaX = 0;   // from the previous mapped point, truncated
    int64_t deltaY = 0;
    std::optional<Q9TabletPoint> tablet;
    friend bool operator==(const Q9MouseEvent&, const Q9MouseEvent&) = default;
};

class OSXEvents {
public:
    virtual ~OSXEvents() = default;
    virtual void post(const Q9MouseEvent& event) = 0;

    // A pointer event as the board's reader posts it: downs and ups carry
    // only type, location and button; moves and drags carry the tablet
    // point and the mouse fields (pressure in board units, 0..8191).
    static Q9MouseEvent sendMousePointerEvent(Q9EventType type, uint32_t button, Point penPosData,
                                              Point lastPenPosData, int penPressure,
                                              int64_t clickState);
};

}  // namespace sx
