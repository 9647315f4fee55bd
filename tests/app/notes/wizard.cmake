# The note wizard's pages offscreen: query-check values, the first page's two
# steps, the note limit, the second page's stored choices, and screenshots.
sx_test(test_notes_wizard
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/WizardPagesTest.cpp
    LIBS sx_notes sx_shell_testing
    TIMEOUT 120)
# On the test display with synthesized input: the post-it menu's wizard
# entry, background writing chosen, and the post-it mini bar.
sx_x11_test(test_notes_wizard_x11
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/WizardX11Test.cpp
    LIBS sx_shell sx_shell_testing
    TIMEOUT 120)
