# Synthesized pointer input: a pen tablet through uinput (libevdev), XTest on
# the X server as the fallback.
sx_library(sx_platform_input
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/input/PointerInjector.cpp
        ${CMAKE_CURRENT_LIST_DIR}/input/UinputPointerInjector.cpp
        ${CMAKE_CURRENT_LIST_DIR}/input/XTestPointerInjector.cpp
    LIBS sx_platform_gui)
target_link_libraries(sx_platform_input PRIVATE X11::X11 X11::Xtst PkgConfig::LIBEVDEV)

# The tablet service's event sink: a pen, a mouse and a keyboard through
# uinput (libevdev). No X: the service posts below the display server.
sx_library(sx_platform_tablet_input
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/input/UinputTabletSink.cpp
    LIBS sx_platform_core)
target_link_libraries(sx_platform_tablet_input PRIVATE PkgConfig::LIBEVDEV)
