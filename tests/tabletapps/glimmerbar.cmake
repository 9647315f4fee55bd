# Glimmerbar offscreen against a real service port, its indicator window and
# its driver-query answers.
sx_test(test_glimmerbar_indicator
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/glimmerbar/GlimmerbarTest.cpp
    LIBS sx_tablet_glimmerbar sx_tablet_service
    TIMEOUT 120)
