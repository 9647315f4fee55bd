# The recording engine without a display: sizes, the conversion to MPEG-4
# and the refusals, and the double the windows above it use.
sx_test(test_platform_recording
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/recording/MovieProbe.cpp
        ${CMAKE_CURRENT_LIST_DIR}/recording/ScreenRecorderTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/recording/MovieConversionTest.cpp
    LIBS sx_platform_recording sx_platform_recording_testing PkgConfig::SX_RECORDING_AV)

# Recordings of the private X server: streams, sizes, colours, pauses, a
# still screen, clicks and the MPEG-4 copy of a real recording.
sx_x11_test(test_platform_recording_x11
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/recording/MovieProbe.cpp
        ${CMAKE_CURRENT_LIST_DIR}/recording/ScreenRecorderX11Test.cpp
    LIBS sx_platform_recording sx_platform_windows PkgConfig::SX_RECORDING_AV
    TIMEOUT 240)
