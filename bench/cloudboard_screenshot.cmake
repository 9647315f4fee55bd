# A screenshot into a cloud-board room: JPEG, data URL and the queued
# InsertPhoto request up to its first byte at a local server.
add_executable(bench_cloudboard_screenshot
    ${CMAKE_CURRENT_LIST_DIR}/cloudboard_screenshot.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/LocalHttpServer.cpp)
target_link_libraries(bench_cloudboard_screenshot PRIVATE sx_cloudboard sx_bench_qt_main Qt6::Network)
