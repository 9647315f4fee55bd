# The audio and webcam settings: device tables, defaults, volumes, the level
# meter and Cancel, over a fake system.
sx_test(test_shell_audiocam
    SOURCES AudioSettingsTest.cpp WebcamSettingsTest.cpp
    LIBS sx_shell_widgets sx_shell_testing
    TIMEOUT 60)
