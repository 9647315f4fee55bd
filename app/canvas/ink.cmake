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
# RapidJSON 1.1 adds to its parse stack's pointer while it is still null, before
# the first allocation (harmless, and gone from later versions); UBSan's
# pointer-overflow check would stop the first parse.
if(SX_SANITIZE)
    set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/StrokeListJson.cpp
        PROPERTIES COMPILE_OPTIONS -fno-sanitize=pointer-overflow)
endif()
