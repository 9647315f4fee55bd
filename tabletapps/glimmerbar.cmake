# Glimmerbar, the status indicator: the service link, the tray item, the
# on-screen indicator and the driver queries on the session bus, in a
# library the tests link; the program is a thin main.
sx_library(sx_tablet_glimmerbar
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/glimmerbar/DriverQueries.cpp
        ${CMAKE_CURRENT_LIST_DIR}/glimmerbar/GLBWindow.cpp
        ${CMAKE_CURRENT_LIST_DIR}/glimmerbar/Glimmerbar.cpp
        ${CMAKE_CURRENT_LIST_DIR}/glimmerbar/GlimmerbarPictures.cpp
    LIBS sx_tablet_protocol sx_platform_gui Qt6::Widgets Qt6::DBus)

add_executable(Glimmerbar ${CMAKE_CURRENT_LIST_DIR}/glimmerbar/main.cpp)
target_link_libraries(Glimmerbar PRIVATE sx_tablet_glimmerbar)
set_target_properties(Glimmerbar PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
install(TARGETS Glimmerbar DESTINATION lib/stylorant)
