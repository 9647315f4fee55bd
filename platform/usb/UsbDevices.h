#pragma once
// The USB devices attached now, asked of the system through libusb.
//
// A question that the system cannot answer (no USB access in a sandbox,
// libusb failing to start) answers "not attached" and says why, once per
// call, as a warning: the program then goes on without the device.

#include <cstdint>

namespace sx {

// Whether a device with this vendor and product identifier is attached.
bool usbDeviceAttached(uint16_t vendorId, uint16_t productId);

}  // namespace sx
