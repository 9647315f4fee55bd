# A note of 200 handwritten strokes: its save (archive and atomic write into
# a new note folder) and its reopening at start-up (walk, read, decode).
add_executable(bench_notes_archive ${CMAKE_CURRENT_LIST_DIR}/notes_archive.cpp)
target_link_libraries(bench_notes_archive PRIVATE sx_notes sx_bench_qt_main)
