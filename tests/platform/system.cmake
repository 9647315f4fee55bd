# Addresses, routes and names, the kernel's account of itself, and thread
# priority.
sx_test(test_platform_system
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/HostSystemTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/NetworkStateTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ThreadPriorityTest.cpp
    LIBS sx_platform_core)
