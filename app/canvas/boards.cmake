# Boards: the board windows and their controllers, and the canvas controller
# behind each board (input, selection, pages and undo).
target_sources(sx_canvas PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ScreenWindowController/ScreenWindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScreenWindowController/ScreenWindowController.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScreenWindowController/ScreenWindowControllerKinds.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScreenWindowController/ScreenWindowView.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScreenWindowController/ScreenWindowViewModel.cpp
    "${CMAKE_CURRENT_LIST_DIR}/ScreenWindowController/ScreenWindowViewModel+Input.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ScreenWindowController/ScreenWindowViewModel+Pages.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ScreenWindowController/ScreenWindowViewModel+BoardNote.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ScreenWindowController/ScreenWindowViewModel+Selection.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ScreenWindowController/ScreenWindowViewModel+Text.cpp"
    ${CMAKE_CURRENT_LIST_DIR}/TextEditRectangleTextView/TextEditRectangleTextView.cpp)
# Boards: the context and object menus, note ink's controls and tooltips.
target_sources(sx_canvas PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ScreenWindowController/BoardMenus.cpp
    "${CMAKE_CURRENT_LIST_DIR}/ScreenWindowController/ScreenWindowViewModel+Menus.cpp")
# Boards: dropped notes as pictures and note ink.
target_sources(sx_canvas PRIVATE
    "${CMAKE_CURRENT_LIST_DIR}/ScreenWindowController/ScreenWindowViewModel+Pictures.cpp")
