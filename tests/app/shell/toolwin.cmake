# The toolbar's window controller offscreen: start-up, the board in use and
# the requests it forwards, boards changed, closed and minimised, the
# screenshot road, the recording button, display changes and quitting.
sx_test(test_shell_toolwin
    SOURCES ToolbarWindowControllerTest.cpp ${PROJECT_SOURCE_DIR}/tests/support/FakeScreenGrabber.cpp
    LIBS sx_shell sx_shell_testing Qt6::Test
    TIMEOUT 180)
# Board notes as earlier versions stored them.
target_compile_definitions(test_shell_toolwin PRIVATE
    SX_BOARD_NOTE_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures/notes")
# The toolbar's window on the test display: moved by a drag of synthesized
# pointer input and snapped, and its rounded ends over what lies beneath.
sx_x11_test(test_shell_toolwin_x11
    SOURCES ToolbarWindowX11Test.cpp
    LIBS sx_shell
    TIMEOUT 180)
