# Tool cursors: the table by tool and board, their pictures, when each is set
# and the magnifier's notification.
sx_test(test_canvas_cursor
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ToolCursorTest.cpp
    LIBS sx_canvas)
