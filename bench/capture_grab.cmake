# The capture engine: a full-screen grab without our windows and the camera
# frame hand-off, per picture.
add_executable(bench_capture_grab ${CMAKE_CURRENT_LIST_DIR}/capture_grab.cpp)
target_link_libraries(bench_capture_grab PRIVATE sx_platform_capture sx_bench_qt_main
    PkgConfig::XCB_CAPTURE)
