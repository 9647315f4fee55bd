# The capture engine: cameras through libavdevice with frames handed to the
# main thread, screen grabs that leave our own windows out, and the X
# server's window list.
sx_library(sx_platform_capture
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/capture/CameraDevices.cpp
        ${CMAKE_CURRENT_LIST_DIR}/capture/CameraSession.cpp
        ${CMAKE_CURRENT_LIST_DIR}/capture/FrameHandOff.cpp
        ${CMAKE_CURRENT_LIST_DIR}/capture/ScreenGrabber.cpp
    LIBS sx_platform_gui)
target_link_libraries(sx_platform_capture PRIVATE
    PkgConfig::FFMPEG PkgConfig::AVDEVICE PkgConfig::XCB_CAPTURE)
