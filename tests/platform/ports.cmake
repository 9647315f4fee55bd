# The message port between the suite's programs, its framing and lasting
# channels, and the XML property lists sent over it.
sx_test(test_platform_ports
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/LocalMessageChannelTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/LocalMessagePortTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/MessageFrameTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/XmlPropertyListTest.cpp
    LIBS sx_platform_core
    TIMEOUT 120)
