# The tablet device layer: the tablets on USB, their input reports turned
# into posted events, the mapping onto the displays and the pressure curve.
target_sources(sx_tablet_service PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/device/CTabletDevice.cpp
    ${CMAKE_CURRENT_LIST_DIR}/device/TabletMapping.cpp)
target_link_libraries(sx_tablet_service PUBLIC sx_platform_usb)
