/*
 * Builds the event record for one pen sample from the current and previous mapped points and the
 * raw pressure. It keeps no state and posts nothing, so the caller supplies the previous point.
 */
#include "app/shell/Q9HardwareService/OSXEvents.h"

#include "app/shell/Q9HardwareService/Q9BoardReport.h"

namespace sx {

Q9MouseEvent OSXEvents::sendMousePointerEvent(Q9EventType type, uint32_t button, Point penPosData,
                                              Point lastPenPosData, int penPressure,
                                              int64_t clickState) {
    Q9MouseEvent e;
    e.type = type;
    e.location = penPosData;
    e.button = button;
    if (type != Q9EventType::MouseMoved && type != Q9EventType::LeftMouseDragged) return e;

    const double pressure = penPressure / kQ9MaxPressure;
    e.subtype = 1;
    Q9TabletPoint t;
    t.pointX = static_cast<int64_t>(penPosData.x);
    t.pointY = static_cast<int64_t>(penPosData.y);
    t.buttons = penPressure != 0 ? 1 : 0;
    t.pressure = static_cast<float>(pressure);
    e.tablet = t;
    e.clickState = clickState;
    e.pressure = pressure;
    // Subtracted first, truncated after: going from 10.6 to 12.4 gives 1, where truncated points
    // would give 2.
    e.deltaX = static_cast<int64_t>(penPosData.x - lastPenPosData.x);
    e.deltaY = static_cast<int64_t>(penPosData.y - lastPenPosData.y);
    return e;
}

}  // namespace sx
