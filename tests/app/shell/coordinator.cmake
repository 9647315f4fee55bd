# The window coordinator and its modal runner, with fake windows.
sx_test(test_shell_coordinator
    SOURCES
        ModalRunnerTest.cpp
        MainWindowCoordinatorTest.cpp
    LIBS sx_shell Qt6::Test
    TIMEOUT 120)
