# Main loop helpers, notifications, serial queues, clocks, system paths and
# signals need Qt Core only; screens and the PNG writer need Qt Gui.
target_sources(sx_platform_core PRIVATE
    Clock.cpp
    MainLoop.cpp
    NotificationCenter.cpp
    SerialQueue.cpp
    SystemPaths.cpp
    UnixSignals.cpp)
# The tablet driver's layout lies under the prefix it is installed to.
set_property(SOURCE SystemPaths.cpp APPEND PROPERTY COMPILE_DEFINITIONS
    SX_INSTALL_PREFIX="${CMAKE_INSTALL_PREFIX}")

sx_library(sx_platform_gui
    SOURCES
        PngWriter.cpp
        Screens.cpp
    LIBS sx_platform_core Qt6::Gui ZLIB::ZLIB)
