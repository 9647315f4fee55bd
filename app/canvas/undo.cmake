# Undo: the drawing commands, the snapshots of objects, the board's undo
# stack and the files of its pictures.
target_sources(sx_canvas PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Undo/DrawCommand.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Undo/DrawCommandController.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Undo/Memento.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Undo/MementoController.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Undo/Originator.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Undo/UndoImageStore.cpp)
