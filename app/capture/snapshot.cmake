# The screenshot overlay and the crop picker of screen recording, with the
# format chooser for save dialogs.
target_sources(sx_capture PRIVATE
    VXSnapshotWindowController/VXSnapshotContentView.cpp
    VXSnapshotWindowController/VXSnapshotWindow.cpp
    VXSnapshotWindowController/VXSnapshotWindowController.cpp
    VXSnapshotWindowController/SXSnapshotWindowController.cpp
    VXSnapshotWindowController/SXSavePanelAccessoryView.cpp)
