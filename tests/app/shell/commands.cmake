# The toolbar's commands on a real bar, with the window, the notes, the
# capture and cloud-board services and the coordinator's windows faked.
sx_test(test_shell_commands
    SOURCES
        MainToolbarCommandsTest.cpp
        TablesTestSupport.cpp
    LIBS sx_shell sx_shell_testing Qt6::Test
    TIMEOUT 120)
