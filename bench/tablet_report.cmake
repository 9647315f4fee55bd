# The tablet service's pen path: one report from bytes to the posted record,
# and the CPU a pen at 1,000 reports a second costs (the fake tablet is
# compiled in: benchmarks build without the tests).
add_executable(bench_tablet_report
    ${CMAKE_CURRENT_LIST_DIR}/tablet_report.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/FakeUsbTablet.cpp)
target_link_libraries(bench_tablet_report PRIVATE sx_tablet_service sx_bench_qt_main)
