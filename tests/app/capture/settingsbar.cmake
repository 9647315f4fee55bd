# The recording settings bar: the fixed sizes and their placing, and the bar
# offscreen over a fake window registry.
sx_test(test_capture_settingsbar
    SOURCES
        SettingsBarTest.cpp
        SettingsBarViewModelTest.cpp
    LIBS sx_capture sx_shell_testing Qt6::Test
    TIMEOUT 120)
# On the test display through the program's coordinator: opened by the
# toolbar's record button, its menus worked with synthesized clicks.
sx_x11_test(test_capture_settingsbar_x11
    SOURCES SettingsBarX11Test.cpp
    LIBS sx_shell sx_shell_testing
    TIMEOUT 180)
