# The in-app hot keys: one reading of key events for the watcher and the
# editor, the matching against the stored lists and each hot key's command
# (program library).
target_sources(sx_shell PRIVATE
    HotKeys/HotkeyCommands.cpp
    HotKeys/HotkeyKeys.cpp
    HotKeys/HotkeyRecorder.cpp
    HotKeys/HotkeySettingWindowController.cpp
    HotKeys/HotkeySettingWindowViewModel.cpp
    HotKeys/HotkeyWatcher.cpp
    HotKeys/ToolbarHotkeyHandler.cpp)
