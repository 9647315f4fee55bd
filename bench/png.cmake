# PNG encoding of a screen-size page: the platform's writer against QImage::save.
add_executable(bench_png ${CMAKE_CURRENT_LIST_DIR}/bench_png.cpp)
target_link_libraries(bench_png PRIVATE sx_platform_gui sx_bench_qt_main)
