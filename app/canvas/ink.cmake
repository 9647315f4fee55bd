# Ink: stroke capture and smoothing, the handwriting layer with its stroke
# sublayers, and the brush engine.
target_sources(sx_canvas PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/HandwritingDrawingService.cpp
    ${CMAKE_CURRENT_LIST_DIR}/InkStyle.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Layers/SXHandwritingShaperLayer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Layers/SXInkStrokeLayer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StrokeDrawingService.cpp)
