# The audio and webcam settings: device tables, defaults, volumes, the level
# meter and Cancel over a fake system, and both windows offscreen with the
# program's factories that make them.
sx_test(test_shell_audiocam
    SOURCES
        AudioSettingsTest.cpp
        AudioSettingsWindowTest.cpp
        WebcamSettingsTest.cpp
        WebcamSettingsWindowTest.cpp
    LIBS sx_shell sx_shell_testing Qt6::Test
    TIMEOUT 120)
# Both windows on the test display, driven by synthesized pointer input and
# read back from the screen.
sx_x11_test(test_shell_audiocam_x11
    SOURCES AudiocamX11Test.cpp
    LIBS sx_shell
    TIMEOUT 180)

# The audio settings over the real sound devices, on a private PulseAudio
# server: the devices offered, the defaults, Cancel, volumes and the meter.
sx_test(test_shell_audio_pulse
    SOURCES AudioSettingsPulseTest.cpp
    LIBS sx_shell
    TIMEOUT 120)

# A screenshot and a whole recording through the program's roads on the test display and a
# private sound server, read back from the files it leaves.
sx_x11_test(test_shell_capture_x11
    SOURCES CaptureRoadsX11Test.cpp ${PROJECT_SOURCE_DIR}/tests/platform/recording/MovieProbe.cpp
        ${PROJECT_SOURCE_DIR}/tests/platform/recording/MovieOnsets.cpp
    LIBS sx_shell sx_shell_testing PkgConfig::SX_RECORDING_AV
    TIMEOUT 180)
