# The writing board's reader: one report from bytes to the injected event,
# and a replay of recorded reports at the board's rate through the fake USB
# back end and the main loop (the fake is compiled in: benchmarks build
# without the tests).
add_executable(bench_q9_reader
    ${CMAKE_CURRENT_LIST_DIR}/q9_reader.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/FakeClock.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/FakeUsbBoard.cpp)
target_link_libraries(bench_q9_reader PRIVATE sx_shell sx_bench_qt_main)
