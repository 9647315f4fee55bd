# The audio and webcam settings windows and the recording devices' settings
# behind them, in the shell's widget library so that the recorder and the
# note ink editor reach the device lists too.
target_sources(sx_shell_widgets PRIVATE
    SXAudioSettingWindowController/SXAudioSettingWindowViewModel.cpp
    WebcamSettingsWindowController/WebcamSettingsWindowViewModel.cpp)
target_link_libraries(sx_shell_widgets PUBLIC sx_platform_audio)
# The windows themselves are run by the coordinator, in the program library.
target_sources(sx_shell PRIVATE
    SXAudioSettingWindowController/SXAudioSettingWindowController.cpp
    WebcamSettingsWindowController/WebcamSettingsWindowController.cpp)
target_link_libraries(sx_shell PUBLIC sx_platform_cameras)
