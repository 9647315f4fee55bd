# The recording flow's windows: the count-down before a recording, the record
# bar with its clock, and the red record button.
target_sources(sx_capture PRIVATE
    SXCountDownWindowController/SXCountDownWindowController.cpp
    SXCountDownWindowController/SXCountDownWindowController.h
    SXScreenRecordButton/SXScreenRecordButton.cpp
    SXScreenRecordButton/SXScreenRecordButton.h
    SXVideoRecordPlayWindowController/SXVideoRecordPlayWindowController.cpp
    SXVideoRecordPlayWindowController/SXVideoRecordPlayWindowController.h
    SXVideoRecordPlayWindowController/SXVideoRecordPlayWindowCoordinator.h)
