# Synthesized pointer input: screen space onto the X root window for every
# screen layout, the choice of back end, and the uinput tablet where the
# machine has /dev/uinput (it skips otherwise).
sx_test(test_platform_input
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/PointerInjectorTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/UinputPointerInjectorTest.cpp
    LIBS sx_platform_input PkgConfig::LIBEVDEV
    TIMEOUT 60)

# XTest against the private X server: a stroke posted away from the pointer
# reaches a plain window where the pen landed.
sx_x11_test(test_platform_input_x11
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/PointerInjectorX11Test.cpp
    LIBS sx_platform_input sx_platform_windows
    TIMEOUT 60)

# The tablet service's sink: records into pen, mouse and keyboard events, and
# the uinput devices where the machine has /dev/uinput (they skip otherwise).
sx_test(test_platform_tablet_input
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/UinputTabletSinkTest.cpp
    LIBS sx_platform_tablet_input
    TIMEOUT 60)
