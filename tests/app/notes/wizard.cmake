# The note wizard's pages offscreen: query-check values, the first page's two
# steps, the note limit, the second page's stored choices, and screenshots.
sx_test(test_notes_wizard
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/WizardPagesTest.cpp
    LIBS sx_notes sx_shell_testing
    TIMEOUT 120)
