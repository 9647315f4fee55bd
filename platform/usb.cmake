# USB devices through libusb: the attached-device question and the HID
# board back end with its event thread.
sx_library(sx_platform_usb
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/usb/LibusbHidBoard.cpp
        ${CMAKE_CURRENT_LIST_DIR}/usb/UsbDevices.cpp
    LIBS sx_platform_core PkgConfig::LIBUSB)
