# The capture engine: the frame hand-off, cameras through generated sources
# (and a real one where the machine has it), and the fake camera held to the
# same promises, without a window system; the grabber without a display.
sx_test(test_platform_capture
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/capture/CameraContractTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/capture/CameraSessionTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/capture/FrameHandOffTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/capture/ScreenGrabberTest.cpp
    LIBS sx_platform_capture sx_platform_capture_testing)

# Screen grabs and the window list against the private X server, and the
# fake grabber held to the real one's cut.
sx_x11_test(test_platform_capture_x11
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/capture/ScreenGrabberX11Test.cpp
    LIBS sx_platform_capture sx_platform_capture_testing sx_platform_windows
        PkgConfig::XCB_CAPTURE)

# Test doubles for the subsystems above the engine: a camera driven by the
# test and a grabber of a screen the test paints.
sx_library(sx_platform_capture_testing
    SOURCES
        ${PROJECT_SOURCE_DIR}/tests/support/FakeCamera.cpp
        ${PROJECT_SOURCE_DIR}/tests/support/FakeScreenGrabber.cpp
    LIBS sx_platform_capture)
