# The writing board's reader with a recording event sink and a fake clock.
sx_test(test_shell_q9
    SOURCES Q9HardwareServiceTest.cpp
    LIBS sx_shell sx_platform_testing
    TIMEOUT 60)

# The system sink of the board's pointer events over a recording injector.
sx_test(test_shell_q9_sinks
    SOURCES Q9EventSinksTest.cpp
    LIBS sx_shell
    TIMEOUT 60)
# The board's reports into a plain window through XTest on the private X
# server.
sx_x11_test(test_shell_q9_sinks_x11
    SOURCES Q9EventSinksX11Test.cpp
    LIBS sx_shell sx_platform_windows sx_platform_testing
    TIMEOUT 60)
# The writing board over USB, on a fake back end.
sx_test(test_shell_q9_usb
    SOURCES Q9UsbTest.cpp
    LIBS sx_shell sx_platform_testing
    TIMEOUT 60)
target_compile_definitions(test_shell_q9_usb PRIVATE
    SX_UDEV_RULE="${PROJECT_SOURCE_DIR}/resources/udev/70-scribbix-writing-board.rules")
# A recorded board stroke played through a fake USB back end into the
# system's pointer on the private X server, drawn by a whiteboard.
sx_x11_test(test_shell_q9_replay_x11
    SOURCES Q9ReplayX11Test.cpp
    LIBS sx_shell sx_platform_testing
    TIMEOUT 60)
target_compile_definitions(test_shell_q9_replay_x11 PRIVATE
    SX_Q9_RECORDING="${CMAKE_CURRENT_SOURCE_DIR}/data/q9-stroke.txt")
