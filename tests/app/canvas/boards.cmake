# Boards: pointer input, selection, pages, clearing and undo on a board's
# canvas controller.
sx_test(test_canvas_boards
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/BoardInputTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/BoardPagesTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/BoardSelectionTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/BoardWindowControllerTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/BoardPicturesTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/BoardNoteDropTest.cpp
    LIBS sx_canvas sx_shell_testing)

# Board windows end to end on the test display: strokes drawn with
# synthesized pointer input, checked on the screen; click-through.
sx_x11_test(test_canvas_board_windows
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/BoardWindowsX11Test.cpp
    LIBS sx_canvas)

# Boards: the context and object menus as data and on a board, re-ordering,
# note ink's controls, the toolbar's colour on a selection, tooltips.
sx_test(test_canvas_menus
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/BoardMenusTest.cpp
    LIBS sx_canvas sx_shell_testing Qt6::Test)

# Board menus end to end on the test display: a right click opens the menu
# and a clicked row reaches the board's delegate; note ink's controls.
sx_x11_test(test_canvas_board_menus
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/BoardMenusX11Test.cpp
    LIBS sx_canvas)

# Notes dragged from another window onto a whiteboard on the test display.
sx_x11_test(test_canvas_note_drop
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/NoteDropX11Test.cpp
    LIBS sx_canvas)
