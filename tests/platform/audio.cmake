# The system's sound devices through a private PulseAudio server started by
# the test: device tables, volume and mute, the level meter, lost servers.
sx_test(test_platform_audio_pulse
    SOURCES PulseAudioDevicesTest.cpp
    LIBS sx_platform_audio
    TIMEOUT 180)
