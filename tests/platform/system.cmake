# Addresses, routes and names, and the kernel's account of itself.
sx_test(test_platform_system
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/HostSystemTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/NetworkStateTest.cpp
    LIBS sx_platform_core)
