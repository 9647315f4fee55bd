# A whiteboard of 10,000 strokes minimised into a note: how long the main
# thread is held, and how long until the note's archive is on disk.
add_executable(bench_notes_minimise ${CMAKE_CURRENT_LIST_DIR}/notes_minimise.cpp)
target_link_libraries(bench_notes_minimise PRIVATE sx_notes sx_bench_qt_main)
