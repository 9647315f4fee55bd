# The canvas object model: archives, stroke JSON, outline geometry and the picture cache.
sx_test(test_canvas_model
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/DrawingModelArchiveTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/BoardUnitsTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/NotePayloadTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/OutlineGeometryTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/StrokeModelTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/SXImageCacheControllerTest.cpp
    LIBS sx_canvas)
# The stroke JSON reader, from text and from files.
sx_test(test_canvas_stroke_json
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/StrokeListJsonTest.cpp
    LIBS sx_canvas)
