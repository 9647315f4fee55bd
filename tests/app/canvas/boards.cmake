# Boards: pointer input, selection, pages, clearing and undo on a board's
# canvas controller.
sx_test(test_canvas_boards
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/BoardInputTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/BoardPagesTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/BoardSelectionTest.cpp
    LIBS sx_canvas)
