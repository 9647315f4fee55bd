# The magnifier: where the lens goes, which windows take clicks through it,
# the screen without the lens, and the lens on press, drag and release.
sx_test(test_canvas_magnifier
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/MagnifierTest.cpp
    LIBS sx_canvas)

# The magnifier end to end on the test display: a test pattern magnified by
# a lens driven with synthesized pointer input, checked on the screen.
sx_x11_test(test_canvas_magnifier_x11
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/MagnifierX11Test.cpp
    LIBS sx_canvas)
