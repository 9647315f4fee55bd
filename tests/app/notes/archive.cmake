# The note record, its archive and the files of notes: keys and reading
# rules, names and folders, deletion refusals, the start-up walk over a
# working folder laid out by each test and its tidying after cut saves,
# saves on each note's queue, and a note kept on its way to disk.
sx_test(test_notes_archive
    SOURCES
        NoteArchiveTest.cpp
        NoteFilesTest.cpp
        NoteStorageTest.cpp
        NoteSaveKeeperTest.cpp
    LIBS sx_notes sx_platform_testing
    TIMEOUT 120)
