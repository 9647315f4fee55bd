# The screen-recording engine: X11 grabs, PulseAudio sound, H.264 and AAC
# into QuickTime, and the MPEG-4 copy, through FFmpeg's libraries.
pkg_check_modules(SX_RECORDING_AV REQUIRED IMPORTED_TARGET GLOBAL
    libavdevice>=59 libavformat>=59 libavcodec>=59 libswscale>=6 libswresample>=4 libavutil>=57)
foreach(lib Xdamage Xfixes Xi Xrandr Xext)
    if(NOT X11_${lib}_FOUND)
        message(FATAL_ERROR "the X11 library ${lib} is missing (scripts/install-deps installs it)")
    endif()
endforeach()
sx_library(sx_platform_recording
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/recording/AudioCapture.cpp
        ${CMAKE_CURRENT_LIST_DIR}/recording/CaptureClock.cpp
        ${CMAKE_CURRENT_LIST_DIR}/recording/MovieConversion.cpp
        ${CMAKE_CURRENT_LIST_DIR}/recording/MovieWriter.cpp
        ${CMAKE_CURRENT_LIST_DIR}/recording/ScreenRecorder.cpp
        ${CMAKE_CURRENT_LIST_DIR}/recording/RecordingFrameGrabber.cpp
        ${CMAKE_CURRENT_LIST_DIR}/recording/X11ScreenRecorder.cpp
    LIBS sx_platform_gui Threads::Threads)
target_link_libraries(sx_platform_recording PRIVATE PkgConfig::SX_RECORDING_AV X11::X11
    X11::Xext X11::Xdamage X11::Xfixes X11::Xi X11::Xrandr)
