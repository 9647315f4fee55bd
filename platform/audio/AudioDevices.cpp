#include "platform/audio/AudioDevices.h"

namespace sx {

// Out of line so that the interface's type information has one home, shared
// by the fakes and the system's implementation.
AudioDevices::~AudioDevices() = default;

std::optional<bool> AudioDevices::muted(uint32_t, AudioScope) {
    return std::nullopt;
}

}  // namespace sx
