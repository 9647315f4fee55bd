# Undo: the drawing commands, the undo stack's steps, bound and image files,
# restores on the page on show and on other pages, and ink undone in place.
sx_test(test_canvas_undo
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/UndoInkTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/UndoRestoreTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/UndoStackTest.cpp
    LIBS sx_canvas)
