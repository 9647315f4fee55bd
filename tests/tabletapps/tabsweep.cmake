# Tabsweep over a temporary system root, and its privileged helper.
sx_test(test_tabsweep_uninstall
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tabsweep/TabsweepTest.cpp
    LIBS sx_tablet_tabsweep
    TIMEOUT 120)
target_compile_definitions(test_tabsweep_uninstall PRIVATE
    TABSWEEP_HELPER_PATH="$<TARGET_FILE:tabsweep-helper>")
add_dependencies(test_tabsweep_uninstall tabsweep-helper)
