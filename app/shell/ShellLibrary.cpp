// The shell's program library gathers its sources from the group files.
