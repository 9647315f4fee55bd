# The MPEG-4 copy of a finished 10-minute recording: remuxToMp4 and its
# check in-process against the ffmpeg program's remux, in the same run.
add_executable(bench_movie_conversion ${CMAKE_CURRENT_LIST_DIR}/movie_conversion.cpp)
target_link_libraries(bench_movie_conversion PRIVATE sx_platform_recording benchmark::benchmark
    PkgConfig::SX_RECORDING_AV)
