# The recording engine without a display: sizes, the conversion to MPEG-4
# and the refusals, and the double the windows above it use.
sx_test(test_platform_recording
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/recording/CaptureClockTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/recording/MovieProbe.cpp
        ${CMAKE_CURRENT_LIST_DIR}/recording/ScreenRecorderTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/recording/MovieConversionTest.cpp
    LIBS sx_platform_recording sx_platform_recording_testing PkgConfig::SX_RECORDING_AV)

pkg_check_modules(SX_PULSE_SIMPLE REQUIRED IMPORTED_TARGET GLOBAL libpulse-simple)

# Recordings of the private X server: streams, sizes, colours, pauses, a
# still screen, clicks and the MPEG-4 copy of a real recording, and sound from a private
# sound server in step with the picture.
sx_x11_test(test_platform_recording_x11
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/recording/MovieProbe.cpp
        ${CMAKE_CURRENT_LIST_DIR}/recording/FlashToneStimulus.cpp
        ${CMAKE_CURRENT_LIST_DIR}/recording/MovieOnsets.cpp
        ${CMAKE_CURRENT_LIST_DIR}/recording/ScreenRecorderX11Test.cpp
    LIBS sx_platform_recording sx_platform_windows PkgConfig::SX_RECORDING_AV
        PkgConfig::SX_PULSE_SIMPLE
    TIMEOUT 240)
