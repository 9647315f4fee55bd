# Ink: stroke capture and smoothing, the handwriting layer with its stroke
# sublayers, and the brush engine.
target_sources(sx_canvas PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/HandwritingDrawingService.cpp
    ${CMAKE_CURRENT_LIST_DIR}/InkStyle.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Layers/SXHandwritingShaperLayer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Layers/SXInkStrokeLayer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StrokeDrawingService.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StrokeListJson.cpp)
# The stroke JSON reader parses with RapidJSON's event reader.
target_link_libraries(sx_canvas PRIVATE sx_rapidjson)
