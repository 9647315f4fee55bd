sx_test(test_platform_archive
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/KeyedArchiveTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/MemoryBudgetTest.cpp
    LIBS sx_platform_core)
