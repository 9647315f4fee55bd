# USB devices through libusb.
sx_test(test_platform_usb SOURCES UsbDevicesTest.cpp LIBS sx_platform_usb sx_platform_testing)
