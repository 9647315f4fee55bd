# The undo stack on a page of 10,000 strokes: the pen-up memento, one undo
# with its repaint, and what the page and its mementos hold in memory.
add_executable(bench_undo_stack ${CMAKE_CURRENT_LIST_DIR}/undo_stack.cpp)
target_link_libraries(bench_undo_stack PRIVATE sx_canvas sx_bench_qt_main)
