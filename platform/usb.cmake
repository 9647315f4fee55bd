# USB devices through libusb.
sx_library(sx_platform_usb
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/usb/UsbDevices.cpp
    LIBS sx_platform_core PkgConfig::LIBUSB)
