# The writing board's reader: report decoding, the pen state machine and the
# events it synthesizes (program library).
target_sources(sx_shell PRIVATE
    Q9HardwareService/CollectorNoteWriter.cpp
    Q9HardwareService/CollectorNoteWriter.h
    Q9HardwareService/DataHandler.cpp
    Q9HardwareService/DeviceManager.cpp
    Q9HardwareService/OSXEvents.cpp
    Q9HardwareService/Q9EventSinks.cpp
    Q9HardwareService/Q9BoardReport.cpp
    Q9HardwareService/Q9HardwareService.cpp
    Q9HardwareService/TabletParameters.cpp)
target_link_libraries(sx_shell PUBLIC sx_platform_input)

# Lets the logged-in user open the board; the number orders it before the
# seat rules (73-seat-late) that turn the uaccess tag into access.
install(FILES ${PROJECT_SOURCE_DIR}/resources/udev/70-scribbix-writing-board.rules
    DESTINATION lib/udev/rules.d)
