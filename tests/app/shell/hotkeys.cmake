# The in-app hot keys: key reading, tables, matching and commands.
sx_test(test_shell_hotkeys
    SOURCES HotkeyKeysTest.cpp
    LIBS sx_shell Qt6::Test
    TIMEOUT 60)
# The watcher on real offscreen windows, and the program's handler of it on
# the real toolbar.
sx_test(test_shell_hotkey_watcher
    SOURCES
        HotkeyWatcherTest.cpp
        ToolbarHotkeyHandlerTest.cpp
    LIBS sx_shell sx_shell_testing Qt6::Test
    TIMEOUT 120)
# The hot-key editor offscreen: recording, the rules of Done, conflicts.
sx_test(test_shell_hotkey_editor
    SOURCES HotkeyEditorTest.cpp
    LIBS sx_shell sx_shell_testing Qt6::Test
    TIMEOUT 120)
# Hot keys on the test display: typed keys switch tools and delete objects on
# real boards, and the editor records typed keys and asks about a conflict.
sx_x11_test(test_shell_hotkeys_x11
    SOURCES HotkeysX11Test.cpp
    LIBS sx_shell
    TIMEOUT 120)
