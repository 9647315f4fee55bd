# The writing board's reader: report decoding, the pen state machine and the
# events it synthesizes (program library).
target_sources(sx_shell PRIVATE
    Q9HardwareService/DataHandler.cpp
    Q9HardwareService/OSXEvents.cpp
    Q9HardwareService/Q9BoardReport.cpp)
