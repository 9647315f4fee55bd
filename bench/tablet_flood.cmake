# The tablet service's message port under a hostile client: the cost of a
# registration by the length of the client list, and the service's CPU and
# another client's answer times while a flooding process runs (the flooder
# is compiled in and run from this program: benchmarks build without the
# tests).
add_executable(bench_tablet_flood
    ${CMAKE_CURRENT_LIST_DIR}/tablet_flood.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/ServiceFlooder.cpp)
target_link_libraries(bench_tablet_flood PRIVATE sx_tablet_service benchmark::benchmark)
target_compile_definitions(bench_tablet_flood PRIVATE
    STYLORANT_SERVICE_PATH="$<TARGET_FILE:StylorantService>")
add_dependencies(bench_tablet_flood StylorantService)
