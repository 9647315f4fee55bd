sx_test(test_platform_layers
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/layers/BezierPathTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/layers/InkRasterizerTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/layers/LayerDamageTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/layers/LayerGeometryTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/layers/LayerRenderTest.cpp
    LIBS sx_platform_layers)
