# The writing board's reader with a recording event sink and a fake clock.
sx_test(test_shell_q9
    SOURCES Q9HardwareServiceTest.cpp
    LIBS sx_shell sx_platform_testing
    TIMEOUT 60)
