# Tabsweep over a temporary system root, and its privileged helper.
sx_test(test_tabsweep_uninstall
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tabsweep/TabsweepTest.cpp
    LIBS sx_tablet_tabsweep
    TIMEOUT 120)
target_compile_definitions(test_tabsweep_uninstall PRIVATE
    TABSWEEP_HELPER_PATH="$<TARGET_FILE:tabsweep-helper>")
add_dependencies(test_tabsweep_uninstall tabsweep-helper)

# The question on the private X server, answered by synthesized clicks.
sx_x11_test(test_tabsweep_x11
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tabsweep/TabsweepX11Test.cpp
    LIBS sx_tablet_tabsweep sx_platform_gui
    TIMEOUT 120)
target_compile_definitions(test_tabsweep_x11 PRIVATE TABSWEEP_PROGRAM="$<TARGET_FILE:Tabsweep>")
add_dependencies(test_tabsweep_x11 Tabsweep)
