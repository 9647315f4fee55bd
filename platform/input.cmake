# Synthesized pointer input: a pen tablet through uinput (libevdev), XTest on
# the X server as the fallback.
sx_library(sx_platform_input
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/input/PointerInjector.cpp
        ${CMAKE_CURRENT_LIST_DIR}/input/UinputPointerInjector.cpp
        ${CMAKE_CURRENT_LIST_DIR}/input/XTestPointerInjector.cpp
    LIBS sx_platform_gui)
target_link_libraries(sx_platform_input PRIVATE X11::X11 X11::Xtst PkgConfig::LIBEVDEV)
