# Tabsweep, the uninstaller: the flow and the layout in a library the tests
# link; the program, and the helper that pkexec runs for its one privileged
# step, with the polkit policy that names the helper's installed path.
# The layout alone is what the helper, which runs as root, links: no widgets.
sx_library(sx_tablet_layout
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tabsweep/InstallLayout.cpp
    LIBS sx_platform_core)
sx_library(sx_tablet_tabsweep
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/tabsweep/StylorantUninstallAppDelegate.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tabsweep/TabsweepDesktop.cpp
    LIBS sx_tablet_layout Qt6::Widgets)

add_executable(Tabsweep ${CMAKE_CURRENT_LIST_DIR}/tabsweep/main.cpp)
target_link_libraries(Tabsweep PRIVATE sx_tablet_tabsweep)
add_executable(tabsweep-helper ${CMAKE_CURRENT_LIST_DIR}/tabsweep/helper.cpp)
target_link_libraries(tabsweep-helper PRIVATE sx_tablet_layout)
set_target_properties(Tabsweep tabsweep-helper PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

configure_file(${CMAKE_CURRENT_LIST_DIR}/tabsweep/com.Stylorant.tabsweep.policy.in
    ${CMAKE_CURRENT_BINARY_DIR}/com.Stylorant.tabsweep.policy @ONLY)
install(TARGETS Tabsweep DESTINATION bin)
install(TARGETS tabsweep-helper DESTINATION libexec)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/com.Stylorant.tabsweep.policy
    DESTINATION share/polkit-1/actions)
