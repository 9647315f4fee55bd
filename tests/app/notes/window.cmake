# The note window offscreen: looks, the title's fit, the buttons, closing,
# edits taken over, copying, saving as, the movie check and the payload,
# plus screenshots of every kind in every look when SX_SCREENSHOT_DIR is set.
sx_test(test_notes_window
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/NoteWindowFixture.cpp
        ${CMAKE_CURRENT_LIST_DIR}/NoteWindowFixture.h
        ${CMAKE_CURRENT_LIST_DIR}/NoteWindowTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/NoteWindowScreenshotsTest.cpp
        ${PROJECT_SOURCE_DIR}/tests/support/FakeScreenGrabber.cpp
    LIBS sx_notes sx_shell_testing sx_platform_testing PkgConfig::SX_RECORDING_AV
    TIMEOUT 180)
# The note window on the test display, driven by synthesized X input: the
# hover look in a picture of the screen, and the close button deleting the
# note's folder.
sx_x11_test(test_notes_window_x11
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/NoteWindowFixture.cpp
        ${CMAKE_CURRENT_LIST_DIR}/NoteWindowFixture.h
        ${CMAKE_CURRENT_LIST_DIR}/NoteWindowX11Test.cpp
    LIBS sx_notes sx_shell_testing sx_x11_testing sx_platform_testing
        PkgConfig::SX_RECORDING_AV
    TIMEOUT 180)
