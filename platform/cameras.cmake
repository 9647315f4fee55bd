# The cameras the system offers, through Qt Multimedia.
sx_library(sx_platform_cameras
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/cameras/VideoInputs.cpp
    LIBS Qt6::Multimedia)
