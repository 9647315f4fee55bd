# The microphone level meter's CPU cost against a private sound server (the
# test support's server, built in, since benchmarks build without tests).
add_executable(bench_level_meter ${CMAKE_CURRENT_LIST_DIR}/level_meter.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/PrivatePulseServer.cpp)
target_link_libraries(bench_level_meter PRIVATE sx_platform_audio sx_bench_qt_main)
