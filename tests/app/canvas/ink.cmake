# Ink: capture and smoothing, the handwriting layer (live drawing, replay,
# erasing, hit tests) and the brush engine.
sx_test(test_canvas_ink
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/BrushEngineTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/HandwritingLayerTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/InkCaptureTest.cpp
    LIBS sx_canvas)
