# The toolbar's window controller offscreen: start-up, the board in use and
# the requests it forwards, boards changed, closed and minimised, the
# screenshot road, the recording button, display changes and quitting.
sx_test(test_shell_toolwin
    SOURCES ToolbarWindowControllerTest.cpp
    LIBS sx_shell sx_shell_testing Qt6::Test
    TIMEOUT 180)
# The toolbar's window on the test display: moved by a drag of synthesized
# pointer input and snapped, and its rounded ends over what lies beneath.
sx_x11_test(test_shell_toolwin_x11
    SOURCES ToolbarWindowX11Test.cpp
    LIBS sx_shell
    TIMEOUT 180)
