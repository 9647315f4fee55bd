# Start-up with 100 saved notes of 200 strokes each: from the toolbar shown
# to every note window shown (walk, decode, windows made, laid out, shown).
add_executable(bench_notes_startup ${CMAKE_CURRENT_LIST_DIR}/notes_startup.cpp)
target_link_libraries(bench_notes_startup PRIVATE sx_notes sx_bench_qt_main)
