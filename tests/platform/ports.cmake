# The message port between the suite's programs and its framing.
sx_test(test_platform_ports
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/LocalMessagePortTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/MessageFrameTest.cpp
    LIBS sx_platform_core
    TIMEOUT 120)
