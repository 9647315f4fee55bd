# The floating toolbar's window: where it sits, its snap to the screen's
# edges, its start-up and quitting (program library).
target_sources(sx_shell PRIVATE
    MainToolbarWindowController/MainToolbarWindowViewModel.cpp)
# The quit sequence, which the toolbar window runs on Exit and on update.
target_sources(sx_shell PRIVATE
    MainToolbarWindowController/ProgramQuitParts.cpp
    MainToolbarWindowController/QuitSequence.cpp)
# The toolbar's window controller: the hub that owns the bar and the boards
# and answers their requests.
target_sources(sx_shell PRIVATE
    MainToolbarWindowController/MainToolbarWindowController.cpp
    MainToolbarWindowController/MainToolbarWindowController+Requests.cpp)
# The writing board's presence is asked of the USB devices at start-up.
target_link_libraries(sx_shell PRIVATE sx_platform_usb)
# Where a finished recording's copy goes: the record bar and the notes.
target_sources(sx_shell PRIVATE MainToolbarWindowController/ProgramCaptureServices.cpp
    MainToolbarWindowController/ProgramScreenRecordFinish.cpp)
