# The real program storing its notes on the test display: a note that
# cannot be stored, an edited screenshot note, and the leftovers of killed
# saves tidied at start.
sx_x11_test(test_notes_storing_program_x11
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/NoteStoringProgramX11Test.cpp
    LIBS sx_program_testing
    TIMEOUT 300)
