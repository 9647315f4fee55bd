# The region windows' geometry as tables, and the window picker over a
# scripted window list, offscreen.
sx_test(test_capture_region
    SOURCES RegionGeometryTest.cpp
    LIBS sx_capture sx_platform_capture_testing Qt6::Test
    TIMEOUT 120)
# The region window and the picker on the test display, driven by
# synthesized pointer and key input and read back from the screen.
sx_x11_test(test_capture_region_x11
    SOURCES RegionX11Test.cpp
    LIBS sx_capture
    TIMEOUT 180)
# The window picker's keyboard on the test display: it takes the keyboard
# when shown, and Escape ends it.
sx_x11_test(test_capture_region_picker_x11
    SOURCES WindowPickerX11Test.cpp
    LIBS sx_capture
    TIMEOUT 120)
