# From the screenshot command to the overlay's dimming on a private screen,
# and a full-screen grab beside it.
add_executable(bench_snapshot_overlay ${CMAKE_CURRENT_LIST_DIR}/snapshot_overlay.cpp)
target_link_libraries(bench_snapshot_overlay PRIVATE sx_shell sx_capture sx_platform_capture
    benchmark::benchmark Qt6::Widgets PkgConfig::XCB_CAPTURE)
