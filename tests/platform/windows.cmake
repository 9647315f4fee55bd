# Overlay windows and the keyboard modifiers without a window system.
sx_test(test_platform_windows
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/ModifierWatcherTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/OverlayWindowTest.cpp
    LIBS sx_platform_windows)

# The same against the private X server: clicks through overlays, grabs of
# the composited screen, real key events, windows stacked by level.
sx_x11_test(test_platform_windows_x11
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/ModifierWatcherX11Test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/OverlayWindowX11Test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/WindowLevelsX11Test.cpp
    LIBS sx_platform_windows)
