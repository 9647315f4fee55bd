# The cloud board's door offscreen: the version table, the gate's questions
# and their effects, the start window's opening and the owner chain.
sx_test(test_cloudboard_entry
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/EntryFlowTest.cpp
    LIBS sx_cloudboard sx_shell_testing
    TIMEOUT 120)
# The entry flow's windows offscreen: fields, reminders, buttons and the
# requests they send, the invitation's texts and the password change.
sx_test(test_cloudboard_windows
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/EntryWindowsTest.cpp
    LIBS sx_cloudboard sx_shell_testing
    TIMEOUT 180)
# The shell's real cloud board: the adapter in the stand-in's place, the
# program's factories for the entry windows, and the coordinator's chain.
sx_test(test_cloudboard_shell
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ShellCloudBoardTest.cpp
    LIBS sx_shell sx_shell_testing
    TIMEOUT 120)
# On the test display with synthesized input: the start window's tile, the
# room ID and name typed into the enter-existing window, Enter.
sx_x11_test(test_cloudboard_entry_x11
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/EntryX11Test.cpp
    LIBS sx_shell sx_shell_testing
    TIMEOUT 120)
# Both reach the program's room window, whose web engine needs these here.
foreach(test test_cloudboard_shell test_cloudboard_entry_x11)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT
        "QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox --disable-gpu" "QTWEBENGINE_DISABLE_SANDBOX=1"
        "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:new_delete_type_mismatch=0")
endforeach()
