# Starting other programs: a program by path, an address, a default
# application; never through a shell.
target_sources(sx_platform_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ProgramLauncher.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProgramLauncher.h)
