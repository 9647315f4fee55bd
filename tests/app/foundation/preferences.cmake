# The preference store.
sx_test(test_foundation_preferences
    SOURCES
        PreferenceControllerTest.cpp
        VXSettingsControllerTest.cpp
    LIBS sx_foundation)
