# The sound devices: the interface the recording settings use.
sx_library(sx_platform_audio
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/audio/AudioDevices.cpp
    LIBS sx_platform_core)
