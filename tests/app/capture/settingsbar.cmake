# The recording settings bar: the fixed sizes and their placing, and the bar
# offscreen over a fake window registry.
sx_test(test_capture_settingsbar
    SOURCES
        SettingsBarTest.cpp
        SettingsBarViewModelTest.cpp
    LIBS sx_capture sx_shell_testing Qt6::Test
    TIMEOUT 120)
