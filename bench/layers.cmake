# Ink and board redraw on the retained layer tree.
add_executable(bench_layers ${CMAKE_CURRENT_LIST_DIR}/bench_layers.cpp)
target_link_libraries(bench_layers PRIVATE sx_platform_layers sx_bench_qt_main)
