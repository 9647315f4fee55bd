# The service's start-up and message port: the protocol, the port over real
# sockets in a private runtime folder, and the program itself.
sx_test(test_tablet_service
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/service/ServiceProgramTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/service/ServiceProtocolTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/service/RequestBudgetTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/service/ServiceTabletsTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/service/TabletServiceTest.cpp
    LIBS sx_tablet_service sx_platform_testing
    TIMEOUT 120)
target_compile_definitions(test_tablet_service PRIVATE
    STYLORANT_SERVICE_PATH="$<TARGET_FILE:StylorantService>")
add_dependencies(test_tablet_service StylorantService)

# A hostile client of the service in a process of its own (ServiceFlooder.h),
# for the tests that show one client cannot starve the others.
add_executable(sx_tablet_flooder
    ${PROJECT_SOURCE_DIR}/tests/support/ServiceFlooderMain.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/ServiceFlooder.cpp)
target_link_libraries(sx_tablet_flooder PRIVATE sx_tablet_protocol)
target_compile_definitions(test_tablet_service PRIVATE
    SX_TABLET_FLOODER_PATH="$<TARGET_FILE:sx_tablet_flooder>")
add_dependencies(test_tablet_service sx_tablet_flooder)
