/*
 * Answers each question with a libusb context of its own, made, used to compare the ids of the
 * listed devices and closed again within the call, so nothing is kept between calls.
 */
#include "platform/usb/UsbDevices.h"

#include <QtGlobal>

#include <libusb.h>

namespace sx {

bool usbDeviceAttached(uint16_t vendorId, uint16_t productId) {
    libusb_context* context = nullptr;
    if (const int status = libusb_init(&context); status != 0) {
        qWarning("USB: devices cannot be listed (%s); taken as not attached",
                 libusb_error_name(status));
        return false;
    }
    libusb_device** devices = nullptr;
    const ssize_t count = libusb_get_device_list(context, &devices);
    bool found = false;
    if (count < 0) {
        qWarning("USB: devices cannot be listed (%s); taken as not attached",
                 libusb_error_name(int(count)));
    } else {
        for (ssize_t i = 0; i < count; ++i) {
            libusb_device_descriptor descriptor{};
            // A device whose descriptor cannot be read is passed over without a warning and counts
            // as no match.
            if (libusb_get_device_descriptor(devices[i], &descriptor) != 0) continue;
            if (descriptor.idVendor == vendorId && descriptor.idProduct == productId) found = true;
        }
        // Must come before libusb_exit(), as the listed devices belong to the context.
        libusb_free_device_list(devices, 1);
    }
    libusb_exit(context);
    return found;
}

}  // namespace sx
