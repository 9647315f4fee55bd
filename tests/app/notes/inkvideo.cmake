# A video note through the wizard on the test display with synthesized
# input: the post-it menu, both wizard pages, the note's ink editor with the
# real recorder, and the saved note's playable MPEG-4 and ink.
sx_x11_test(test_notes_inkvideo_x11
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/InkVideoWizardX11Test.cpp
        ${PROJECT_SOURCE_DIR}/tests/platform/recording/MovieProbe.cpp
    LIBS sx_shell sx_shell_testing PkgConfig::SX_RECORDING_AV
    TIMEOUT 120)
