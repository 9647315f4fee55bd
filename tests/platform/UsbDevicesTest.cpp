// Asking whether a USB device is attached: a device that is not there
// answers no, whether or not the system can list its devices.

#include <gtest/gtest.h>

#include "platform/usb/UsbDevices.h"

namespace sx {
namespace {

TEST(UsbDevices, ADeviceThatIsNotThereIsNotAttached) {
    // No device carries the reserved vendor 0 with product 0.
    EXPECT_FALSE(usbDeviceAttached(0x0000, 0x0000));
}

}  // namespace
}  // namespace sx
