# The floating toolbar's window: placement, snapping, display changes.
sx_test(test_shell_toolbar
    SOURCES ToolbarPlacementTest.cpp
    LIBS sx_shell)
