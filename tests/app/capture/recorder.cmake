# The screen recorder over the engine's double: names, settings, the order of
# the engine's calls, and the MPEG-4 copy of finished files.
sx_test(test_capture_recorder
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/ScreenRecordControllerTest.cpp
        ${PROJECT_SOURCE_DIR}/tests/platform/recording/MovieProbe.cpp
    LIBS sx_capture sx_platform_recording_testing PkgConfig::SX_RECORDING_AV
    TIMEOUT 120)
