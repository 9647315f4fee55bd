# The magnifier: its window over the screen, the lens and where the lens
# reads the screen from; the rule that lets clicks through to the program's
# own windows.
target_sources(sx_canvas PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/MagnifierWindowController/MagnifierScreenSource.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MagnifierWindowController/MagnifierWindowController.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MagnifierWindowController/MagnifierWindowViewModel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MagnifierWindowController/VXMagnifierView.cpp
    "${CMAKE_CURRENT_LIST_DIR}/SXToolController+WindowHit.cpp")
