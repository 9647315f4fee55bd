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
