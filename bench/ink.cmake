# Ink through the capture service and the ink layer: pointer moves on full
# pages and board redraws; and the stroke replay program that draws a stroke
# JSON file into a PNG, to compare with other drawing programs.
add_executable(bench_ink ${CMAKE_CURRENT_LIST_DIR}/bench_ink.cpp)
target_link_libraries(bench_ink PRIVATE sx_canvas benchmark::benchmark)

add_executable(replay_strokes ${CMAKE_CURRENT_LIST_DIR}/replay_strokes.cpp)
target_link_libraries(replay_strokes PRIVATE sx_canvas)

# Replays the same page with replay_strokes and with Xournal++, reporting the
# ratio of their times and memory (scripts/bench runs it).
add_executable(compare_replay ${CMAKE_CURRENT_LIST_DIR}/compare_replay.cpp)
add_dependencies(compare_replay replay_strokes)
# Reading stroke JSON from text and from files.
add_executable(bench_stroke_json ${CMAKE_CURRENT_LIST_DIR}/bench_stroke_json.cpp)
target_link_libraries(bench_stroke_json PRIVATE sx_canvas benchmark::benchmark)
