# Object layers: handles, buttons, outlines, hit tests, note ink and how each
# kind looks on a board.
sx_test(test_canvas_layers
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/ImageInkLayerTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ShapeLayersTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ShapeRenderTest.cpp
    LIBS sx_canvas)
