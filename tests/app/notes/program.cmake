# The real program on the test display: a whiteboard written on, minimised
# into a note from the toolbar, stored, and shown again after a restart with
# its strokes; and a note window's thumbnail dragged onto a whiteboard.
sx_x11_test(test_notes_program_x11
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/NoteProgramX11Test.cpp
    LIBS sx_program_testing
    TIMEOUT 180)
