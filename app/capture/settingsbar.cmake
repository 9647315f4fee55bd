# The recording settings bar: area, audio, cursor and webcam choices before a
# recording, and the fixed recording sizes.
target_sources(sx_capture PRIVATE
    SXVideoRecordSettingsWindowController/SXVideoRecordSettingsWindowController.cpp
    SXVideoRecordSettingsWindowController/SXVideoRecordSettingsWindowController.h
    SXVideoRecordSettingsWindowController/SXVideoRecordSettingsWindowCoordinator.h
    SXVideoRecordSettingsWindowController/SXVideoRecordSettingsWindowViewModel.cpp
    SXVideoRecordSettingsWindowController/SXVideoRecordSettingsWindowViewModel.h)
