# The audio and webcam settings: device tables, defaults, volumes, the level
# meter and Cancel, over a fake system.
sx_test(test_shell_audiocam
    SOURCES AudioSettingsTest.cpp WebcamSettingsTest.cpp
    LIBS sx_shell_widgets sx_shell_testing
    TIMEOUT 60)

# The audio settings over the real sound devices, on a private PulseAudio
# server: the devices offered, the defaults, Cancel, volumes and the meter.
sx_test(test_shell_audio_pulse
    SOURCES AudioSettingsPulseTest.cpp
    LIBS sx_shell_widgets
    TIMEOUT 120)
