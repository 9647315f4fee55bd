# Text rectangles: the board's text rules, the font size a frame gives, and
# the in-place editor's keys, selection, clipboard and input methods.
sx_test(test_canvas_text
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/TextEditorTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/TextRectangleTest.cpp
    LIBS sx_canvas sx_shell_testing)

# A text rectangle typed into with synthesized keys on the test display,
# straight and turned.
sx_x11_test(test_canvas_text_windows
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/TextRectangleX11Test.cpp
    LIBS sx_canvas)
