# The service's start-up and message port. The protocol and its client side
# form a library of their own, so that the status indicator and the tests
# talk to the service without linking the service.
sx_library(sx_tablet_protocol
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/service/ServiceClient.cpp
        ${CMAKE_CURRENT_LIST_DIR}/service/ServiceProtocol.cpp
    LIBS sx_platform_core)

target_sources(sx_tablet_service PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/service/ClientLogLimit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/service/RequestBudget.cpp
    ${CMAKE_CURRENT_LIST_DIR}/service/ServiceDiagnostics.cpp
    ${CMAKE_CURRENT_LIST_DIR}/service/ServiceStartup.cpp
    ${CMAKE_CURRENT_LIST_DIR}/service/ServiceTablets.cpp
    ${CMAKE_CURRENT_LIST_DIR}/service/TabletService.cpp)
target_link_libraries(sx_tablet_service PUBLIC sx_tablet_protocol sx_platform_tablet_input)

add_executable(StylorantService ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(StylorantService PRIVATE sx_tablet_service)
set_target_properties(StylorantService PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# The user's service manager starts the service; the unit names the program
# at its installed place.
configure_file(${CMAKE_CURRENT_LIST_DIR}/stylorant.service.in
    ${CMAKE_CURRENT_BINARY_DIR}/stylorant.service @ONLY)
install(TARGETS StylorantService DESTINATION lib/stylorant)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/stylorant.service DESTINATION lib/systemd/user)
