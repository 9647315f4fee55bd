# Sound against picture in a recording: flashes and tones at the same
# instants on a private X server and PulseAudio server, recorded by the
# engine and by the ffmpeg program in the same run; track lengths, the
# offset of each tone from its flash, and the drift.
find_package(X11 REQUIRED)
if(NOT TARGET PkgConfig::SX_PULSE_SIMPLE)
    pkg_check_modules(SX_PULSE_SIMPLE REQUIRED IMPORTED_TARGET GLOBAL libpulse-simple)
endif()
add_executable(bench_av_sync ${CMAKE_CURRENT_LIST_DIR}/av_sync.cpp
    ${PROJECT_SOURCE_DIR}/tests/platform/recording/MovieOnsets.cpp
    ${PROJECT_SOURCE_DIR}/tests/platform/recording/FlashToneStimulus.cpp)
target_link_libraries(bench_av_sync PRIVATE sx_platform_recording benchmark::benchmark
    PkgConfig::SX_RECORDING_AV PkgConfig::SX_PULSE_SIMPLE X11::X11)
