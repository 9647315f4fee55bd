# Recording the screen: CPU seconds per recorded second for the engine and
# for the ffmpeg program on the same private display, a still screen and a
# moving one, and the frames dropped at 1920 by 1080.
add_executable(bench_recording ${CMAKE_CURRENT_LIST_DIR}/recording.cpp)
target_link_libraries(bench_recording PRIVATE sx_platform_recording benchmark::benchmark
    X11::X11 X11::Xext)
