# Glimmerbar offscreen against a real service port, its indicator window and
# its driver-query answers.
sx_test(test_glimmerbar_indicator
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/glimmerbar/GlimmerbarTest.cpp
    LIBS sx_tablet_glimmerbar sx_tablet_service
    TIMEOUT 120)

# The indicator on the private X server: placement, click-through, fade.
sx_x11_test(test_glimmerbar_x11
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/glimmerbar/GlimmerbarX11Test.cpp
    LIBS sx_tablet_glimmerbar
    TIMEOUT 120)

# The real Glimmerbar docked in a tray on the test's session bus: a click on
# its item opens the tablet settings, or says that they are not installed.
sx_x11_test(test_glimmerbar_tray_program
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/glimmerbar/GlimmerbarTrayProgramTest.cpp
        ${PROJECT_SOURCE_DIR}/tests/support/StatusNotifierHost.cpp
    LIBS sx_tablet_glimmerbar sx_tablet_service Qt6::DBus
    TIMEOUT 120)
target_compile_definitions(test_glimmerbar_tray_program PRIVATE
    GLIMMERBAR_PROGRAM="$<TARGET_FILE:Glimmerbar>")
add_dependencies(test_glimmerbar_tray_program Glimmerbar)
