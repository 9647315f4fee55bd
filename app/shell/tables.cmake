# The toolbar's button tables and the popup tool menu, in the shell's widget
# library: the canvas's board colour menu uses the popup menu too. Their
# images lie in resources/images/ with the others.
target_sources(sx_shell_widgets PRIVATE
    MainToolbarViewModel/HotkeyDisplayText.cpp
    MainToolbarViewModel/MainToolbarViewModel.cpp
    MainToolbarViewModel/UrlOpener.cpp
    MenuWindowController/MenuWindowController.cpp
    MenuWindowController/MenuWindowView.cpp)
# The menu is an overlay window.
target_link_libraries(sx_shell_widgets PUBLIC sx_platform_windows)
