# Starting programs: arguments reach the program as given, failures are
# reported, and only executable regular files by absolute path qualify.
sx_test(test_platform_launcher
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProgramLauncherTest.cpp
    LIBS sx_platform_core
    TIMEOUT 60)
