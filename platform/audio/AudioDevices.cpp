#include "platform/audio/AudioDevices.h"

namespace sx {

// Out of line so that the interface's type information has one home, shared
// by the fakes and the system's implementation.
AudioDevices::~AudioDevices() = default;

}  // namespace sx
