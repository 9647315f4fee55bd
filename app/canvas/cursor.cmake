# Tool cursors: the pointer's picture over a board, by the tool and the board
# in use. Their pictures are among the program's images (resources/images/).
target_sources(sx_canvas PRIVATE "${CMAKE_CURRENT_LIST_DIR}/SXToolController+Cursor.cpp")
target_link_libraries(sx_canvas PUBLIC sx_platform_windows)
