# Private folders, append-only files, moves and measures, and the lock of a
# running program.
sx_test(test_platform_files
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/AppendFileTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/FileOperationsTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/InstanceLockTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/PrivateFolderTest.cpp
    LIBS sx_platform_core)
