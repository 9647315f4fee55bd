# What the shell needs of the capture, note and cloud-board subsystems, with
# the stand-ins that serve until those subsystems exist (program library).
target_sources(sx_shell PRIVATE
    Neighbours/CaptureServices.cpp
    Neighbours/CloudBoardServices.cpp
    Neighbours/NoteServices.cpp
    Neighbours/ProgramCloudBoardRoomShell.cpp
    Neighbours/ProgramNoteServices.cpp)
# The real cloud board in the stand-in's place.
target_sources(sx_shell PRIVATE
    Neighbours/ProgramCloudBoardServices.cpp
    Neighbours/ProgramCloudBoardServices.h)
