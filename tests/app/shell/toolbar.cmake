# The floating toolbar's window: placement, snapping, display changes.
sx_test(test_shell_toolbar
    SOURCES ToolbarPlacementTest.cpp
    LIBS sx_shell)
# The quit sequence, driven with fakes of everything it asks and commands.
sx_test(test_shell_quit
    SOURCES QuitSequenceTest.cpp
    LIBS sx_shell sx_shell_testing Qt6::Test
    TIMEOUT 120)
