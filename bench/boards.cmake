# A board's canvas controller on full pages: pen up with its undo record, one
# undo, and switching pages, each with the painting it causes.
add_executable(bench_boards ${CMAKE_CURRENT_LIST_DIR}/board_pages.cpp)
target_link_libraries(bench_boards PRIVATE sx_canvas sx_bench_qt_main)
