# The Settings window: its view model against a settings domain in memory,
# and the window offscreen (controls, pen colour, placement, the developer
# dialogs opened by synthesized triple clicks).
sx_test(test_shell_settings
    SOURCES
        SettingsWindowControllerTest.cpp
        SettingsWindowViewModelTest.cpp
    LIBS sx_shell sx_shell_testing
    TIMEOUT 120)
# The window on the test display, opened through the coordinator and driven
# by synthesized X input: Done, Cancel with a hot key edited, a triple click.
sx_x11_test(test_shell_settings_x11
    SOURCES SettingsWindowX11Test.cpp
    LIBS sx_shell sx_shell_testing
    TIMEOUT 180)
