# Overlay windows over the desktop: click-through, the compositing manager,
# grabs of the screen, frames in screen space, cursors from images and the
# stacking of our windows by level. What Qt does not offer goes to X11
# directly.
sx_library(sx_platform_windows
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/windows/OverlayWindow.cpp
        ${CMAKE_CURRENT_LIST_DIR}/windows/WindowLevels.cpp
    LIBS sx_platform_gui Qt6::Widgets)
target_link_libraries(sx_platform_windows PRIVATE X11::X11 X11::Xext X11::xcb)

# The keyboard modifiers as the application sees them; Qt Gui only.
target_sources(sx_platform_gui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ModifierWatcher.cpp)
