# The Settings window's view model against a settings domain in memory.
sx_test(test_shell_settings
    SOURCES
        SettingsWindowControllerTest.cpp
        SettingsWindowViewModelTest.cpp
    LIBS sx_shell
    TIMEOUT 120)
