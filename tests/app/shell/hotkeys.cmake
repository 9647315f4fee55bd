# The in-app hot keys: key reading, tables, matching and commands.
sx_test(test_shell_hotkeys
    SOURCES HotkeyKeysTest.cpp
    LIBS sx_shell Qt6::Test
    TIMEOUT 60)
# The watcher on real offscreen windows.
sx_test(test_shell_hotkey_watcher
    SOURCES HotkeyWatcherTest.cpp
    LIBS sx_shell Qt6::Test
    TIMEOUT 60)
