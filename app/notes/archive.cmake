# The note record, its archive and the files of a note on disk.
target_sources(sx_notes PRIVATE
    SXDragItemWindowModel/PostItNoteType.h
    SXDragItemWindowModel/PostItNoteType.cpp
    SXDragItemWindowModel/SXDragItemWindowModel.h
    SXDragItemWindowModel/SXDragItemWindowModel.cpp
    SXDragItemWindowModel/NoteFiles.h
    SXDragItemWindowModel/NoteFiles.cpp
    SXDragItemWindowModel/SXDragItemStorage.h
    SXDragItemWindowModel/SXDragItemStorage.cpp
    SXDragItemWindowModel/NoteSaveKeeper.h
    SXDragItemWindowModel/NoteSaveKeeper.cpp)
