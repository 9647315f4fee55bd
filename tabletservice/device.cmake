# The tablet device layer: the tablets on USB, their input reports turned
# into posted events, the mapping onto the displays and the pressure curve.
target_sources(sx_tablet_service PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/device/CTabletDevice.cpp
    ${CMAKE_CURRENT_LIST_DIR}/device/PenInput.cpp
    ${CMAKE_CURRENT_LIST_DIR}/device/ScreenDisplays.cpp
    ${CMAKE_CURRENT_LIST_DIR}/device/TabletDevices.cpp
    ${CMAKE_CURRENT_LIST_DIR}/device/TabletMapping.cpp
    ${CMAKE_CURRENT_LIST_DIR}/device/TabletReports.cpp)
target_link_libraries(sx_tablet_service PUBLIC sx_platform_usb sx_platform_gui)

# The tablets and /dev/uinput for the user at the seat.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/70-stylorant.rules DESTINATION lib/udev/rules.d)
