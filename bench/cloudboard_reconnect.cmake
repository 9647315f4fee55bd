# The room's hub gone and back: from the hub reachable again to the new
# connection id reported.
add_executable(bench_cloudboard_reconnect ${CMAKE_CURRENT_LIST_DIR}/cloudboard_reconnect.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/TestHubSocket.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/TestHubSocket.h
    ${PROJECT_SOURCE_DIR}/tests/support/TestSignalRHub.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/TestSignalRHub.h)
target_link_libraries(bench_cloudboard_reconnect PRIVATE sx_cloudboard sx_bench_qt_main)
