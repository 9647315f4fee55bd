# The page bar and the page list: numbers and requests, items, choices,
# sizes, and where the list opens and folds.
sx_test(test_canvas_pages
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/PageWindowsTest.cpp
    LIBS sx_canvas Qt6::Test)
