# Object layers: the common shape layer with its handles and buttons, the
# shape kinds, pictures and note ink.
target_sources(sx_canvas PRIVATE
    "${CMAKE_CURRENT_LIST_DIR}/Layers/BezierPath+Additions.cpp"
    ${CMAKE_CURRENT_LIST_DIR}/Layers/SXArrowShapeLayer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Layers/SXCircleShapeLayer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Layers/SXCommonShapeLayer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Layers/SXDoubleArrowShapeLayer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Layers/SXImageInkShapeLayer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Layers/SXImageShapeLayer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Layers/SXLineShapeLayer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Layers/SXPointShapeLayer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Layers/SXRectangleShapeLayer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Layers/SXTextShapeLayer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Layers/ShapeLayerFactory.cpp)
target_link_libraries(sx_canvas PUBLIC sx_platform_layers)
