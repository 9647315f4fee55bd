# The webcam window over a fake camera: placement, resize bounds, the chosen
# camera, mirroring, and the failure road.
sx_test(test_capture_webcam
    SOURCES WebcamWindowTest.cpp
    LIBS sx_capture sx_shell_testing sx_platform_capture_testing
    TIMEOUT 120)
# On the test display: opened through the coordinator with a generated
# camera, read back from the screen, dragged with synthesized input.
sx_x11_test(test_capture_webcam_x11
    SOURCES WebcamX11Test.cpp
    LIBS sx_shell
    TIMEOUT 180)
