#pragma once
// Keeps the session from going idle (screen saver, idle sleep) while the
// program does something long, through the desktop's
// org.freedesktop.ScreenSaver inhibitor on the session bus.

#include <cstdint>
#include <string_view>

namespace sx {

// Takes an inhibitor named by `reason`; its cookie, 0 when none could be had
// (no session bus, no service answering).
uint32_t pauseIdleMechanismWithReason(std::string_view reason);

// Releases the inhibitor; 0 is ignored.
void resumeIdleMechanismWithID(uint32_t id);

}  // namespace sx
