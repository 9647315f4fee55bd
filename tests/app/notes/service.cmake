# The note service offscreen: serials, the limit, the column layout, the
# hover preview, counts, the note windows' requests, drags of notes, saved
# notes reopened, and the shell's notes over the service.
sx_test(test_notes_service
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/NoteServiceTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/NoteServiceProgramTest.cpp
    LIBS sx_shell sx_shell_testing sx_platform_testing
    TIMEOUT 180)
# Notes on the test display: columns beside the toolbar's frame and the
# preview of one, in the screen's own picture.
sx_x11_test(test_notes_service_x11
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/NoteServiceX11Test.cpp
    LIBS sx_notes
    TIMEOUT 180)
# Eight note archives at the object limit reopened through the note service,
# the heap's peak measured: a few hundred megabytes at most. Each archive
# takes seconds to decode under the sanitizers, one after the other.
sx_test(test_notes_reopen_memory
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/NoteReopeningMemoryTest.cpp
    LIBS sx_shell sx_shell_testing sx_platform_testing
    TIMEOUT 480)
