# Writing-board notes: the collector of the board's pen points.
target_sources(sx_notes PRIVATE
    PostItNoteDrawingService/PostItNoteDrawingService.cpp
    PostItNoteDrawingService/PostItNoteDrawingService.h)
