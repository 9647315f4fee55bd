# The magnifier's lens following the pointer: placement, the screen under it
# read without the lens, enlarged and painted, per pointer move.
add_executable(bench_magnifier ${CMAKE_CURRENT_LIST_DIR}/magnifier.cpp)
target_link_libraries(bench_magnifier PRIVATE sx_canvas sx_bench_qt_main)
