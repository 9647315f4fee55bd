# The tablet device layer against a fake tablet and a recording sink: which
# devices are taken, their parameters, report decoding, the screen mapping and
# the pressure curve.
sx_test(test_tablet_device
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/device/PenInputTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/device/TabletDevicesTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/device/TabletMappingTest.cpp
    LIBS sx_tablet_service sx_platform_testing
    TIMEOUT 60)
