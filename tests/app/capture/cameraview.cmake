# The capture view over a fake camera and over the camera session with a
# generated source, its permission checks and pictures of the screen.
sx_test(test_capture_cameraview
    SOURCES VXCameraViewTest.cpp
    LIBS sx_capture sx_shell_testing sx_platform_capture_testing
    TIMEOUT 120)
