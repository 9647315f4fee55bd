# Typing one character into a text rectangle of 2,000 characters, to the
# repainted editor.
add_executable(bench_text_typing ${CMAKE_CURRENT_LIST_DIR}/text_typing.cpp)
target_link_libraries(bench_text_typing PRIVATE sx_canvas sx_bench_qt_main)
