# The note ink editor offscreen: canvas and controls per window shape, the
# pen and eraser, strokes in and out in board units, saving and closing,
# the preferences it restores, and the recording's button, timer, limit,
# disk checks and movie names, with a recorder that records nothing.
sx_test(test_notes_editor
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/NoteInkEditorTest.cpp
    LIBS sx_notes sx_shell_testing sx_platform_recording_testing
    TIMEOUT 180)
