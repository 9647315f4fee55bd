# The program's delegate, one instance per user, the scribbix URL and its handler, and what
# installing puts on the system.
add_executable(sx_single_instance_probe SingleInstanceProbe.cpp)
target_link_libraries(sx_single_instance_probe PRIVATE sx_shell)

sx_test(test_shell_appdelegate
    SOURCES
        AppDelegateTest.cpp
        ScribbixUrlTest.cpp
        SingleInstanceTest.cpp
        TablesTestSupport.cpp
    LIBS sx_shell sx_shell_testing
    TIMEOUT 300)
add_dependencies(test_shell_appdelegate sx_single_instance_probe)
target_compile_definitions(test_shell_appdelegate PRIVATE
    SX_SINGLE_INSTANCE_PROBE="$<TARGET_FILE:sx_single_instance_probe>")

# Installing into a scratch root gives the program, its desktop entry (which
# desktop-file-validate accepts) and its icons.
add_test(NAME scribbix_installs
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/installs-program-entry-and-icons.sh ${CMAKE_BINARY_DIR}
            ${CMAKE_COMMAND})
set_tests_properties(scribbix_installs PROPERTIES TIMEOUT 120 LABELS build)

# The status item on the test display, with a tray running (trayer) and
# without one.
sx_x11_test(test_shell_status_item
    SOURCES StatusItemX11Test.cpp TablesTestSupport.cpp
    LIBS sx_shell
    TIMEOUT 120)
