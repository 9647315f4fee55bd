#pragma once
// Where the writing board's pointer events go outside note writing: into the
// system's input, through the platform's pointer injector, so that the window
// under the pen receives an ordinary press, drag and release.
//
// Rules:
// - A down is a press of the event's button at the event's own location, an
//   up a release, a drag a move with the button held and a move a hover;
//   moves and drags carry their pressure (0..1), downs and ups none.
// - Nothing is dropped silently: an event the injector refuses, an unknown
//   button or a missing injector is logged; the first failure after a
//   success is logged, repeats are not, so a stroke does not flood the log.
// - Main thread only.

#include "app/shell/Q9HardwareService/OSXEvents.h"
#include "platform/input/PointerInjector.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace sx {

class SystemQ9Events final : public OSXEvents {
public:
    // injector: null when the system offers none; every event is then
    // dropped, and the first one says so.
    explicit SystemQ9Events(std::unique_ptr<PointerInjector> injector);
    // With the injector the system offers (makeSystemPointerInjector).
    static std::unique_ptr<SystemQ9Events> makeSystem();

    void post(const Q9MouseEvent& event) override;

    // The pointer event a board event becomes; none for a button the
    // pointer does not have.
    static std::optional<PointerEvent> pointerEvent(const Q9MouseEvent& event);

    // Events that did not reach the system since the sink was made.
    uint64_t droppedEvents() const { return dropped_; }
    PointerInjector* injector() const { return injector_.get(); }

private:
    void drop(const char* why);

    std::unique_ptr<PointerInjector> injector_;
    uint64_t dropped_ = 0;
    bool failureLogged_ = false;
};

}  // namespace sx
