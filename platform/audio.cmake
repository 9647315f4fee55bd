# The sound devices: the interface the recording settings use, and the
# system's devices through the PulseAudio server.
sx_library(sx_platform_audio
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/audio/AudioDevices.cpp
        ${CMAKE_CURRENT_LIST_DIR}/audio/PulseAudioDevices.cpp
    LIBS sx_platform_core PkgConfig::PULSE)
