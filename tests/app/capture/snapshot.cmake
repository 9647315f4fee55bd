# The screenshot overlay offscreen: selection rules, placement of the point
# label and the toolbar, the ways out, confirm over a painted screen, the
# program's factories and the save dialog's format chooser.
sx_test(test_capture_snapshot
    SOURCES SnapshotOverlayTest.cpp
    LIBS sx_capture sx_shell sx_platform_capture_testing
    TIMEOUT 120)
# Both overlays on the test display through the coordinator, driven by
# synthesized input and checked against the screen.
sx_x11_test(test_capture_snapshot_x11
    SOURCES SnapshotOverlayX11Test.cpp
    LIBS sx_capture sx_shell PkgConfig::XCB_CAPTURE
    TIMEOUT 180)
