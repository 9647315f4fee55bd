# The screen recorder: recording folders and files, the settings a recording
# starts with, the engine driven in order, and the MPEG-4 copy of the result.
target_sources(sx_capture PRIVATE
    SXScreenRecordController/RecordingFiles.cpp
    SXScreenRecordController/SXScreenRecordController.cpp)
target_link_libraries(sx_capture PUBLIC sx_platform_recording sx_shell_widgets)
