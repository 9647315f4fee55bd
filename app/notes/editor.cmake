# The note ink editor and the recording of its inking.
target_sources(sx_notes PRIVATE
    SXImageInkEditWindowController/NoteInkEditWindow.cpp
    SXImageInkEditWindowController/NoteInkEditWindow.h
    SXImageInkEditWindowController/SXImageInkEditWindowController.cpp
    SXImageInkEditWindowController/SXImageInkEditWindowController.h)
