# The note record, its archive and the files of notes: keys and reading
# rules, names and folders, deletion refusals, the start-up walk over a
# working folder laid out by each test, and saves on each note's queue.
sx_test(test_notes_archive
    SOURCES
        NoteArchiveTest.cpp
        NoteFilesTest.cpp
        NoteStorageTest.cpp
    LIBS sx_notes sx_platform_testing
    TIMEOUT 120)
