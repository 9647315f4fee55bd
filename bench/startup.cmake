# Start-up: exec to the first window mapped, for Scribbix and the peers that
# scripts/bench starts side by side on one display.
add_executable(startup_timer ${CMAKE_CURRENT_LIST_DIR}/startup_timer.cpp)
target_link_libraries(startup_timer PRIVATE X11::X11)
add_dependencies(startup_timer Scribbix)
