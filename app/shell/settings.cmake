# The Settings window: its view model holds every rule, the controller shows
# it (program library).
target_sources(sx_shell PRIVATE
    SettingsWindowController/SettingsWindowController.cpp
    SettingsWindowController/SettingsWindowViewModel.cpp)
