# The record bar as the program makes it and what it asks of the program.
sx_test(test_shell_recordbar
    SOURCES ProgramRecordBarTest.cpp
    LIBS sx_shell
    TIMEOUT 120)
