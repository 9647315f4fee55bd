# The page bar under a board and the page list beside it, with the glyphs
# on their buttons.
target_sources(sx_canvas PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/PageGlyphs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SXScreenSideWindowController/SXScreenSideCollectionViewItem.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SXScreenSideWindowController/SXScreenSideWindowController.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SXScreenToolBarWindowController/SXScreenToolBarWindowController.cpp)
target_link_libraries(sx_canvas PUBLIC sx_platform_windows)
