# Writing-board notes: the collector's table of pen sequences and its note
# picture; the toolbar's note writing (sending, screenshots, entering with
# each choice and refusal, the wizard's parameters and results, the toggles).
sx_test(test_notes_writing
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/PostItNoteCollectorTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/NoteWritingToolbarTest.cpp
    LIBS sx_shell sx_shell_testing sx_platform_capture_testing
    TIMEOUT 120)
