# The recording region windows: the outline with corner handles, the region
# window around the recording region and the window picker.
target_sources(sx_capture PRIVATE
    SXRectangleWindowController/SXRectangleView.cpp
    SXRectangleWindowController/SXRectangleView.h
    SXRectangleWindowController/SXRectangleWindowController.cpp
    SXRectangleWindowController/SXRectangleWindowController.h
    SXSelectWindowController/SXSelectWindowController.cpp
    SXSelectWindowController/SXSelectWindowController.h)
target_link_libraries(sx_capture PUBLIC sx_shell_widgets)
