# Note dragging offscreen: names of written pictures, what a drag carries
# per type, the note payload through the drag's data, and what a dropping
# view takes or refuses.
sx_test(test_notes_drag
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/DragAndDropTest.cpp
    LIBS sx_notes
    TIMEOUT 120)
# Real drags on the test display: a thumbnail dragged with synthesized
# input onto a whiteboard and onto a dropping view in another window.
sx_x11_test(test_notes_drag_x11
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/DragAndDropX11Test.cpp
    LIBS sx_notes
    TIMEOUT 180)
