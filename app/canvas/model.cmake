# The canvas object model: drawing objects, strokes, their archives and JSON,
# the outline geometry and the picture cache.
target_sources(sx_canvas PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ArchivedImage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ModelArchiveSupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScreenWindowDrawingModel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StrokeModel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SXImageCacheController/SXImageCacheController.cpp
    "${CMAKE_CURRENT_LIST_DIR}/SXToolController+Geometry.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/SXToolController+BoardUnits.cpp"
    ${CMAKE_CURRENT_LIST_DIR}/VXCustomDragModel.cpp)
# The geometry helpers size views and place rectangles on the deepest screen.
target_link_libraries(sx_canvas PUBLIC nlohmann_json::nlohmann_json sx_platform_gui Qt6::Widgets)
