# The audio and webcam settings windows and the recording devices' settings
# behind them, in the shell's widget library so that the recorder and the
# note ink editor reach the device lists too.
target_sources(sx_shell_widgets PRIVATE
    SXAudioSettingWindowController/SXAudioSettingWindowViewModel.cpp
    WebcamSettingsWindowController/WebcamSettingsWindowViewModel.cpp)
target_link_libraries(sx_shell_widgets PUBLIC sx_platform_audio)
