/*
 * Translates each board event into a platform pointer event and hands it to the injector this sink
 * owns. The ways post() can fail all end in drop(), which counts the loss and logs only the first
 * of a run; a successful post ends the run.
 */
#include "app/shell/Q9HardwareService/Q9EventSinks.h"

#include <QtDebug>

namespace sx {

SystemQ9Events::SystemQ9Events(std::unique_ptr<PointerInjector> injector)
    : injector_(std::move(injector)) {}

std::unique_ptr<SystemQ9Events> SystemQ9Events::makeSystem() {
    return std::make_unique<SystemQ9Events>(makeSystemPointerInjector());
}

std::optional<PointerEvent> SystemQ9Events::pointerEvent(const Q9MouseEvent& event) {
    PointerEvent p;
    p.location = event.location;
    // Checked before the type, so a button other than 0 or 1 yields nothing even on a plain move.
    switch (event.button) {
        case 0:
            p.button = PointerButton::Left;
            break;
        case 1:
            p.button = PointerButton::Right;
            break;
        default:
            return std::nullopt;
    }
    switch (event.type) {
        case Q9EventType::LeftMouseDown:
            p.action = PointerAction::Press;
            break;
        case Q9EventType::LeftMouseUp:
            p.action = PointerAction::Release;
            break;
        case Q9EventType::MouseMoved:
            p.action = PointerAction::Move;
            p.pressure = event.pressure;
            break;
        case Q9EventType::LeftMouseDragged:
            p.action = PointerAction::Drag;
            p.pressure = event.pressure;
            break;
    }
    return p;
}

void SystemQ9Events::drop(const char* why) {
    // Counted before the early return, so droppedEvents() includes the losses that are not logged.
    ++dropped_;
    if (failureLogged_) return;
    qWarning("Q9: %s; the writing board's pointer event is dropped (repeats are not logged)", why);
    failureLogged_ = true;
}

void SystemQ9Events::post(const Q9MouseEvent& event) {
    if (!injector_) return drop("the system offers no way to synthesize pointer input");
    const std::optional<PointerEvent> p = pointerEvent(event);
    if (!p) return drop("the event names a mouse button the pointer does not have");
    if (!injector_->post(*p)) return drop("the pointer injector refused the event");
    // Rearms the warning: two failures, a success and another failure log two lines and count
    // three drops.
    failureLogged_ = false;
}

}  // namespace sx
